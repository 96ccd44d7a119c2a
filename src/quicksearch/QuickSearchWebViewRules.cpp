#include "quicksearch/QuickSearchWebViewRules.h"

#include <nlohmann/json.hpp>

namespace tavro {

namespace {

// The destination of an address that leaves the results, when it is one the
// browser may open: never another application's scheme, a script or data.
std::optional<Url> openableDestination(SearchEngine engine, const Url& url)
{
    Url destination = engine.resultDestination(url);
    if (!destination.isHTTPOrHTTPS())
        return std::nullopt;
    return destination;
}

} // namespace

bool staysOnResults(SearchEngine engine, const Url& url)
{
    return engine.isResultsPage(url) && engine.redirectParameters(resultPath(url)).empty();
}

ResultsNavigationDecision resultsNavigationDecision(SearchEngine madeFor, const NavigationAction& action)
{
    if (action.opensNewWindow || !action.targetIsMainFrame)
        return { .allow = true };
    const Url& url = action.request.url;
    if (staysOnResults(madeFor, url))
        return { .allow = true };
    // Forms, scripts, redirects, reloads and history steps that would leave
    // are cancelled and open nothing: only the person's click opens a page.
    if (action.type != NavigationAction::Type::linkActivated)
        return {};
    return { .allow = false, .open = openableDestination(madeFor, url) };
}

ResultsWindowDecision resultsWindowDecision(SearchEngine madeFor, const Url& url)
{
    if (staysOnResults(madeFor, url))
        return { .loadInPlace = url };
    return { .open = openableDestination(madeFor, url) };
}

bool refusesResponse(const NavigationResponse& response)
{
    return !response.canShowMIMEType || response.isAttachment;
}

std::optional<ResultLinks> resultLinksFromMessage(std::string_view json)
{
    auto body = nlohmann::json::parse(json, nullptr, false);
    if (!body.is_object())
        return std::nullopt;
    auto page = body.find("page");
    if (page == body.end() || !page->is_string())
        return std::nullopt;
    auto pageURL = Url::parse(page->get<std::string>());
    if (!pageURL)
        return std::nullopt;
    auto links = body.find("links");
    if (links == body.end() || !links->is_array())
        return std::nullopt;
    for (const auto& link : *links) {
        if (!link.is_string())
            return std::nullopt;
    }
    ResultLinks result { .page = *pageURL };
    size_t considered = 0;
    for (const auto& link : *links) {
        if (considered++ == static_cast<size_t>(SearchEngine::resultLinksLimit))
            break;
        if (auto url = Url::parse(link.get<std::string>()); url && url->isHTTPOrHTTPS())
            result.links.push_back(std::move(*url));
    }
    return result;
}

} // namespace tavro
