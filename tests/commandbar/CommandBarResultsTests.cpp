/*
 * Checks which rows the bar builds from a store and a typed text, and in what order: the top hit,
 * the default row for the text itself, then tabs, bookmarks and history. The tests lay out dated
 * pages, open a model, edit it and compare the row ids, whose beginnings tell the source. The
 * sources are trimmed against one another: a page offered higher up can be dropped further down,
 * and the rows share one limit. The dates matter because a source's newest matches come first.
 */
#include "CommandBarFixture.h"

using namespace tavro;
using namespace tavro::testing;
using namespace std::chrono_literals;

namespace {

class CommandBarResultsTest : public CommandBarFixture { };

} // namespace

TEST_F(CommandBarResultsTest, AnEmptyNewTabBarListsTheRecentTabsOfItsSpace)
{
    std::vector<std::shared_ptr<SidebarEntry>> loose;
    // Tab i was last used i minutes ago. With tab 1 as the current one, tabs 0 and 2 to 6 fill the
    // six rows, and tab 7 falls to the limit.
    for (int i = 0; i < 8; ++i)
        loose.push_back(tab(("https://t" + std::to_string(i) + ".example/").c_str(), "T", ago(std::chrono::minutes(i))));
    auto current = loose[1];
    // Both were used at the clock's own time, so it is not their age that keeps them out, but
    // being pinned and being in another space.
    tab("https://pinned.example/", "Pinned", clock, space, true);
    tab("https://elsewhere.example/", "Elsewhere", clock, otherSpace);

    for (const char* blank : { "", "  \n" }) {
        SCOPED_TRACE(blank);
        auto model = open(CommandBarMode::newTab, blank, current->id());
        EXPECT_EQ(ids(*model), (std::vector<std::string> { tabID(loose[0]), tabID(loose[2]), tabID(loose[3]),
                                   tabID(loose[4]), tabID(loose[5]), tabID(loose[6]) }));
        EXPECT_EQ(model->highlightedIndex.get(), 0);
        EXPECT_EQ(model->handleKey(CommandBarFieldKey::return_), CommandBarModel::Outcome::commit(model->results.get()[0]));
    }
    EXPECT_EQ(open(CommandBarMode::editCurrent, " ")->results.get().size(), 0u);
}

TEST_F(CommandBarResultsTest, RowsAreLabelledByTheirShape)
{
    visit("https://www.example.com/", "Example Domain", ago(1h));
    // With empty titles the rows fall back on the address: the tab shows its host, the bookmark
    // and the visit the whole display address.
    auto entry = tab("https://example.org/tab", "", ago(2h));
    bookmark("https://Example.net/saved", "", ago(3h));
    visit("https://example.info/seen?x=1#frag", "", ago(4h));
    auto model = open();
    type(*model, "example");

    const auto& rows = model->results.get();
    ASSERT_EQ(rows.size(), 5u) << "the top hit's exact address is not repeated by its visit";
    EXPECT_EQ(rows[0], (CommandBarResult { "top-hit", CommandBarResult::Kind::go(url("https://www.example.com/")),
                           "Example Domain", "example.com", "Open", url("https://www.example.com/"), std::nullopt }));
    EXPECT_EQ(rows[1], (CommandBarResult { "default", CommandBarResult::Kind::search(url("https://www.google.com/search?q=example")),
                           "example", "", "Search Google", std::nullopt, "magnifyingglass" }));
    EXPECT_EQ(rows[2], (CommandBarResult { tabID(entry), CommandBarResult::Kind::switchToTab(entry->id()),
                           "example.org", "example.org/tab", "Switch to Tab", url("https://example.org/tab"), std::nullopt }));
    EXPECT_EQ(rows[3], (CommandBarResult { "bookmark:https://Example.net/saved", CommandBarResult::Kind::bookmark(url("https://Example.net/saved")),
                           "Example.net/saved", "Example.net/saved", "Bookmark", url("https://Example.net/saved"), "star" }));
    // The fragment is left out of what is shown but stays in the id and in the address to open.
    EXPECT_EQ(rows[4], (CommandBarResult { "history:https://example.info/seen?x=1#frag", CommandBarResult::Kind::history(url("https://example.info/seen?x=1#frag")),
                           "example.info/seen?x=1", "example.info/seen?x=1", "", url("https://example.info/seen?x=1#frag"), std::nullopt }));
}

TEST_F(CommandBarResultsTest, TypingAnAddressGivesAnOpenRow)
{
    auto model = open();
    model->edit("news.example/today ", false);
    ASSERT_EQ(model->results.get().size(), 1u);
    EXPECT_EQ(model->results.get()[0], (CommandBarResult { "default", CommandBarResult::Kind::go(url("https://news.example/today")),
                                           "news.example/today", "", "Open", url("https://news.example/today"), std::nullopt }));
}

TEST_F(CommandBarResultsTest, FilePathsAndTextsThatOpenNothingGiveNoRows)
{
    // The titles hold the very paths typed below, so a list made by matching would not be empty: a
    // path stops the lookup altogether.
    tab("https://x.example/", "~/x /x", clock);
    bookmark("https://y.example/", "~/x /x", clock);
    auto model = open();
    for (const char* text : { "~/x", "/x", " /x" }) {
        SCOPED_TRACE(text);
        model->edit(text, true);
        EXPECT_EQ(model->results.get().size(), 0u);
    }
    // A scheme not for the web gives no default row, but matches still show.
    auto notes = tab("https://z.example/", "javascript:x notes", clock);
    model->edit("javascript:x", false);
    EXPECT_EQ(ids(*model), (std::vector<std::string> { tabID(notes) }));
}

TEST_F(CommandBarResultsTest, AtMostThreeTabsTwoBookmarksAndSixRows)
{
    auto current = tab("https://soup.example/current", "Soup here", clock);
    auto pinned = tab("https://soup.example/pinned", "Soup pinned", ago(1min), space, true);
    auto away = tab("https://soup.example/away", "Soup away", ago(2min), otherSpace);
    auto old = tab("https://soup.example/old", "Soup old", ago(4min));
    auto older = tab("https://soup.example/older", "Soup older", ago(5min));
    auto model = open(CommandBarMode::newTab, "", current->id());
    // Five tabs match. The current one is skipped and the limit of three takes the others by last
    // use, so the one used 5 minutes ago is left out.
    model->edit("soup", false);
    EXPECT_EQ(ids(*model), (std::vector<std::string> { "default", tabID(pinned), tabID(away), tabID(old) }))
        << "the current tab is never offered; pinned tabs and other spaces are";

    for (int i = 0; i < 5; ++i)
        bookmark(("https://b" + std::to_string(i) + ".example/").c_str(), "Broth", ago(std::chrono::hours(i)));
    for (int i = 0; i < 5; ++i)
        visit(("https://v" + std::to_string(i) + ".example/").c_str(), "Broth", ago(std::chrono::hours(i)));
    auto broth = open();
    // Ten pages match. The default row takes one place and the bookmarks their limit of two, which
    // leaves three of the six for history.
    broth->edit("broth", false);
    EXPECT_EQ(ids(*broth), (std::vector<std::string> { "default", "bookmark:https://b0.example/",
                               "bookmark:https://b1.example/", "history:https://v0.example/",
                               "history:https://v1.example/", "history:https://v2.example/" }));
}

TEST_F(CommandBarResultsTest, MatchingIgnoresCaseAndDiacritics)
{
    bookmark("https://cafe.example/", "Café Flore", clock);
    bookmark("https://road.example/", "Große Straße", clock - 1s);
    visit("https://menu.example/CAFE", "Menu", clock);
    auto model = open();
    model->edit("  CAFE ", false);
    EXPECT_EQ(ids(*model), (std::vector<std::string> { "default", "bookmark:https://cafe.example/", "history:https://menu.example/CAFE" }));
    // The ß folds to ss, so STRASSE finds Straße. The address road.example holds nothing like it,
    // so the title makes the match.
    model->edit("STRASSE", false);
    EXPECT_EQ(ids(*model), (std::vector<std::string> { "default", "bookmark:https://road.example/" }));
}

TEST_F(CommandBarResultsTest, RowsThatRepeatAnOfferedPageAreLeftOut)
{
    tab("https://tabbed.example/page#top", "zz tab", ago(1h));
    bookmark("https://TABBED.example/page", "zz tabbed bookmark", ago(1h)); // the tab row's page
    bookmark("https://typed.example", "typed.example home", ago(2h));     // the default Open row's page
    bookmark("https://saved.example/a", "zz saved", ago(3h));
    visit("https://saved.example/a#b", "zz saved visit", clock);          // the bookmark row's page
    visit("https://tabbed.example/page#top", "zz visit", clock);          // open in a tab
    visit("https://tabbed.example/page", "zz other fragment", ago(1min)); // differs from the tab by its fragment
    visit("https://again.example/", "zz again", ago(2min));
    visit("https://again.example/", "zz again, older", ago(3min));

    auto model = open();
    model->edit("typed.example", false);
    EXPECT_EQ(ids(*model), (std::vector<std::string> { "default" }));

    // A bookmark repeats a tab even if the fragment and the host's case differ, and a visit
    // repeats a bookmark if just the fragment differs. A visit repeats a tab at the exact address,
    // fragment included, so /page stays beside /page#top.
    model->edit("zz", false);
    const auto& rows = model->results.get();
    std::vector<std::string> expected { "default", "tab:", "bookmark:https://saved.example/a",
        "history:https://tabbed.example/page", "history:https://again.example/" };
    ASSERT_EQ(rows.size(), expected.size());
    // The tab row's id ends in its entry's id, which the expected list does not spell out, so the
    // ids are compared by their beginnings.
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_TRUE(rows[i].id.starts_with(expected[i])) << rows[i].id;
    EXPECT_EQ(rows[4].title, "zz again") << "the newest visit of an address";
}

TEST_F(CommandBarResultsTest, TheTopHitHidesRowsForItsOwnPage)
{
    visit("https://soup.example/", "Soup", ago(1h));
    // The bookmark has no final slash, yet counts as the page the top hit opens, so its row is
    // hidden along with the visit's.
    bookmark("https://soup.example", "Soup bookmark", ago(2h));
    auto model = open();
    type(*model, "sou");
    EXPECT_EQ(ids(*model), (std::vector<std::string> { "top-hit", "default" }));

    // The whole completion typed: the top hit already opens it, no Open row.
    type(*model, "p.example");
    EXPECT_EQ(model->completion.get()->suffix, "");
    EXPECT_EQ(ids(*model), (std::vector<std::string> { "top-hit" }));

    // A default search row stays, even beside a completed name.
    visit("http://intranet/", "", ago(1h));
    auto intranet = open();
    // A single word makes a search, not an address, so this default row does something the top hit
    // does not, and is kept.
    type(*intranet, "intranet");
    EXPECT_EQ(ids(*intranet), (std::vector<std::string> { "top-hit", "default" }));
    EXPECT_TRUE(intranet->results.get()[1].kind.is(CommandBarResult::Kind::Case::search));
}

TEST_F(CommandBarResultsTest, TabsOpenedOrClosedMeanwhileShowAtTheNextEdit)
{
    auto model = open();
    model->edit("later", false);
    auto later = tab("https://later.example/", "Later", clock);
    EXPECT_EQ(ids(*model), (std::vector<std::string> { "default" }));
    model->edit("later ", false);
    EXPECT_EQ(ids(*model), (std::vector<std::string> { "default", tabID(later) }));
    store->closeEntry(later, false);
    model->edit("later", false);
    EXPECT_EQ(ids(*model), (std::vector<std::string> { "default" }));
}

TEST_F(CommandBarResultsTest, DisplayAddressShowsWhatAPersonReads)
{
    struct Row {
        const char* address;
        const char* shown;
    } rows[] = {
        { "https://WwW.Example.com/", "Example.com" },
        { "https://www.example.com", "example.com" },
        { "http://user:pw@example.com:8080/a/b#frag", "example.com:8080/a/b" },
        { "https://example.com/search?q=caf%C3%A9", "example.com/search?q=café" },
        { "https://example.com/?", "example.com?" },
        { "https://example.com/%E2%80%AEfdp.exe", "example.com/%E2%80%AEfdp.exe" },
        { "https://example.com/%FF?a=%E9", "example.com/%FF?a=%E9" },
        { "mailto:someone@example.com", "mailto:someone@example.com" },
        { "https://wwwx.example/", "wwwx.example" },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.address);
        EXPECT_EQ(CommandBarModel::displayAddress(url(row.address)), row.shown);
    }
}
