/*
 * Checks how typed text is matched to known sites and pages, how the candidates are ranked, and
 * what an offered completion writes into the field and opens. The tests build small indexes from
 * pages dated relative to one fixed moment, so ages, weights and scores come out the same on each
 * run. Text without a slash after its scheme is answered from sites, where the weights of a host's
 * pages add up, and text with one from pages. The last test feeds the same changing pages to an
 * index that is updated in place and to one built afresh, and demands equal answers after each
 * change.
 */
#include "commandbar/InlineCompletionIndex.h"
#include "store/Bookmark.h"
#include "store/HistoryEntry.h"
#include "store/Tab.h"
#include "store/TypedText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

using namespace tavro;
using namespace std::chrono_literals;

namespace {

// A fixed moment instead of the clock: several tests sit exactly on an age bound, such as four
// days, and would tip over it if time moved between making a page and making the index.
const Date now = Date(std::chrono::seconds(1'800'000'000));

Url url(const char* text)
{
    // A function that returns a value cannot use ASSERT_TRUE, so a bad address is recorded as a
    // failure and replaced by a valid one, which lets the test run on without reading an empty
    // optional.
    auto parsed = Url::parse(text);
    EXPECT_TRUE(parsed) << text;
    return parsed ? *parsed : *Url::parse("https://invalid.example/");
}

// Takes fractions and negative numbers: 0.5 is 43,200 seconds before `now`, and -1 is a day after
// it.
Date daysAgo(double days)
{
    // The count stays a double until the final cast; casting to whole days or hours earlier would
    // lose ages such as 0.25.
    return now - std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(days * 86'400));
}

InlineCompletionIndex::Page page(const char* address, double age = 0, const char* title = "")
{
    return { url(address), title, daysAgo(age) };
}

std::string suffixOf(const InlineCompletionIndex& index, const char* typed)
{
    auto completion = index.completion(typed);
    return completion ? completion->suffix : "<none>";
}

} // namespace

TEST(InlineCompletionIndexTest, TextThatCannotBeCompletedGivesNothing)
{
    InlineCompletionIndex index({ page("https://example.com/"), page("https://example.com/a%20b") }, now);
    for (const char* typed : { "", "ex a", "ex\ta", "ex\n", "http://", "https://www.", "www." }) {
        SCOPED_TRACE(typed);
        EXPECT_FALSE(index.completion(typed));
    }
    // An index made without pages must answer as well, with nothing.
    EXPECT_FALSE(InlineCompletionIndex().completion("e"));
}

TEST(InlineCompletionIndexTest, LookupKeyDropsOneSchemeThenOneWWW)
{
    struct Row {
        const char* typed;
        const char* key;
    } rows[] = {
        { "HTTPS://WWW.Example.com", "example.com" },
        { "http://x", "x" },
        { "https://http://x", "http://x" }, // only one scheme
        { "http://https://x", "https://x" },
        { "www.www.x", "www.x" },           // only one "www."
        { "www.http://x", "http://x" },     // the scheme only at the start
        { "ÉCOLE.fr", "école.fr" },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.typed);
        EXPECT_EQ(InlineCompletionIndex::lookupKey(row.typed), row.key);
    }
}

TEST(InlineCompletionIndexTest, SitesRankByScoreThenDateThenLengthThenKey)
{
    // abxyz was seen today and twelve days ago (100 + 70): score beats length.
    InlineCompletionIndex scored({ page("https://abcd/"), page("https://abxyz/"), page("https://abxyz/", 12) }, now);
    // Without the second visit both sites would score 100 and be used at the same date, and the
    // shorter "abcd" would win with the suffix "cd".
    EXPECT_EQ(suffixOf(scored, "ab"), "xyz");
    EXPECT_EQ(scored.sites()[0].score, 170);

    // Equal scores: the later use wins, then the shorter key, then the key.
    InlineCompletionIndex dated({ page("https://abcd/", 1), page("https://abxyz/", 0.5) }, now);
    // Half a day and one day both weigh 100, so the scores tie and the later use decides, although
    // "abxyz" is the longer key.
    EXPECT_EQ(suffixOf(dated, "ab"), "xyz");
    InlineCompletionIndex tied({ page("https://abzz/"), page("https://abcde/"), page("https://abyy/") }, now);
    // All three tie on score and date. "abcde" drops out for its length, and "abyy" comes before
    // "abzz" by key alone.
    EXPECT_EQ(suffixOf(tied, "ab"), "yy");
    std::vector<std::string> keys;
    for (auto& site : tied.sites())
        keys.emplace_back(site.key);
    // The list from `sites()` is itself in rank order, which other tests rely on when they read
    // its first or last entry.
    EXPECT_EQ(keys, (std::vector<std::string> { "abyy", "abzz", "abcde" }));
}

TEST(InlineCompletionIndexTest, AnExactSiteBeatsBetterLongerSites)
{
    // "abc" weighs only 10 at a hundred days, while "abcde" has two pages of today and scores 200.
    // The exact key still wins, or Return on a fully typed address would open a longer one.
    InlineCompletionIndex index({ page("https://abc/", 100), page("https://abcde/"), page("https://abcde/x") }, now);
    auto completion = index.completion("abc");
    ASSERT_TRUE(completion);
    EXPECT_EQ(completion->suffix, "");
    EXPECT_EQ(completion->url, url("https://abc/"));
    // With an empty suffix there is nothing to select, so the field text carries no selection
    // rather than one of length zero.
    EXPECT_EQ(completion->fieldText(), (CompletingFieldText { "abc", std::nullopt }));
    // One more character and "abc" no longer matches, so ranking among the longer keys applies
    // again.
    EXPECT_EQ(suffixOf(index, "abcd"), "e");
}

TEST(InlineCompletionIndexTest, TypedSchemeWWWAndCapitalsStayAsTyped)
{
    InlineCompletionIndex index({ page("https://www.example.com/", 0, "Example Domain") }, now);
    auto completion = index.completion("HTTPS://WWW.Ex");
    ASSERT_TRUE(completion);
    EXPECT_EQ(completion->typed, "HTTPS://WWW.Ex");
    EXPECT_EQ(completion->suffix, "ample.com");
    EXPECT_EQ(completion->address, "example.com");
    EXPECT_EQ(completion->title, "Example Domain");
    EXPECT_EQ(completion->url, url("https://www.example.com/"));
    EXPECT_EQ(completion->fieldText(), (CompletingFieldText { "HTTPS://WWW.Example.com", { { 14, 9 } } }));
}

TEST(InlineCompletionIndexTest, FieldTextCountsUTF16Units)
{
    // The typed character takes four bytes in UTF-8 but two units in UTF-16. The suffix therefore
    // starts at 2, where a count of bytes would give 4 and a count of characters 1.
    InlineCompletion completion { "\xF0\x9D\x84\x9E", "abcdefg", url("https://a.example/"), "a.example", std::nullopt };
    EXPECT_EQ(completion.fieldText(), (CompletingFieldText { "\xF0\x9D\x84\x9E" "abcdefg", { { 2, 7 } } }));
}

TEST(InlineCompletionIndexTest, ASiteSeenOnlyThroughAPageOpensItsFrontPage)
{
    InlineCompletionIndex deep({ page("https://WWW.Site.example:8443/a/b?x=1#f", 1) }, now);
    auto completion = deep.completion("si");
    ASSERT_TRUE(completion);
    EXPECT_EQ(completion->address, "site.example:8443");
    EXPECT_EQ(completion->url, url("https://www.site.example:8443/"));

    // Once a root page is seen, that very address is used, whatever its age.
    InlineCompletionIndex rooted({ page("https://WWW.Site.example:8443/a/b?x=1#f", 1),
        page("http://site.example:8443", 80) }, now);
    // The root page is 80 days old and uses plain http, yet it replaces the address derived from
    // the newer https page, because it is known to have been opened.
    EXPECT_EQ(rooted.completion("si")->url, url("http://site.example:8443"));
}

TEST(InlineCompletionIndexTest, TextWithASlashOffersOnlyPages)
{
    // The three pages share one site but weigh differently: the guide 100 and the "about" page, at
    // 30 days, 50. That is why the guide comes first when the text stops at the slash.
    InlineCompletionIndex index({ page("https://example.com/Docs/Guide?Topic=A", 0, "Guide"),
        page("https://example.com/"), page("https://example.com/about", 30) }, now);
    // The match ignores case, but the suffix is cut from the page's address as it was written,
    // since paths and queries can depend on capitals.
    EXPECT_EQ(suffixOf(index, "example.com/d"), "ocs/Guide?Topic=A") << "the page keeps its capitals";
    EXPECT_EQ(suffixOf(index, "EXAMPLE.COM/A"), "bout");
    EXPECT_EQ(suffixOf(index, "example.com/x"), "<none>");
    // Without a slash the same index answers from the site, so no path appears in the suffix.
    EXPECT_EQ(suffixOf(index, "exam"), "ple.com");
    // A root page never becomes a page candidate.
    EXPECT_EQ(suffixOf(index, "example.com/"), "Docs/Guide?Topic=A");
}

TEST(InlineCompletionIndexTest, TitlesThatRepeatTheAddressAreNotOffered)
{
    struct Row {
        const char* title;
        std::optional<std::string> shown;
    } rows[] = {
        { "Example.COM", std::nullopt },
        { "WWW.example.com", std::nullopt },
        { "  \n", std::nullopt },
        { "  Example  ", "Example" },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.title);
        InlineCompletionIndex index({ page("https://example.com/", 0, row.title) }, now);
        EXPECT_EQ(index.completion("ex")->title, row.shown);
    }
    // The latest non-empty title wins; an empty newer one does not erase it.
    InlineCompletionIndex titled({ page("https://e.example/p", 2, "Old"), page("https://e.example/p", 1, "New"),
        page("https://e.example/p", 0, "") }, now);
    // The typed text ends in a slash, so this title comes from the page candidate. Its dates run
    // from two days ago to now, and the newest page has the empty title.
    EXPECT_EQ(titled.completion("e.example/")->title, "New");
}

TEST(InlineCompletionIndexTest, StoredModelsBecomePagesButNotPrivateOrEmptyTabs)
{
    // A null address makes a tab without a URL, which the index has to skip instead of reading.
    auto tab = [](const char* address, const char* title, bool isPrivate) {
        std::optional<Url> tabURL = address ? std::optional(url(address)) : std::nullopt;
        return std::make_shared<Tab>(Uuid::random(), tabURL, title, std::nullopt, now, now, false, isPrivate);
    };
    // Covers the constructor that takes stored models: history, bookmarks and tabs in that order.
    // All dates but the bookmark's are `now`.
    InlineCompletionIndex index({ std::make_shared<HistoryEntry>(url("https://visited.example/"), "Visited", now) },
        { std::make_shared<Bookmark>(url("https://kept.example/"), "Kept", now - 100 * 24h) },
        { tab("https://fresh.example/", "New Tab", false), tab("https://secret.example/", "Secret", true),
            tab(nullptr, "Nothing", false) },
        now);
    EXPECT_EQ(index.completion("vis")->title, "Visited");
    EXPECT_EQ(index.completion("kep")->title, "Kept");
    // The bookmark is a hundred days old, so it weighs 10 and ranks last; the two other sites
    // score 100 each.
    EXPECT_EQ(index.sites().back().score, 10) << "a bookmark counts from its making";
    ASSERT_TRUE(index.completion("fre"));
    // The tab's title is "New Tab", which is not offered as a title, though the tab's address
    // still completes.
    EXPECT_EQ(index.completion("fre")->title, std::nullopt);
    EXPECT_FALSE(index.completion("sec"));
    // One site from each source; the private tab and the one without a URL add none.
    EXPECT_EQ(index.sites().size(), 3u);
}

TEST(InlineCompletionIndexTest, SearchResultsPagesAreLeftOut)
{
    struct Row {
        const char* address;
        bool isResults;
    } rows[] = {
        { "https://www.google.com/search?q=soup", true },
        { "https://google.com/search?hl=en&q=soup", true },
        { "https://WWW.GOOGLE.COM/search?q", true },
        { "https://www.google.com/search?hl=en", false }, // no "q"
        { "https://www.google.com/maps?q=soup", false },
        { "https://duckduckgo.com/?q=soup", true },
        { "https://duckduckgo.com?q=soup", true }, // an empty path is "/"
        { "https://www.duckduckgo.com/?q=soup", true },
        { "https://bing.com/search?q=soup", true },
        { "https://search.brave.com/search?q=soup", true },
        { "https://brave.com/search?q=soup", false },
        { "https://mail.google.com/search?q=soup", false },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.address);
        EXPECT_EQ(InlineCompletionIndex::isSearchResultsAddress(url(row.address)), row.isResults);
    }
    InlineCompletionIndex index({ page("https://www.google.com/search?q=soup"), page("https://www.google.com/search?hl=en") }, now);
    ASSERT_EQ(index.sites().size(), 1u);
    // Both pages belong to one site and are dated now. A score of 200 would mean that the results
    // page had been counted along with the other one.
    EXPECT_EQ(index.sites()[0].score, 100);
}

TEST(InlineCompletionIndexTest, WeightsFallWithAgeAtStrictBounds)
{
    // Each bound belongs to the older group: 3.99 days weigh 100, and 4 already 70. A date in the
    // future counts as fresh. NaN compares false with every bound and so must end at the least
    // weight.
    struct Row {
        double days;
        double weight;
    } rows[] = {
        { -2, 100 }, { 0, 100 }, { 3.99, 100 }, { 4, 70 }, { 13.99, 70 }, { 14, 50 }, { 30.99, 50 }, { 31, 30 },
        { 89.99, 30 }, { 90, 10 }, { 5000, 10 }, { std::numeric_limits<double>::quiet_NaN(), 10 },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.days);
        EXPECT_EQ(InlineCompletionIndex::weightForAge(row.days), row.weight);
    }
    // Ages come from the page dates: exactly four days weighs 70.
    InlineCompletionIndex index({ page("https://a.example/", 4), page("https://b.example/", -1) }, now);
    // The page from tomorrow weighs 100 against 70, so it leads the list even though it was handed
    // in second.
    EXPECT_EQ(index.sites()[0].key, "b.example");
    EXPECT_EQ(index.sites()[1].score, 70);
    // A date far in the past weighs the least and breaks nothing.
    InlineCompletionIndex ancient({ { url("https://old.example/"), "", Date::min() } }, now);
    EXPECT_EQ(ancient.sites()[0].score, 10);
}

TEST(InlineCompletionIndexTest, AtEqualDatesTheLaterPageSetsTheAddress)
{
    // Both pages weigh the same and have the same date, so only their order in the input is left
    // to decide. The order in which pages are handed in is therefore part of the result.
    InlineCompletionIndex index({ page("https://site.example/first", 1), page("http://site.example/second", 1) }, now);
    ASSERT_EQ(index.sites().size(), 1u);
    EXPECT_EQ(index.sites()[0].openedURL(), url("http://site.example/")) << "the front page of the later page's scheme";
    // The two addresses differ only in their fragment, which is not part of the key. They form one
    // page candidate, and the later address is opened with its fragment.
    InlineCompletionIndex pages({ page("https://site.example/p#one", 1), page("https://site.example/p#two", 1) }, now);
    EXPECT_EQ(pages.completion("site.example/p")->url, url("https://site.example/p#two"));
}

// Decoded paths and queries are shown and written into the field; the text
// written must open the page it names. Escapes of characters that cannot be
// seen, that reorder the text or that would change the address stay
// encoded, and bytes that are not UTF-8 leave the whole part encoded.
TEST(InlineCompletionIndexTest, OfferedTextOpensTheAddressItNames)
{
    // Path and query are judged apart. In "%FF%C3%A9" the first byte is not UTF-8, so the valid
    // "é" after it stays encoded too, whereas in "q=%C3%A9t%C3%A9&n=%0A" the letters are decoded
    // and only the line feed stays. Decoding "%2F", "%3F", "%23" or "%25" would change how the
    // address is split or read.
    struct Row {
        const char* address;
        const char* page;
    } rows[] = {
        { "https://example.com/caf%C3%A9", "example.com/café" },
        { "https://example.com/%E2%80%AEexe.txt", "example.com/%E2%80%AEexe.txt" }, // right-to-left override
        { "https://example.com/a%E2%80%8Bb", "example.com/a%E2%80%8Bb" },          // zero-width space
        { "https://example.com/a%E2%80%A8b%C2%85c", "example.com/a%E2%80%A8b%C2%85c" }, // line separator, NEL
        { "https://example.com/a%C2%A0b", "example.com/a%C2%A0b" },               // no-break space
        { "https://example.com/%FF%C3%A9", "example.com/%FF%C3%A9" },             // not UTF-8
        { "https://example.com/a%20b%2Fc%3Fd%23e%25", "example.com/a%20b%2Fc%3Fd%23e%25" },
        { "https://example.com/s?q=%C3%A9t%C3%A9&n=%0A", "example.com/s?q=été&n=%0A" },
        { "https://example.com/s?q=%E9t%E9", "example.com/s?q=%E9t%E9" }, // Latin-1 bytes
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.address);
        auto parts = InlineCompletionIndex::Parts::make(url(row.address));
        ASSERT_TRUE(parts);
        EXPECT_EQ(parts->page, row.page);
        InlineCompletionIndex index({ page(row.address) }, now);
        auto completion = index.completion("example.com/");
        ASSERT_TRUE(completion);
        // The round trip that matters: the text in the field has no scheme, and reading it as an
        // address must give back the exact URL the page came from, escapes included.
        EXPECT_EQ(navigableURL(completion->fieldText().text, SearchEngine::google), url(row.address));
    }
}

TEST(InlineCompletionIndexTest, PartsNeedAWebAddressWithAHost)
{
    for (const char* address : { "ftp://example.com/", "file:///etc/passwd", "https://www./", "about:blank" }) {
        SCOPED_TRACE(address);
        // An address that `Url::parse` itself turns down never reaches `Parts::make`, so it is
        // passed over here.
        if (auto parsed = Url::parse(address)) {
            EXPECT_FALSE(InlineCompletionIndex::Parts::make(*parsed));
        }
    }
    auto parts = InlineCompletionIndex::Parts::make(url("https://WWW.www.Example.com:8080?"));
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->site, "www.example.com:8080");
    EXPECT_EQ(parts->page, "www.example.com:8080?");
    EXPECT_FALSE(parts->isRoot) << "an empty query is a query";
}

TEST(InlineCompletionIndexTest, APrefixNeverEndsInsideACharacter)
{
    // "cafe" followed by a combining accent: typing "cafe" is not its prefix.
    InlineCompletionIndex index({ page("https://x.example/cafe%CC%81s"), page("https://x.example/cafeteria", 40) }, now);
    // The accented page is newer and would rank first, but offering it would put the accent in the
    // suffix and split it from its "e". The older "cafeteria" is offered instead.
    EXPECT_EQ(suffixOf(index, "x.example/cafe"), "teria");
    EXPECT_EQ(suffixOf(index, "x.example/cafe\xCC\x81"), "s");
}

namespace {

// The pages of each source as a test changes them; each page's place in
// memory tells the kept index it is the same page.
struct Sources {
    using Source = InlineCompletionIndex::Kept::Source;
    // Shared pointers keep each page at one place in memory while its list grows, shrinks or is
    // reordered. Pages held by value would move, and the kept index would take them for other
    // pages.
    std::vector<std::shared_ptr<InlineCompletionIndex::Page>> lists[3];
    // The moment that both indexes are reckoned from; a change may move it to let pages age
    // without touching them.
    Date at = now;

    auto& operator[](Source source) { return lists[static_cast<int>(source)]; }
    void add(Source source, const char* address, double age, const char* title = "", std::size_t position = SIZE_MAX)
    {
        auto& list = (*this)[source];
        auto made = std::make_shared<InlineCompletionIndex::Page>(page(address, age, title));
        // A position past the end is clamped to the end, so the default appends and 0 puts the
        // page first. Position matters, since it settles ties between equal dates.
        list.insert(list.begin() + std::min(position, list.size()), std::move(made));
    }
    // Gives the page itself, so that a change can alter its title, address or date in place and
    // leave its identity as it was.
    InlineCompletionIndex::Page& find(Source source, const char* address)
    {
        for (auto& kept : (*this)[source]) {
            if (kept->url.string() == address)
                return *kept;
        }
        ADD_FAILURE() << "no page " << address;
        return *(*this)[source].front();
    }
    void remove(Source source, const char* address)
    {
        // Takes out every page of that source with this address; pages with the same address in
        // other sources stay.
        std::erase_if((*this)[source], [&](auto& kept) { return kept->url.string() == address; });
    }

    void handIn(InlineCompletionIndex::Kept& kept) const
    {
        // Hands in the whole list of each source, changed or not, as the kept index has to find
        // the differences by itself. In the inner loop `kept` is a page, and after it the index
        // again.
        for (int source = 0; source < 3; ++source) {
            std::vector<InlineCompletionIndex::Kept::Input> inputs;
            // The page's own address in memory serves as its identity. Source number 1 passes no
            // `Url`, only the text, so the index is also tried where it has to manage with the
            // text alone.
            for (auto& kept : lists[source])
                inputs.push_back({ reinterpret_cast<std::uintptr_t>(kept.get()), kept->url.string(), kept->title, kept->date,
                    source == 1 ? nullptr : &kept->url });
            kept.setSource(Source(source), inputs, at);
        }
    }
    InlineCompletionIndex rebuilt() const
    {
        // Joins the sources in the order in which `handIn` numbers them. Another order could
        // settle ties differently and make the comparison fail for no fault of the kept index.
        std::vector<InlineCompletionIndex::Page> pages;
        for (auto& list : lists) {
            for (auto& kept : list)
                pages.push_back(*kept);
        }
        return InlineCompletionIndex(pages, at);
    }
};

// Turns candidates into lines of text, so that a failed comparison shows readable values. Dates
// are written as raw ticks, which lets even the smallest difference show.
std::vector<std::string> described(const std::vector<InlineCompletionIndex::Candidate>& candidates)
{
    std::vector<std::string> lines;
    for (auto& candidate : candidates) {
        lines.push_back(std::string(candidate.key) + " | " + std::string(candidate.address) + " | "
            + std::string(candidate.urlString) + (candidate.urlIsDeeperPage ? " (deeper)" : "") + " | "
            + std::string(candidate.title.value_or("<none>")) + " | " + std::to_string(candidate.score) + " | "
            + std::to_string(candidate.lastUsed.time_since_epoch().count()));
    }
    return lines;
}

// Every key, every prefix of it and a few texts beside them, answered by both.
void expectSameAnswers(const InlineCompletionIndex& kept, const InlineCompletionIndex& rebuilt)
{
    EXPECT_EQ(described(kept.sites()), described(rebuilt.sites()));
    EXPECT_EQ(described(kept.pages()), described(rebuilt.pages()));
    // Equal scores are not enough: both must also agree on how long those scores stay valid.
    EXPECT_EQ(kept.scoresHoldUntil(), rebuilt.scoresHoldUntil());
    std::vector<std::string> typed { "a", "www.", "https://b", "zz", "a.example/X" };
    // Candidates of both indexes supply texts to try; a key that only one of them holds would
    // otherwise go unasked.
    for (auto& candidates : { rebuilt.sites(), rebuilt.pages(), kept.sites(), kept.pages() }) {
        for (auto& candidate : candidates) {
            for (std::size_t length = 1; length <= candidate.key.size(); ++length)
                typed.emplace_back(candidate.key.substr(0, length));
        }
    }
    for (auto& text : typed) {
        SCOPED_TRACE(text);
        EXPECT_EQ(kept.completion(text), rebuilt.completion(text));
    }
}

} // namespace

TEST(InlineCompletionIndexTest, AKeptIndexAnswersAsOneBuiltAfreshAfterEachChange)
{
    using Source = InlineCompletionIndex::Kept::Source;
    constexpr Source visits = Source::visits, bookmarks = Source::bookmarks, tabs = Source::tabs;
    // Each row starts from the same pages and makes its changes; the kept
    // index takes them in one hand-in after another.
    struct Row {
        // The changes of a row build on one another, and answers are compared after each, so a
        // wrong state halfway is caught even if a later change would hide it.
        const char* name;
        std::vector<std::function<void(Sources&)>> changes;
    } rows[] = {
        { "a visit to a new site, then to a deeper page of a known one",
            { [](Sources& s) { s.add(visits, "https://new.example/", 0, "New", 0); },
                [](Sources& s) { s.add(visits, "https://b.example/deep/er", 0, "", 0); } } },
        { "the oldest visit falls out, taking its only site with it",
            { [](Sources& s) { s.remove(visits, "https://old.example/page"); } } },
        { "a bookmark removed, then added again later in the list",
            { [](Sources& s) { s.remove(bookmarks, "https://a.example/"); },
                [](Sources& s) { s.add(bookmarks, "https://a.example/", 20, "Again"); } } },
        { "a tab retitled, then blank, then sent elsewhere",
            { [](Sources& s) { s.find(tabs, "https://a.example/").title = "Renamed"; },
                [](Sources& s) { s.find(tabs, "https://a.example/").title = "  "; },
                [](Sources& s) { s.find(tabs, "https://a.example/").url = url("https://c.example/x?q=1"); } } },
        { "tied pages of one key at one date, then the tabs swap places, then tied sites",
            { [](Sources& s) {
                 // "X" and "x" give one key at one date, so the later page in the list sets the
                 // capitals. They are put at the two ends, so swapping front and back makes the
                 // other one win.
                 s.add(tabs, "https://t.example/X", 2, "Upper", 0);
                 s.add(tabs, "https://t.example/x", 2, "Lower");
             },
                [](Sources& s) { std::swap(s[tabs].front(), s[tabs].back()); },
                [](Sources& s) {
                    // These two sites tie on score, date and length, which leaves the key:
                    // "zy.example" ranks before "zz.example".
                    s.add(visits, "https://zz.example/", 0.25);
                    s.add(visits, "https://zy.example/", 0.25, "", 0);
                } } },
        { "the first page to name a key goes, and the next shows its capitals",
            { [](Sources& s) { s.remove(visits, "https://b.example/page"); } } },
        { "time passes over the weights' bounds",
            { [](Sources& s) { s.at = now + 24h * 3 + 12h; }, [](Sources& s) { s.at = now + 24h * 40; },
                [](Sources& s) { s.at = now + 24h * 400; } } },
        { "a page's date moves, and results pages and addresses without keys come and go",
            { [](Sources& s) { s.find(bookmarks, "https://b.example/page/two").date = daysAgo(100); },
                [](Sources& s) { s.add(visits, "https://www.google.com/search?q=a", 0, "", 0); },
                [](Sources& s) { s.add(visits, "about:blank", 0, "", 0); },
                [](Sources& s) { s.remove(visits, "https://www.google.com/search?q=a"); } } },
        { "the same page handed in twice, then once",
            { [](Sources& s) { s[tabs].push_back(s[tabs][0]); }, [](Sources& s) { s[tabs][0]->title = "Both"; },
                [](Sources& s) { s[tabs].pop_back(); } } },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        Sources sources;
        // The starting pages overlap on purpose. "a.example" appears in all three sources, three
        // times with the same date, and "b.example/page" also comes in capitals. "old.example" has
        // a single page, so removing it must remove the site. The page at half a day becomes
        // exactly four days old when three and a half days pass, which lands on a weight bound.
        sources.add(visits, "https://b.example/page", 0.5, "B page");
        sources.add(visits, "https://a.example/docs", 1, "Docs");
        sources.add(visits, "https://www.a.example/", 2, "A");
        sources.add(visits, "https://old.example/page", 35, "Old");
        sources.add(bookmarks, "https://a.example/", 1, "Saved A");
        sources.add(bookmarks, "https://B.example/PAGE", 3, "");
        sources.add(bookmarks, "https://b.example/page/two", 13, "Two");
        sources.add(tabs, "https://a.example/", 1, "Tab A");
        sources.add(tabs, "https://b.example/page", 1, "B.example/page");
        InlineCompletionIndex::Kept kept;
        // The first hand-in fills an empty index, so building up from nothing is checked before
        // any change.
        sources.handIn(kept);
        expectSameAnswers(kept.index(), sources.rebuilt());
        for (std::size_t step = 0; step < row.changes.size(); ++step) {
            SCOPED_TRACE("after change " + std::to_string(step + 1));
            // An index handed out before a change answers as it did.
            InlineCompletionIndex before = kept.index();
            // Must be built before the change runs, because `rebuilt` reads the pages as they are
            // at that moment.
            auto beforeRebuilt = sources.rebuilt();
            row.changes[step](sources);
            sources.handIn(kept);
            expectSameAnswers(kept.index(), sources.rebuilt());
            // The change may have altered or freed pages that the earlier copy was made from.
            // Equal answers here show that the copy does not follow those pages or the kept
            // index's later state.
            expectSameAnswers(before, beforeRebuilt);
        }
    }
}
