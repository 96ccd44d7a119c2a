/*
 * Finds result addresses for a query, first from the page on show and otherwise from a fallback
 * provider. `results` starts the coroutine `perform`, which awaits `visibleLinks`, then
 * `resolvingRedirects`, and hands over the addresses if there are more than two. A shared `Search`
 * ties the coroutine to the cancel function given to the caller: it holds the handler, which is
 * taken out before it is called, and the cancel functions of the requests passed to others.
 */
#include "deepsearch/VisiblePageResultsProvider.h"

#include "platform/GMemory.h"
#include "store/TypedText.h"

#include <glib.h>

#include <algorithm>
#include <set>

namespace tavro {

// One search in flight: what it was asked, whom to tell, and how to stop
// the requests it handed to others.
struct VisiblePageResultsProvider::Search {
    std::string query;
    std::function<void(Outcome)> handler;
    std::vector<CancelFunction> cancels;
    bool cancelled = false;

    // The handler goes first, so nothing set off by the cancelling can still reach it. The list is
    // emptied before it is walked, so a nested call finds nothing left to cancel.
    void cancel()
    {
        cancelled = true;
        handler = nullptr;
        for (auto& cancelOne : std::exchange(cancels, {}))
            cancelOne();
    }
};

namespace {

// Keeps the first of equal addresses and the order of the rest: a, b, a becomes a, b. Only the
// exact text is compared.
std::vector<Url> withoutRepeats(std::vector<Url> urls)
{
    std::set<std::string> seen;
    std::erase_if(urls, [&](const Url& url) { return !seen.insert(url.string()).second; });
    return urls;
}

std::vector<std::string> texts(const std::vector<Url>& urls)
{
    std::vector<std::string> result;
    for (const auto& url : urls)
        result.push_back(url.string());
    return result;
}

} // namespace

VisiblePageResultsProvider::VisiblePageResultsProvider(Collaborators collaborators)
    : collaborators_(std::move(collaborators))
{
}

// The cancel function stops the coroutine and then the requests it started. It holds its own
// references, so it still works after this provider is gone.
CancelFunction VisiblePageResultsProvider::results(const std::string& query, std::function<void(Outcome)> handler)
{
    auto search = std::make_shared<Search>();
    search->query = query;
    search->handler = std::move(handler);
    CancellationSource source;
    spawn(perform(*this, search), source);
    return [source, search] {
        source.cancel();
        search->cancel();
    };
}

// `self` is a copy kept in the coroutine's frame. The member coroutines awaited below use it
// through `this`, so it must outlive their suspensions, which the caller's object might not.
Task<void> VisiblePageResultsProvider::perform(VisiblePageResultsProvider self, std::shared_ptr<Search> search)
{
    // The answer never comes inside the call, even when the page has it.
    co_await sleepFor(Duration::zero(), self.collaborators_.schedule);
    auto links = co_await self.visibleLinks(search);
    auto addresses = co_await self.resolvingRedirects(std::move(links), search);
    // One or two addresses are discarded and the fallback is asked instead; without a fallback the
    // outcome is then `noResults`.
    if (addresses.size() > 2) {
        if (auto handler = std::exchange(search->handler, nullptr))
            handler(Outcome { .addresses = texts(addresses) });
        co_return;
    }
    auto fallback = self.collaborators_.fallback;
    if (!fallback) {
        if (auto handler = std::exchange(search->handler, nullptr))
            handler(Outcome { .error = SearchResultsError::noResults });
        co_return;
    }
    // Made before the co_await, not inside it: g++ 12 destroys a lambda
    // temporary of a co_await expression a second time, and this one holds
    // reference counts.
    auto askFallback = withCallback<Outcome>([fallback, search](Promise<Outcome> promise) {
        // Keeping the cancel function here lets `Search::cancel` reach the fallback's search as
        // well.
        search->cancels.push_back(fallback->results(search->query, [promise](Outcome outcome) { promise.resolve(std::move(outcome)); }));
    });
    auto answer = co_await std::move(askFallback);
    if (auto handler = std::exchange(search->handler, nullptr))
        handler(answer.value_or(Outcome { .failed = true }));
}

// An empty list means the page was of no use, which sends `perform` to the fallback.
Task<std::vector<Url>> VisiblePageResultsProvider::visibleLinks(std::shared_ptr<Search> search) const
{
    auto address = searchURL(search->query, collaborators_.engine);
    if (!address)
        co_return std::vector<Url> {};
    // The query in the form the results page's own address carries it, so
    // that the page's address can be compared with it.
    auto pageQuery = resultsQuery(*address);
    if (!pageQuery || !collaborators_.bar)
        co_return std::vector<Url> {};
    // The person is looking at the results for this very query.
    if (auto links = pageLinks(*pageQuery))
        co_return std::move(*links);
    ResultLinksSource& bar = *collaborators_.bar;
    // A page already loading this query is left alone, since loading it again would start it over.
    if (!showsResults(bar.loadingURL(), *pageQuery))
        bar.load(*address);
    Duration deadline = collaborators_.clock() + collaborators_.wait;
    // With the default 5 s wait and 50 ms interval, the page is looked at up to about 100 times. A
    // matching report with no links also ends the wait, as `pageLinks` then gives an empty list
    // rather than none.
    while (true) {
        if (collaborators_.clock() >= deadline)
            co_return std::vector<Url> {};
        co_await sleepFor(checkInterval, collaborators_.schedule);
        if (auto links = pageLinks(*pageQuery))
            co_return std::move(*links);
    }
}

Task<std::vector<Url>> VisiblePageResultsProvider::resolvingRedirects(std::vector<Url> links, std::shared_ptr<Search> search) const
{
    // Links come best first, so the cut drops the weakest. It also limits how many requests run at
    // once.
    if (links.size() > linkLimit)
        links.resize(linkLimit);
    if (std::none_of(links.begin(), links.end(), [&](const Url& url) { return isRedirect(url); }))
        co_return links;
    // Every redirect is asked at once; each answer keeps its link's place.
    struct Gathering {
        std::vector<std::optional<Url>> answers;
        size_t left = 0;
    };
    SearchEngine engine = collaborators_.engine;
    auto resolver = collaborators_.resolver;
    // Named first, for the reason given in `perform`.
    auto resolveAll = withCallback<std::vector<std::optional<Url>>>(
        [this, links, search, engine, resolver](Promise<std::vector<std::optional<Url>>> promise) {
            // All redirects are counted before the first request goes out, so `left` cannot reach
            // zero early. For A, R1, R2 it starts at 2 with A already in place; whichever of R1
            // and R2 answers last completes the promise.
            auto gathering = std::make_shared<Gathering>();
            gathering->answers.resize(links.size());
            for (size_t index = 0; index < links.size(); ++index) {
                if (isRedirect(links[index]))
                    ++gathering->left;
                else
                    gathering->answers[index] = links[index];
            }
            for (size_t index = 0; index < links.size(); ++index) {
                if (!isRedirect(links[index]))
                    continue;
                // Without a resolver the redirect keeps an empty place, but must still be counted
                // off or the promise would never be resolved.
                if (!resolver) {
                    if (--gathering->left == 0)
                        promise.resolve(gathering->answers);
                    continue;
                }
                search->cancels.push_back(resolver->resolve(links[index], [gathering, index, engine, promise](std::optional<Url> to) {
                    // A destination back on the engine's results host is
                    // another of its pages or redirects, not a result.
                    if (to && !engine.isResultsPage(*to))
                        gathering->answers[index] = std::move(to);
                    if (--gathering->left == 0)
                        promise.resolve(gathering->answers);
                }));
            }
        });
    auto gathered = co_await std::move(resolveAll);
    std::vector<Url> resolved;
    for (auto& answer : gathered.value_or(std::vector<std::optional<Url>> {})) {
        if (answer)
            resolved.push_back(std::move(*answer));
    }
    // Repeats are removed again because two different redirects can lead to the same address.
    co_return withoutRepeats(std::move(resolved));
}

bool VisiblePageResultsProvider::isRedirect(const Url& url) const
{
    SearchEngine engine = collaborators_.engine;
    // The host is tested too, since another site may use the same path for something else.
    return engine.isResultsPage(url) && !engine.redirectParameters(resultPath(url)).empty();
}

// None means the page has not reported for this query; an empty list means it has, without links.
std::optional<std::vector<Url>> VisiblePageResultsProvider::pageLinks(const std::string& pageQuery) const
{
    if (!collaborators_.bar)
        return std::nullopt;
    const auto& reported = collaborators_.bar->resultLinks();
    if (!reported || !showsResults(reported->page, pageQuery))
        return std::nullopt;
    std::vector<Url> links;
    for (const auto& link : reported->links)
        links.push_back(collaborators_.engine.resultDestination(link));
    // Done after unwrapping, when links that differed only in their wrapping have become equal.
    return withoutRepeats(std::move(links));
}

bool VisiblePageResultsProvider::showsResults(const std::optional<Url>& url, const std::string& pageQuery) const
{
    if (!url || !collaborators_.engine.isResultsPage(*url) || isRedirect(*url))
        return false;
    // Both sides are decoded, so "a+b" and "a%20b" count as the same query.
    auto query = resultsQuery(*url);
    return query && *query == pageQuery;
}

std::optional<std::string> VisiblePageResultsProvider::resultsQuery(const Url& url)
{
    const auto& query = url.query();
    if (!query)
        return std::nullopt;
    size_t start = 0;
    while (start <= query->size()) {
        size_t end = query->find('&', start);
        if (end == std::string::npos)
            end = query->size();
        std::string_view item(query->data() + start, end - start);
        size_t equals = item.find('=');
        // The first "q" decides, even if it is unusable; a later one is not tried. A bare "q"
        // without "=" gives none.
        if (item.substr(0, equals) == "q") {
            if (equals == std::string_view::npos)
                return std::nullopt;
            std::string value(item.substr(equals + 1));
            // Must come before the decoding, so that an encoded plus survives: "c%2B%2B+book"
            // becomes "c++ book".
            std::replace(value.begin(), value.end(), '+', ' ');
            char* decoded = g_uri_unescape_string(value.c_str(), nullptr);
            if (!decoded)
                return std::nullopt;
            std::string text = takenString(decoded);
            // Unescaping yields raw bytes: "%FF" decodes without error but is not valid UTF-8.
            if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
                return std::nullopt;
            return text;
        }
        start = end + 1;
    }
    return std::nullopt;
}

} // namespace tavro
