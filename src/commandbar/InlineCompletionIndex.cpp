#include "commandbar/InlineCompletionIndex.h"

#include "commandbar/DisplayDecoding.h"
#include "commandbar/TextBlocks.h"
#include "platform/Text.h"
#include "store/Bookmark.h"
#include "store/BrowserStore.h"
#include "store/HistoryEntry.h"
#include "store/SearchEngine.h"
#include "store/SidebarEntry.h"
#include "store/Tab.h"

#include <algorithm>
#include <numeric>
#include <unordered_map>

namespace tavro {

// The builder reads the pages where they are: copying thousands of addresses
// would cost more than keying them.
struct InlineCompletionIndex::PageView {
    const Url* url;
    std::string_view title;
    Date date;
};

// Candidates of one kind, in candidate order, with the texts they view.
struct InlineCompletionIndex::Candidates {
    TextBlocks text;
    std::vector<Candidate> list;
    std::unordered_map<std::string_view, std::size_t> byKey; // position in `list`
};

namespace {

constexpr std::string_view www = "www.";

// What marks one engine's results pages, read once from its address template.
struct ResultsPage {
    std::string host; // lower-cased, without "www."
    std::string path; // "/" for an empty path
    std::string queryName;
};

std::string decodedPathOrRoot(const Url& url)
{
    std::string path = percentDecoded(url.path());
    return path.empty() ? "/" : path;
}

std::vector<std::string> queryItemNames(const std::optional<std::string>& query)
{
    std::vector<std::string> names;
    if (!query)
        return names;
    std::string_view rest = *query;
    while (true) {
        std::size_t end = rest.find('&');
        std::string_view item = rest.substr(0, end);
        names.push_back(percentDecoded(item.substr(0, item.find('='))));
        if (end == std::string_view::npos)
            break;
        rest.remove_prefix(end + 1);
    }
    return names;
}

const std::vector<ResultsPage>& resultsPages()
{
    static const std::vector<ResultsPage> pages = [] {
        std::vector<ResultsPage> made;
        for (SearchEngine engine : SearchEngine::allCases()) {
            std::string address = engine.resultsAddressTemplate();
            if (auto placeholder = address.find("%@"); placeholder != std::string::npos)
                address.erase(placeholder, 2);
            auto parsed = Url::parse(address);
            auto host = parsed ? parsed->lowercasedHost() : std::nullopt;
            if (!host)
                continue;
            auto names = queryItemNames(parsed->query());
            if (names.empty())
                continue;
            made.push_back({ std::string(droppingWWW(*host)), decodedPathOrRoot(*parsed), names.front() });
        }
        return made;
    }();
    return pages;
}

// `bareHost`: the address's host lower-cased, without one "www.".
bool isResultsPage(const Url& url, std::string_view bareHost)
{
    std::optional<std::string> path;
    std::optional<std::vector<std::string>> names;
    for (const ResultsPage& results : resultsPages()) {
        if (bareHost != results.host)
            continue;
        if (!path)
            path = decodedPathOrRoot(url);
        if (*path != results.path)
            continue;
        if (!names)
            names = queryItemNames(url.query());
        if (std::find(names->begin(), names->end(), results.queryName) != names->end())
            return true;
    }
    return false;
}

// How one address is keyed, built in buffers that the builder reuses from
// page to page: `page` is the site, path and query, so the site and the host
// are its beginning.
struct KeyedAddress {
    std::string host;
    std::string page;
    std::string pageKey;
    std::size_t hostLength = 0;
    std::size_t siteLength = 0;
    bool isRoot = false;

    std::string_view site() const { return std::string_view(page).substr(0, siteLength); }
    std::string_view bareHost() const { return std::string_view(page).substr(0, hostLength); }

    bool key(const Url& url)
    {
        if (!url.isHTTPOrHTTPS() || !url.host() || url.host()->empty())
            return false;
        host.assign(*url.host());
        lowercaseASCII(host);
        std::string_view bare = droppingWWW(host);
        if (bare.empty())
            return false;
        page.assign(bare);
        hostLength = page.size();
        if (url.port()) {
            page += ':';
            page += std::to_string(*url.port());
        }
        siteLength = page.size();
        appendDecodedForDisplay(page, url.path());
        std::size_t pathLength = page.size() - siteLength;
        bool hasQuery = bool(url.query());
        isRoot = !hasQuery && (pathLength == 0 || (pathLength == 1 && page.back() == '/'));
        if (hasQuery) {
            page += '?';
            appendDecodedForDisplay(page, *url.query());
        }
        if (isASCII(page)) {
            pageKey.assign(page);
            lowercaseASCII(pageKey);
        } else {
            pageKey = lowercasedText(page);
        }
        return true;
    }
};

// Whether the title would only repeat the address (or "www." and the address).
bool repeatsAddress(std::string_view title, std::string_view address)
{
    if (equalIgnoringCase(title, address))
        return true;
    return title.size() > www.size() && equalIgnoringCase(title.substr(0, www.size()), www)
        && equalIgnoringCase(title.substr(www.size()), address);
}

// The running account of one site key or page key while the index is built.
// Its addresses and titles point into the pages being counted.
struct Tally {
    double score = 0;
    Date lastUsed = Date::min();
    const Url* url = nullptr;
    std::optional<std::string_view> title; // page tallies
    Date titleDate = Date::min();
    const Url* rootURL = nullptr; // site tallies
    Date rootDate = Date::min();
    std::optional<std::string_view> rootTitle; // site tallies
    Date rootTitleDate = Date::min();
    std::string_view key;
    std::string_view display; // from the page that made the tally, never changed

    void count(const Url* pageURL, Date date, double weight)
    {
        score += weight;
        // At equal dates the page later in the input wins.
        if (date >= lastUsed) {
            lastUsed = date;
            url = pageURL;
        }
    }
};

// The tallies of one kind, keyed by texts kept in the candidates' blocks: a
// tally's key and display become its candidate's.
struct Tallies {
    std::shared_ptr<InlineCompletionIndex::Candidates> candidates;
    std::vector<Tally> list;

    explicit Tallies(std::size_t pages) : candidates(std::make_shared<InlineCompletionIndex::Candidates>())
    {
        candidates->byKey.reserve(pages);
        list.reserve(pages);
    }

    // A new site tally shows its key; a new page tally the given display.
    Tally& tally(std::string_view key, std::optional<std::string_view> display)
    {
        auto& byKey = candidates->byKey;
        if (auto found = byKey.find(key); found != byKey.end())
            return list[found->second];
        Tally& made = list.emplace_back();
        made.key = candidates->text.keep(key);
        made.display = display ? candidates->text.keep(*display) : made.key;
        byKey.emplace(made.key, list.size() - 1);
        return made;
    }
};

bool beginsWith(std::string_view key, std::string_view prefix)
{
    // A prefix that ends inside a character (a letter without its accent) is
    // no prefix of it.
    return key.starts_with(prefix) && isGraphemeBoundary(key, prefix.size());
}

} // namespace

std::optional<InlineCompletionIndex::Parts> InlineCompletionIndex::Parts::make(const Url& url)
{
    KeyedAddress keyed;
    if (!keyed.key(url))
        return std::nullopt;
    Parts parts;
    parts.site = std::string(keyed.site());
    parts.siteKey = parts.site;
    parts.page = std::move(keyed.page);
    parts.pageKey = std::move(keyed.pageKey);
    parts.isRoot = keyed.isRoot;
    return parts;
}

std::optional<Url> InlineCompletionIndex::Candidate::openedURL() const
{
    auto url = Url::parse(urlString);
    if (!url || !urlIsDeeperPage)
        return url;
    // The scheme, host and port of the page with the path "/": the host
    // keeps its "www.", for that is the host the person used.
    Url::Components parts;
    parts.scheme = url->scheme();
    parts.host = url->lowercasedHost();
    parts.port = url->port();
    parts.path = "/";
    if (auto built = Url::fromComponents(parts))
        return built;
    return url;
}

bool InlineCompletionIndex::isSearchResultsAddress(const Url& url)
{
    auto host = url.lowercasedHost();
    return host && isResultsPage(url, droppingWWW(*host));
}

double InlineCompletionIndex::weightForAge(double days)
{
    if (days < 4)
        return 100;
    if (days < 14)
        return 70;
    if (days < 31)
        return 50;
    if (days < 90)
        return 30;
    return 10; // also for an age that is not a number
}

namespace {

// The age in days at which `weightForAge` next drops for a page that is
// `days` old now; none once it weighs its least.
std::optional<double> nextWeightDrop(double days)
{
    for (double boundary : { 4.0, 14.0, 31.0, 90.0 }) {
        if (days < boundary)
            return boundary;
    }
    return std::nullopt;
}

} // namespace

InlineCompletionIndex::InlineCompletionIndex(const std::vector<std::shared_ptr<HistoryEntry>>& history,
    const std::vector<std::shared_ptr<Bookmark>>& bookmarks, const std::vector<std::shared_ptr<Tab>>& tabs, Date now)
{
    std::vector<PageView> pages;
    pages.reserve(history.size() + bookmarks.size() + tabs.size());
    for (auto& visit : history)
        pages.push_back({ &visit->url(), visit->title(), visit->visitedAt() });
    for (auto& bookmark : bookmarks)
        pages.push_back({ &bookmark->url(), bookmark->title(), bookmark->createdAt() });
    for (auto& tab : tabs) {
        if (tab->isPrivate() || !tab->url())
            continue;
        // The placeholder title of a fresh tab names nothing.
        std::string_view title = tab->title() == newTabTitle ? std::string_view() : std::string_view(tab->title());
        pages.push_back({ &*tab->url(), title, tab->lastAccessedAt() });
    }
    build(pages, now);
}

InlineCompletionIndex::InlineCompletionIndex(const std::vector<Page>& pages, Date now)
{
    std::vector<PageView> views;
    views.reserve(pages.size());
    for (const Page& page : pages)
        views.push_back({ &page.url, page.title, page.date });
    build(views, now);
}

namespace {

// Turns the tallies into candidates in candidate order: higher score first,
// then the later use, then the shorter key, then the key.
std::shared_ptr<const InlineCompletionIndex::Candidates> ranked(Tallies& tallies, bool isSite)
{
    auto& candidates = *tallies.candidates;
    const auto& list = tallies.list;
    // The sort reads a compact copy of what it compares; keys only on ties.
    struct Rank {
        double score;
        Date lastUsed;
        std::size_t keyLength;
        std::size_t tally;
    };
    std::vector<Rank> ranks(list.size());
    for (std::size_t i = 0; i < list.size(); ++i)
        ranks[i] = { list[i].score, list[i].lastUsed, graphemeCount(list[i].key), i };
    std::sort(ranks.begin(), ranks.end(), [&](const Rank& a, const Rank& b) {
        if (a.score != b.score)
            return a.score > b.score;
        if (a.lastUsed != b.lastUsed)
            return a.lastUsed > b.lastUsed;
        if (a.keyLength != b.keyLength)
            return a.keyLength < b.keyLength;
        return list[a.tally].key < list[b.tally].key;
    });
    std::vector<std::size_t> order(list.size());
    for (std::size_t i = 0; i < ranks.size(); ++i)
        order[i] = ranks[i].tally;

    candidates.list.resize(list.size());
    for (std::size_t position = 0; position < order.size(); ++position) {
        const Tally& tally = list[order[position]];
        InlineCompletionIndex::Candidate& candidate = candidates.list[position];
        candidate.key = tally.key;
        candidate.address = tally.display;
        const Url* opened = isSite && tally.rootURL ? tally.rootURL : tally.url;
        candidate.urlString = candidates.text.keep(opened->string());
        candidate.urlIsDeeperPage = isSite && !tally.rootURL;
        const auto& title = isSite ? tally.rootTitle : tally.title;
        if (title && !title->empty() && !repeatsAddress(*title, tally.display))
            candidate.title = candidates.text.keep(*title);
        candidate.score = tally.score;
        candidate.lastUsed = tally.lastUsed;
    }
    // The key map pointed at tallies; it now points at their candidates.
    std::vector<std::size_t> positionOf(list.size());
    for (std::size_t position = 0; position < order.size(); ++position)
        positionOf[order[position]] = position;
    for (auto& entry : candidates.byKey)
        entry.second = positionOf[entry.second];
    return tallies.candidates;
}

} // namespace

void InlineCompletionIndex::build(const std::vector<PageView>& pages, Date now)
{
    Tallies siteTallies(pages.size());
    Tallies pageTallies(pages.size());
    KeyedAddress keyed;
    // Seconds as real numbers: a date stored far in the past must not
    // overflow the clock's integer arithmetic.
    double nowSeconds = std::chrono::duration<double>(now.time_since_epoch()).count();
    for (const PageView& page : pages) {
        if (!keyed.key(*page.url) || isResultsPage(*page.url, keyed.bareHost()))
            continue;
        double ageSeconds = nowSeconds - std::chrono::duration<double>(page.date.time_since_epoch()).count();
        double weight = weightForAge(ageSeconds / 86'400);
        if (auto drop = nextWeightDrop(ageSeconds / 86'400)) {
            auto remaining = std::chrono::duration<double>(*drop * 86'400 - ageSeconds);
            if (remaining < std::chrono::duration<double>(scoresHoldUntil_ - now))
                scoresHoldUntil_ = now + std::chrono::duration_cast<Date::duration>(remaining);
        }
        std::string_view title = trimmingWhitespace(page.title);

        Tally& site = siteTallies.tally(keyed.site(), std::nullopt);
        site.count(page.url, page.date, weight);
        if (keyed.isRoot) {
            if (!site.rootURL || page.date >= site.rootDate) {
                site.rootURL = page.url;
                site.rootDate = page.date;
            }
            if (!title.empty() && page.date >= site.rootTitleDate) {
                site.rootTitle = title;
                site.rootTitleDate = page.date;
            }
            continue; // a site's front page is offered as the site
        }

        Tally& pageTally = pageTallies.tally(keyed.pageKey, keyed.page);
        pageTally.count(page.url, page.date, weight);
        if (!title.empty() && page.date >= pageTally.titleDate) {
            pageTally.title = title;
            pageTally.titleDate = page.date;
        }
    }
    sites_ = ranked(siteTallies, true);
    pages_ = ranked(pageTallies, false);
}

const std::vector<InlineCompletionIndex::Candidate>& InlineCompletionIndex::sites() const
{
    static const std::vector<Candidate> none;
    return sites_ ? sites_->list : none;
}

const std::vector<InlineCompletionIndex::Candidate>& InlineCompletionIndex::pages() const
{
    static const std::vector<Candidate> none;
    return pages_ ? pages_->list : none;
}

bool InlineCompletionIndex::hasSiteKey(std::string_view key) const
{
    return sites_ && sites_->byKey.contains(key);
}

bool InlineCompletionIndex::hasPageKey(std::string_view key) const
{
    return pages_ && pages_->byKey.contains(key);
}

InlineCompletionIndex InlineCompletionIndex::fromStore(BrowserStore& store, Date now)
{
    std::vector<std::shared_ptr<Tab>> tabs;
    tabs.reserve(store.allEntries().size());
    for (auto& entry : store.allEntries())
        tabs.push_back(store.tab(*entry));
    return InlineCompletionIndex(store.latestVisits(2000), store.bookmarks(""), tabs, now);
}

std::string InlineCompletionIndex::lookupKey(std::string_view typed)
{
    std::string key = lowercasedText(typed);
    for (std::string_view scheme : { "https://", "http://" }) {
        if (key.starts_with(scheme)) {
            key.erase(0, scheme.size());
            break;
        }
    }
    return std::string(droppingWWW(key));
}

std::optional<InlineCompletion> InlineCompletionIndex::completion(std::string_view typed) const
{
    if (typed.empty() || containsWhitespace(typed))
        return std::nullopt;
    std::string key = lookupKey(typed);
    if (key.empty())
        return std::nullopt;

    // The exact key first, else the first candidate whose key begins with it.
    auto find = [&](const std::shared_ptr<const Candidates>& candidates) -> const Candidate* {
        if (!candidates)
            return nullptr;
        if (auto exact = candidates->byKey.find(key); exact != candidates->byKey.end())
            return &candidates->list[exact->second];
        auto& list = candidates->list;
        auto prefixed = std::find_if(list.begin(), list.end(), [&](auto& c) { return beginsWith(c.key, key); });
        return prefixed == list.end() ? nullptr : &*prefixed;
    };
    const Candidate* answer = nullptr;
    if (key.find('/') == std::string::npos)
        answer = find(sites_);
    if (!answer)
        answer = find(pages_);
    if (!answer)
        return std::nullopt;
    auto url = answer->openedURL();
    if (!url)
        return std::nullopt;

    // The address keeps the capitals of a page's path; the key serves when
    // lower-casing changed the address's length.
    std::string_view offered = graphemeCount(answer->address) == graphemeCount(answer->key) ? answer->address : answer->key;
    std::optional<std::string> title;
    if (answer->title)
        title = std::string(*answer->title);
    return InlineCompletion { std::string(typed), std::string(droppingGraphemes(offered, graphemeCount(key))),
        std::move(*url), std::string(answer->address), std::move(title) };
}

} // namespace tavro
