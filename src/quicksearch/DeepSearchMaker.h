// Builds the Deep Search of one query for the Quick Search card: its result
// addresses from the results page the card shows (or, without one, from the
// plain-HTML results), a private off-screen reader for the pages, and the
// language model on this computer for the answer. `Browser` makes it before
// the controller, then points `results` at the controller's results page.
#pragma once

#include "deepsearch/DeepSearchModel.h"
#include "deepsearch/LocalModelServer.h"
#include "deepsearch/OffscreenPageReader.h"
#include "deepsearch/ResultLinksSource.h"
#include "store/DuckDuckGoHTMLResultsProvider.h"
#include "store/SearchEngine.h"

#include <functional>
#include <memory>
#include <string>

namespace tavro {

class DeepSearchMaker final {
public:
    struct Collaborators {
        // The current "searchEngine" setting.
        std::function<SearchEngine()> engine;
        // The model that writes the answers; none: Deep Search is never offered.
        std::shared_ptr<LocalModelServer> modelServer;
        // Where the plain-HTML results are asked for (tests: a page on this computer).
        std::string htmlResultsPage = DuckDuckGoHTMLResultsProvider::defaultResultsPage;
        // The longest wait for one page.
        Duration readTimeout = OffscreenPageReader::standardTimeout;
        // How long the card's results page may take to report its links.
        Duration resultsWait = std::chrono::seconds(5);
    };

    explicit DeepSearchMaker(Collaborators);

    // The card's results page, or null once it (or its controller) is gone.
    std::function<ResultLinksSource*()> results;

    // Whether the model can write an answer now: its last known state, so
    // that asking never waits.
    bool isAvailable() const;
    // Why it cannot, in the person's words (none when it can).
    std::optional<std::string> unavailableReason() const;
    // Asks the model again, in the background.
    void refreshAvailability() const;
    // A new, not yet started Deep Search of the query. It keeps its results
    // provider, reader and model alive for as long as it lives.
    std::shared_ptr<DeepSearchModel> make(const std::string& query) const;

    // The engine's name as the answer's messages give it.
    static std::string engineName(const SearchEngine&);

private:
    Collaborators collaborators_;
};

} // namespace tavro
