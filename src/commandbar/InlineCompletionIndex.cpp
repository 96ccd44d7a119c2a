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
#include <map>
#include <numeric>
#include <unordered_map>
#include <unordered_set>

namespace tavro {

// The builder reads the pages where they are: copying thousands of addresses
// would cost more than keying them.
struct InlineCompletionIndex::PageView {
    const Url* url;
    std::string_view title;
    Date date;
};

// What one key offers, with the rank it is ordered by.
struct InlineCompletionIndex::Entry {
    std::string address;
    std::string urlString;
    bool urlIsDeeperPage = false;
    std::optional<std::string> title;
    double score = 0;
    Date lastUsed;
    std::size_t keyLength = 0; // in characters as a person sees them

    bool operator==(const Entry&) const = default;
};

namespace {

struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>()(text); }
};

} // namespace

// Candidates of one kind: the entries by key, and their order, which a
// lookup without an exact key walks.
struct InlineCompletionIndex::Candidates {
    using Node = std::pair<const std::string, Entry>;

    // Map nodes never move, so the order points at them.
    std::unordered_map<std::string, Entry, KeyHash, std::equal_to<>> byKey;
    std::vector<const Node*> order;

    Candidates() = default;
    Candidates(const Candidates& other) : byKey(other.byKey)
    {
        order.reserve(other.order.size());
        for (const Node* node : other.order)
            order.push_back(&*byKey.find(node->first));
    }
    Candidates& operator=(const Candidates&) = delete;

    // Higher score first, then the later use, then the shorter key, then the key.
    static bool before(const Node* a, const Node* b)
    {
        const Entry& x = a->second;
        const Entry& y = b->second;
        if (x.score != y.score)
            return x.score > y.score;
        if (x.lastUsed != y.lastUsed)
            return x.lastUsed > y.lastUsed;
        if (x.keyLength != y.keyLength)
            return x.keyLength < y.keyLength;
        return a->first < b->first;
    }

    void sort() { std::sort(order.begin(), order.end(), before); }

    static Candidate candidate(const Node& node)
    {
        const Entry& entry = node.second;
        Candidate made;
        made.key = node.first;
        made.address = entry.address;
        made.urlString = entry.urlString;
        made.urlIsDeeperPage = entry.urlIsDeeperPage;
        if (entry.title)
            made.title = std::string_view(*entry.title);
        made.score = entry.score;
        made.lastUsed = entry.lastUsed;
        return made;
    }
};

namespace {

constexpr std::string_view www = "www.";

// The tabs as the index reads them: private tabs and tabs without an address
// are left out, and the placeholder title of a fresh tab names nothing.
template <typename Take>
void forEachIndexedTab(const std::vector<std::shared_ptr<Tab>>& tabs, Take take)
{
    for (auto& tab : tabs) {
        if (tab->isPrivate() || !tab->url())
            continue;
        take(*tab, tab->title() == newTabTitle ? std::string_view() : std::string_view(tab->title()));
    }
}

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

// The tallies of one kind, keyed by texts kept in the builder's blocks.
struct Tallies {
    TextBlocks text;
    std::unordered_map<std::string_view, std::size_t> byKey; // position in `list`
    std::vector<Tally> list;

    explicit Tallies(std::size_t pages)
    {
        byKey.reserve(pages);
        list.reserve(pages);
    }

    // A new site tally shows its key; a new page tally the given display.
    Tally& tally(std::string_view key, std::optional<std::string_view> display)
    {
        if (auto found = byKey.find(key); found != byKey.end())
            return list[found->second];
        Tally& made = list.emplace_back();
        made.key = text.keep(key);
        made.display = display ? text.keep(*display) : made.key;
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
    forEachIndexedTab(tabs, [&](const Tab& tab, std::string_view title) {
        pages.push_back({ &*tab.url(), title, tab.lastAccessedAt() });
    });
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

// Turns the tallies into candidates in candidate order.
std::shared_ptr<const InlineCompletionIndex::Candidates> ranked(const Tallies& tallies, bool isSite)
{
    auto candidates = std::make_shared<InlineCompletionIndex::Candidates>();
    candidates->byKey.reserve(tallies.list.size());
    candidates->order.reserve(tallies.list.size());
    for (const Tally& tally : tallies.list) {
        InlineCompletionIndex::Entry entry;
        entry.address = tally.display;
        const Url* opened = isSite && tally.rootURL ? tally.rootURL : tally.url;
        entry.urlString = opened->string();
        entry.urlIsDeeperPage = isSite && !tally.rootURL;
        const auto& title = isSite ? tally.rootTitle : tally.title;
        if (title && !title->empty() && !repeatsAddress(*title, tally.display))
            entry.title = std::string(*title);
        entry.score = tally.score;
        entry.lastUsed = tally.lastUsed;
        entry.keyLength = graphemeCount(tally.key);
        auto made = candidates->byKey.emplace(std::string(tally.key), std::move(entry));
        candidates->order.push_back(&*made.first);
    }
    candidates->sort();
    return candidates;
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

namespace {

std::vector<InlineCompletionIndex::Candidate> listed(const InlineCompletionIndex::Candidates* candidates)
{
    std::vector<InlineCompletionIndex::Candidate> list;
    if (!candidates)
        return list;
    list.reserve(candidates->order.size());
    for (auto* node : candidates->order)
        list.push_back(InlineCompletionIndex::Candidates::candidate(*node));
    return list;
}

} // namespace

std::vector<InlineCompletionIndex::Candidate> InlineCompletionIndex::sites() const
{
    return listed(sites_.get());
}

std::vector<InlineCompletionIndex::Candidate> InlineCompletionIndex::pages() const
{
    return listed(pages_.get());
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
    auto find = [&](const std::shared_ptr<const Candidates>& candidates) -> std::optional<Candidate> {
        if (!candidates)
            return std::nullopt;
        if (auto exact = candidates->byKey.find(key); exact != candidates->byKey.end())
            return Candidates::candidate(*exact);
        auto& order = candidates->order;
        auto prefixed = std::find_if(order.begin(), order.end(), [&](auto* node) { return beginsWith(node->first, key); });
        if (prefixed == order.end())
            return std::nullopt;
        return Candidates::candidate(**prefixed);
    };
    std::optional<Candidate> answer;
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

// ---------------------------------------------------------------------------
// Kept

namespace {

using Source = InlineCompletionIndex::Kept::Source;

double secondsOf(Date date)
{
    // Seconds as real numbers, as the builder counts them.
    return std::chrono::duration<double>(date.time_since_epoch()).count();
}

} // namespace

struct InlineCompletionIndex::Kept::State {
    // One page handed in by a source, and how it counts.
    struct Contribution {
        Source source = Source::visits;
        std::size_t position = 0; // in its source's last hand-in
        std::uint64_t walk = 0; // the hand-in that last saw it
        // As handed in (the title trimmed), to tell whether it changed.
        std::string urlString;
        std::string title;
        Date date;
        // Whether the address has keys (and is no results page).
        bool counted = false;
        bool isRoot = false;
        std::string page; // the site, path and query as shown; the site is its beginning
        std::size_t siteLength = 0;
        std::string pageKey; // pages that are not a site's front page
        double weight = 0;

        std::string_view siteKey() const { return std::string_view(page).substr(0, siteLength); }
        std::optional<std::multimap<Date, Contribution*>::iterator> drop;

        // At equal dates the page later in the input wins.
        bool beats(const Contribution& other) const
        {
            if (date != other.date)
                return date > other.date;
            if (source != other.source)
                return source > other.source;
            return position > other.position;
        }
        bool comesBefore(const Contribution& other) const
        {
            if (source != other.source)
                return source < other.source;
            return position < other.position;
        }
    };
    // A page's identity and how many times it came earlier in the same hand-in.
    using ObjectKey = std::pair<std::uint64_t, unsigned>;
    struct ObjectKeyHash {
        std::size_t operator()(const ObjectKey& key) const noexcept
        {
            return std::hash<std::uint64_t>()(key.first) ^ (std::size_t(key.second) * 0x9e3779b97f4a7c15ull);
        }
    };
    using Members = std::unordered_map<std::string, std::vector<Contribution*>, KeyHash, std::equal_to<>>;

    // Map nodes never move, so the members point at them.
    std::unordered_map<ObjectKey, Contribution, ObjectKeyHash> bySource[3];
    // Keys whose pages all went stay until their entry is taken out.
    Members siteMembers;
    Members pageMembers;
    // Views of the members' keys.
    std::unordered_set<std::string_view> dirtySites;
    std::unordered_set<std::string_view> dirtyPages;
    // When each weight next drops.
    std::multimap<Date, Contribution*> drops;
    std::shared_ptr<Candidates> sites = std::make_shared<Candidates>();
    std::shared_ptr<Candidates> pages = std::make_shared<Candidates>();
    std::uint64_t walks = 0;
    KeyedAddress keyed;

    void weigh(Contribution& contribution, Date now)
    {
        if (contribution.drop) {
            drops.erase(*contribution.drop);
            contribution.drop.reset();
        }
        if (!contribution.counted)
            return;
        double ageSeconds = secondsOf(now) - secondsOf(contribution.date);
        contribution.weight = weightForAge(ageSeconds / 86'400);
        if (auto drop = nextWeightDrop(ageSeconds / 86'400)) {
            auto remaining = std::chrono::duration<double>(*drop * 86'400 - ageSeconds);
            Date at = now + std::chrono::duration_cast<Date::duration>(remaining);
            // Rounding must not leave a drop due for ever.
            if (at <= now)
                at = now + Date::duration(1);
            contribution.drop = drops.emplace(at, &contribution);
        }
    }

    void fill(Contribution& contribution, const Input& input, Date now)
    {
        contribution.urlString = input.url;
        contribution.title = trimmingWhitespace(input.title);
        contribution.date = input.date;
        std::optional<Url> parsedHere;
        const Url* url = input.parsed;
        if (!url && (parsedHere = Url::parse(input.url)))
            url = &*parsedHere;
        contribution.counted = url && keyed.key(*url) && !isResultsPage(*url, keyed.bareHost());
        if (contribution.counted) {
            contribution.isRoot = keyed.isRoot;
            contribution.page = keyed.page;
            contribution.siteLength = keyed.siteLength;
            if (keyed.isRoot)
                contribution.pageKey.clear();
            else
                contribution.pageKey = keyed.pageKey;
        }
        weigh(contribution, now);
    }

    // `join`: add the contribution to the key's members; else take it out.
    static void mark(Members& members, std::unordered_set<std::string_view>& dirty, std::string_view key,
        Contribution* contribution, std::optional<bool> join)
    {
        auto found = members.find(key);
        if (found == members.end()) {
            if (!join.value_or(false))
                return;
            found = members.emplace(std::string(key), std::vector<Contribution*>()).first;
        }
        if (join)
            *join ? found->second.push_back(contribution) : (void)std::erase(found->second, contribution);
        dirty.insert(found->first);
    }

    void update(Contribution& contribution, std::optional<bool> join)
    {
        if (!contribution.counted)
            return;
        mark(siteMembers, dirtySites, contribution.siteKey(), &contribution, join);
        if (!contribution.isRoot)
            mark(pageMembers, dirtyPages, contribution.pageKey, &contribution, join);
    }

    void markDirty(Contribution& contribution) { update(contribution, std::nullopt); }
    void attach(Contribution& contribution) { update(contribution, true); }

    void detach(Contribution& contribution)
    {
        if (contribution.drop) {
            drops.erase(*contribution.drop);
            contribution.drop.reset();
        }
        update(contribution, false);
    }

    // What a key offers now, made from its pages as the builder tallies them.
    std::optional<Entry> siteEntry(std::string_view key) const
    {
        auto found = siteMembers.find(key);
        if (found == siteMembers.end() || found->second.empty())
            return std::nullopt;
        const Contribution* latest = nullptr;
        const Contribution* root = nullptr;
        const Contribution* titledRoot = nullptr;
        double score = 0;
        for (const Contribution* page : found->second) {
            score += page->weight;
            if (!latest || page->beats(*latest))
                latest = page;
            if (!page->isRoot)
                continue;
            if (!root || page->beats(*root))
                root = page;
            if (!page->title.empty() && (!titledRoot || page->beats(*titledRoot)))
                titledRoot = page;
        }
        Entry entry;
        entry.address = std::string(key);
        entry.urlString = root ? root->urlString : latest->urlString;
        entry.urlIsDeeperPage = !root;
        if (titledRoot && !repeatsAddress(titledRoot->title, key))
            entry.title = titledRoot->title;
        entry.score = score;
        entry.lastUsed = latest->date;
        entry.keyLength = graphemeCount(key);
        return entry;
    }

    std::optional<Entry> pageEntry(std::string_view key) const
    {
        auto found = pageMembers.find(key);
        if (found == pageMembers.end() || found->second.empty())
            return std::nullopt;
        const Contribution* latest = nullptr;
        const Contribution* titled = nullptr;
        const Contribution* first = nullptr;
        double score = 0;
        for (const Contribution* page : found->second) {
            score += page->weight;
            if (!latest || page->beats(*latest))
                latest = page;
            if (!page->title.empty() && (!titled || page->beats(*titled)))
                titled = page;
            if (!first || page->comesBefore(*first))
                first = page;
        }
        Entry entry;
        // The address as the first page to name the key showed it.
        entry.address = first->page;
        entry.urlString = latest->urlString;
        if (titled && !repeatsAddress(titled->title, entry.address))
            entry.title = titled->title;
        entry.score = score;
        entry.lastUsed = latest->date;
        entry.keyLength = graphemeCount(key);
        return entry;
    }

    static void unrank(Candidates& candidates, const Candidates::Node* node)
    {
        auto& order = candidates.order;
        auto at = std::lower_bound(order.begin(), order.end(), node, Candidates::before);
        if (at != order.end() && *at == node)
            order.erase(at);
    }

    static void rank(Candidates& candidates, const Candidates::Node* node)
    {
        auto& order = candidates.order;
        order.insert(std::lower_bound(order.begin(), order.end(), node, Candidates::before), node);
    }

    template <typename Make>
    static void apply(std::shared_ptr<Candidates>& kept, std::unordered_set<std::string_view>& dirty, Members& members, Make make)
    {
        if (dirty.empty())
            return;
        // An index handed out still reads these: change a copy.
        if (kept.use_count() > 1)
            kept = std::make_shared<Candidates>(*kept);
        Candidates& candidates = *kept;
        // Many changes at once (the first hand-in) are ranked in one sort
        // rather than moved into place one by one.
        bool resort = dirty.size() > candidates.order.size() / 8 + 16;
        for (std::string_view key : dirty) {
            std::optional<Entry> fresh = make(key);
            auto found = candidates.byKey.find(key);
            if (!fresh) {
                // Last use of the key's view: its members go with it.
                if (auto gone = members.find(key); gone != members.end() && gone->second.empty())
                    members.erase(gone);
                if (found == candidates.byKey.end())
                    continue;
            }
            if (found == candidates.byKey.end()) {
                auto made = candidates.byKey.emplace(std::string(key), std::move(*fresh));
                if (!resort)
                    rank(candidates, &*made.first);
                continue;
            }
            if (fresh && *fresh == found->second)
                continue;
            if (!resort)
                unrank(candidates, &*found);
            if (!fresh) {
                candidates.byKey.erase(found);
                continue;
            }
            found->second = std::move(*fresh);
            if (!resort)
                rank(candidates, &*found);
        }
        dirty.clear();
        if (resort) {
            candidates.order.clear();
            candidates.order.reserve(candidates.byKey.size());
            for (auto& node : candidates.byKey)
                candidates.order.push_back(&node);
            candidates.sort();
        }
    }
};

InlineCompletionIndex::Kept::Kept() : state_(std::make_unique<State>()) { }

InlineCompletionIndex::Kept::~Kept() = default;

InlineCompletionIndex::Kept::Kept(Kept&&) noexcept = default;

InlineCompletionIndex::Kept& InlineCompletionIndex::Kept::operator=(Kept&&) noexcept = default;

void InlineCompletionIndex::Kept::age(Date now)
{
    auto& drops = state_->drops;
    while (!drops.empty() && drops.begin()->first <= now) {
        State::Contribution& contribution = *drops.begin()->second;
        double before = contribution.weight;
        state_->weigh(contribution, now);
        if (contribution.weight != before)
            state_->markDirty(contribution);
    }
}

void InlineCompletionIndex::Kept::setSource(Source source, const std::vector<Input>& inputs, Date now)
{
    age(now);
    State& state = *state_;
    auto& kept = state.bySource[static_cast<int>(source)];
    kept.reserve(inputs.size());
    std::uint64_t walk = ++state.walks;
    // Whether pages seen before still come in the order they came in: ties
    // between them were decided by it.
    bool reordered = false;
    std::optional<std::size_t> lastPosition;
    for (std::size_t position = 0; position < inputs.size(); ++position) {
        const Input& input = inputs[position];
        State::ObjectKey key { input.identity, 0 };
        auto found = kept.find(key);
        while (found != kept.end() && found->second.walk == walk) {
            ++key.second;
            found = kept.find(key);
        }
        if (found == kept.end()) {
            State::Contribution& made = kept.try_emplace(key).first->second;
            made.source = source;
            made.position = position;
            made.walk = walk;
            state.fill(made, input, now);
            state.attach(made);
            continue;
        }
        State::Contribution& contribution = found->second;
        if (lastPosition && contribution.position < *lastPosition)
            reordered = true;
        lastPosition = contribution.position;
        contribution.walk = walk;
        contribution.position = position;
        if (contribution.date != input.date || contribution.urlString != input.url
            || contribution.title != trimmingWhitespace(input.title)) {
            state.detach(contribution);
            state.fill(contribution, input, now);
            state.attach(contribution);
        }
    }
    for (auto it = kept.begin(); it != kept.end();) {
        if (it->second.walk == walk) {
            if (reordered)
                state.markDirty(it->second);
            ++it;
            continue;
        }
        state.detach(it->second);
        it = kept.erase(it);
    }
}

Date InlineCompletionIndex::Kept::scoresHoldUntil() const
{
    return state_->drops.empty() ? Date::max() : state_->drops.begin()->first;
}

InlineCompletionIndex InlineCompletionIndex::Kept::index()
{
    State& state = *state_;
    State::apply(state.sites, state.dirtySites, state.siteMembers, [&](std::string_view key) { return state.siteEntry(key); });
    State::apply(state.pages, state.dirtyPages, state.pageMembers, [&](std::string_view key) { return state.pageEntry(key); });
    InlineCompletionIndex made;
    made.sites_ = state.sites;
    made.pages_ = state.pages;
    made.scoresHoldUntil_ = scoresHoldUntil();
    return made;
}

std::vector<InlineCompletionIndex::Kept::Input> InlineCompletionIndex::Kept::inputs(const std::vector<std::shared_ptr<Tab>>& tabs)
{
    std::vector<Input> made;
    made.reserve(tabs.size());
    forEachIndexedTab(tabs, [&](const Tab& tab, std::string_view title) {
        made.push_back({ std::hash<Uuid>()(tab.id()), tab.url()->string(), title, tab.lastAccessedAt(), &*tab.url() });
    });
    return made;
}

} // namespace tavro
