#include "commandbar/InlineCompletionIndex.h"
#include "store/Bookmark.h"
#include "store/HistoryEntry.h"
#include "store/Tab.h"
#include "store/TypedText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tavro;
using namespace std::chrono_literals;

namespace {

const Date now = Date(std::chrono::seconds(1'800'000'000));

Url url(const char* text)
{
    auto parsed = Url::parse(text);
    EXPECT_TRUE(parsed) << text;
    return parsed ? *parsed : *Url::parse("https://invalid.example/");
}

Date daysAgo(double days)
{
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
    EXPECT_EQ(suffixOf(scored, "ab"), "xyz");
    EXPECT_EQ(scored.sites()[0].score, 170);

    // Equal scores: the later use wins, then the shorter key, then the key.
    InlineCompletionIndex dated({ page("https://abcd/", 1), page("https://abxyz/", 0.5) }, now);
    EXPECT_EQ(suffixOf(dated, "ab"), "xyz");
    InlineCompletionIndex tied({ page("https://abzz/"), page("https://abcde/"), page("https://abyy/") }, now);
    EXPECT_EQ(suffixOf(tied, "ab"), "yy");
    std::vector<std::string> keys;
    for (auto& site : tied.sites())
        keys.emplace_back(site.key);
    EXPECT_EQ(keys, (std::vector<std::string> { "abyy", "abzz", "abcde" }));
}

TEST(InlineCompletionIndexTest, AnExactSiteBeatsBetterLongerSites)
{
    InlineCompletionIndex index({ page("https://abc/", 100), page("https://abcde/"), page("https://abcde/x") }, now);
    auto completion = index.completion("abc");
    ASSERT_TRUE(completion);
    EXPECT_EQ(completion->suffix, "");
    EXPECT_EQ(completion->url, url("https://abc/"));
    EXPECT_EQ(completion->fieldText(), (CompletingFieldText { "abc", std::nullopt }));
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
    EXPECT_EQ(rooted.completion("si")->url, url("http://site.example:8443"));
}

TEST(InlineCompletionIndexTest, TextWithASlashOffersOnlyPages)
{
    InlineCompletionIndex index({ page("https://example.com/Docs/Guide?Topic=A", 0, "Guide"),
        page("https://example.com/"), page("https://example.com/about", 30) }, now);
    EXPECT_EQ(suffixOf(index, "example.com/d"), "ocs/Guide?Topic=A") << "the page keeps its capitals";
    EXPECT_EQ(suffixOf(index, "EXAMPLE.COM/A"), "bout");
    EXPECT_EQ(suffixOf(index, "example.com/x"), "<none>");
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
    EXPECT_EQ(titled.completion("e.example/")->title, "New");
}

TEST(InlineCompletionIndexTest, StoredModelsBecomePagesButNotPrivateOrEmptyTabs)
{
    auto tab = [](const char* address, const char* title, bool isPrivate) {
        std::optional<Url> tabURL = address ? std::optional(url(address)) : std::nullopt;
        return std::make_shared<Tab>(Uuid::random(), tabURL, title, std::nullopt, now, now, false, isPrivate);
    };
    InlineCompletionIndex index({ std::make_shared<HistoryEntry>(url("https://visited.example/"), "Visited", now) },
        { std::make_shared<Bookmark>(url("https://kept.example/"), "Kept", now - 100 * 24h) },
        { tab("https://fresh.example/", "New Tab", false), tab("https://secret.example/", "Secret", true),
            tab(nullptr, "Nothing", false) },
        now);
    EXPECT_EQ(index.completion("vis")->title, "Visited");
    EXPECT_EQ(index.completion("kep")->title, "Kept");
    EXPECT_EQ(index.sites().back().score, 10) << "a bookmark counts from its making";
    ASSERT_TRUE(index.completion("fre"));
    EXPECT_EQ(index.completion("fre")->title, std::nullopt);
    EXPECT_FALSE(index.completion("sec"));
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
    EXPECT_EQ(index.sites()[0].score, 100);
}

TEST(InlineCompletionIndexTest, WeightsFallWithAgeAtStrictBounds)
{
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
    EXPECT_EQ(index.sites()[0].key, "b.example");
    EXPECT_EQ(index.sites()[1].score, 70);
    // A date far in the past weighs the least and breaks nothing.
    InlineCompletionIndex ancient({ { url("https://old.example/"), "", Date::min() } }, now);
    EXPECT_EQ(ancient.sites()[0].score, 10);
}

TEST(InlineCompletionIndexTest, AtEqualDatesTheLaterPageSetsTheAddress)
{
    InlineCompletionIndex index({ page("https://site.example/first", 1), page("http://site.example/second", 1) }, now);
    ASSERT_EQ(index.sites().size(), 1u);
    EXPECT_EQ(index.sites()[0].openedURL(), url("http://site.example/")) << "the front page of the later page's scheme";
    InlineCompletionIndex pages({ page("https://site.example/p#one", 1), page("https://site.example/p#two", 1) }, now);
    EXPECT_EQ(pages.completion("site.example/p")->url, url("https://site.example/p#two"));
}

// Decoded paths and queries are shown and written into the field; the text
// written must open the page it names. Escapes of characters that cannot be
// seen, that reorder the text or that would change the address stay
// encoded, and bytes that are not UTF-8 leave the whole part encoded.
TEST(InlineCompletionIndexTest, OfferedTextOpensTheAddressItNames)
{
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
        EXPECT_EQ(navigableURL(completion->fieldText().text, SearchEngine::google), url(row.address));
    }
}

TEST(InlineCompletionIndexTest, PartsNeedAWebAddressWithAHost)
{
    for (const char* address : { "ftp://example.com/", "file:///etc/passwd", "https://www./", "about:blank" }) {
        SCOPED_TRACE(address);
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
    EXPECT_EQ(suffixOf(index, "x.example/cafe"), "teria");
    EXPECT_EQ(suffixOf(index, "x.example/cafe\xCC\x81"), "s");
}
