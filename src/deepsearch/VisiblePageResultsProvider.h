// Deep Search's result addresses taken from the results page the Quick
// Search card already shows: the page's reported links, engine redirects
// unwrapped, and those whose destination is not written in them resolved
// with one request each. When the card shows other results, it is asked to
// load the query's; when no page gives three addresses in time, the fallback
// provider (the plain-HTML results) answers instead. One provider is made for
// each Deep Search; it keeps no state between searches.
#pragma once

#include "deepsearch/DeepSearchModel.h"
#include "deepsearch/RedirectResolver.h"
#include "deepsearch/ResultLinksSource.h"
#include "platform/Scheduler.h"
#include "platform/Task.h"
#include "store/SearchEngine.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavro {

class VisiblePageResultsProvider final : public SearchResultsProvider {
public:
    static constexpr Duration defaultWait = std::chrono::seconds(5);
    // How often the page is looked at again while waiting for its links.
    static constexpr Duration checkInterval = std::chrono::milliseconds(50);
    // At most this many links are resolved, all at once.
    static constexpr size_t linkLimit = 10;

    struct Collaborators {
        ResultLinksSource* bar = nullptr; // not owned: the card's results view lives as long as the program
        SearchEngine engine = SearchEngine::google;
        std::shared_ptr<SearchResultsProvider> fallback;
        std::shared_ptr<RedirectResolving> resolver;
        Duration wait = defaultWait;
        // The sleeps between checks and the clock they are measured on.
        ScheduleFunction schedule = scheduleOnMainLoop;
        std::function<Duration()> clock = continuousNow;
    };

    explicit VisiblePageResultsProvider(Collaborators);

    // The page's addresses when it gives more than two, else the fallback's
    // answer as it comes. Cancelling ends the wait, the resolutions or the
    // fallback's search; the handler is then never called.
    CancelFunction results(const std::string& query, std::function<void(Outcome)>) override;

    // The query as a results page's address carries it: the first "q"
    // item, "+" read as a blank, percent-decoded. None when there is none or
    // it does not decode.
    static std::optional<std::string> resultsQuery(const Url&);
    // Whether the address is a results page of the engine (no redirect) for
    // exactly this query.
    bool showsResults(const std::optional<Url>&, const std::string& pageQuery) const;
    // The links the page reported, when it is the results page for the
    // query: each unwrapped, repeats removed.
    std::optional<std::vector<Url>> pageLinks(const std::string& pageQuery) const;

private:
    struct Search;
    static Task<void> perform(VisiblePageResultsProvider, std::shared_ptr<Search>);
    Task<std::vector<Url>> visibleLinks(std::shared_ptr<Search>) const;
    Task<std::vector<Url>> resolvingRedirects(std::vector<Url>, std::shared_ptr<Search>) const;
    bool isRedirect(const Url&) const;

    Collaborators collaborators_;
};

} // namespace tavro
