/*
 * Assembles one Deep Search per call and answers whether one can be offered at all. The engine
 * setting and the card's results page are looked up at the moment of making, and from them a
 * results provider is chosen. That provider, a new page reader and the shared model server go into
 * one heap object together with the search that refers to them, and the caller gets a pointer to
 * the search alone. Availability questions go straight to the model server.
 */
#include "quicksearch/DeepSearchMaker.h"

#include "deepsearch/RedirectResolver.h"
#include "deepsearch/SummaryEngine.h"
#include "deepsearch/VisiblePageResultsProvider.h"
#include "platform/Task.h"

namespace tavro {

namespace {

// The plain-HTML results as Deep Search asks for addresses.
class HTMLResults final : public SearchResultsProvider {
public:
    explicit HTMLResults(std::string resultsPage)
        : provider_(std::make_shared<DuckDuckGoHTMLResultsProvider>(std::move(resultsPage)))
    {
    }

    // Runs the awaited search as a task and turns its links into plain strings. Links found are
    // passed on even when an error or a load failure is set beside them, so the handler has to
    // look at all three.
    CancelFunction results(const std::string& query, std::function<void(Outcome)> handler) override
    {
        CancellationSource source;
        // Cancelling ends the task where it waits: the handler is never called after it.
        spawn(
            [provider = provider_, query, handler = std::move(handler)]() -> Task<void> {
                auto search = provider->results(query);
                auto found = co_await std::move(search);
                Outcome outcome;
                for (const auto& link : found.links)
                    outcome.addresses.push_back(link.string());
                outcome.error = found.error;
                outcome.failed = found.loadFailure.has_value();
                handler(std::move(outcome));
            },
            source);
        return [source] { source.cancel(); };
    }

private:
    std::shared_ptr<DuckDuckGoHTMLResultsProvider> provider_;
};

// One Deep Search with everything it works with.
struct Bundle {
    // The model is built from references to the three members above it, so it must stay declared
    // last: members are made in this order and destroyed in reverse.
    std::shared_ptr<LocalModelServer> modelServer;
    std::shared_ptr<SearchResultsProvider> results;
    OffscreenPageReader reader;
    DeepSearchModel model;

    Bundle(const std::string& query, std::shared_ptr<LocalModelServer> server,
        std::shared_ptr<SearchResultsProvider> provider, Duration readTimeout, std::string engineName)
        : modelServer(std::move(server))
        , results(std::move(provider))
        , reader(readTimeout)
        , model(query, *results, reader, *modelServer, DeepSearchModel::standardUnavailableReason(*modelServer),
              std::move(engineName))
    {
    }
};

} // namespace

DeepSearchMaker::DeepSearchMaker(Collaborators collaborators)
    : collaborators_(std::move(collaborators))
{
}

bool DeepSearchMaker::isAvailable() const
{
    return collaborators_.modelServer
        && collaborators_.modelServer->availability() == SummaryEngine::Availability::available;
}

std::optional<std::string> DeepSearchMaker::unavailableReason() const
{
    // Having no model server counts as not eligible, so the reason is worded as for a computer
    // that cannot run the model.
    return SummaryEngine::unavailableReason(
        collaborators_.modelServer ? collaborators_.modelServer->availability() : SummaryEngine::Availability::notEligible);
}

void DeepSearchMaker::refreshAvailability() const
{
    if (collaborators_.modelServer)
        collaborators_.modelServer->refreshAvailability();
}

std::string DeepSearchMaker::engineName(const SearchEngine& engine)
{
    switch (SearchEngine::Case(engine)) {
    case SearchEngine::google:
        return "Google";
    case SearchEngine::duckDuckGo:
        return "DuckDuckGo";
    case SearchEngine::bing:
        return "Bing";
    case SearchEngine::brave:
        return "Brave";
    }
    return "Google";
}

std::shared_ptr<DeepSearchModel> DeepSearchMaker::make(const std::string& query) const
{
    if (!collaborators_.modelServer)
        return nullptr;
    SearchEngine engine = collaborators_.engine ? collaborators_.engine() : SearchEngine(SearchEngine::google);
    // Both an unset function and a null result mean that there is no page to read, which leaves
    // the plain-HTML provider on its own.
    ResultLinksSource* bar = results ? results() : nullptr;
    std::shared_ptr<SearchResultsProvider> fallback = std::make_shared<HTMLResults>(collaborators_.htmlResultsPage);
    std::shared_ptr<SearchResultsProvider> provider = fallback;
    if (bar) {
        VisiblePageResultsProvider::Collaborators visible;
        visible.bar = bar;
        visible.engine = engine;
        visible.fallback = fallback;
        visible.resolver = std::make_shared<RedirectResolver>();
        visible.wait = collaborators_.resultsWait;
        provider = std::make_shared<VisiblePageResultsProvider>(std::move(visible));
    }
    auto bundle = std::make_shared<Bundle>(
        query, collaborators_.modelServer, std::move(provider), collaborators_.readTimeout, engineName(engine));
    // This pointer shares ownership of the whole bundle but points at its model, so the last copy
    // to go frees the provider and reader too.
    return std::shared_ptr<DeepSearchModel>(bundle, &bundle->model);
}

} // namespace tavro
