// The command bar's kept sources: read once, read again only in the part the
// store's changes touched, and never offering what the store no longer holds.
#include "commandbar/CommandBarSources.h"
#include "CommandBarFixture.h"

#include <glib.h>
#include <gtest/gtest.h>

using namespace tavro;
using namespace tavro::testing;
using namespace std::chrono_literals;

namespace {

class CommandBarSourcesTest : public CommandBarFixture {
protected:
    std::shared_ptr<CommandBarSources> sources = CommandBarSources::of(store);

    std::optional<std::string> completed(std::string_view typed)
    {
        auto found = sources->completions().completion(typed);
        return found ? std::optional(found->address) : std::nullopt;
    }
};

} // namespace

TEST_F(CommandBarSourcesTest, EachChangeRereadsOnlyItsPartAndAnOpeningAfterNoneReadsNothing)
{
    visit("https://alpha.example/notes", "Alpha notes", ago(1h));
    bookmark("https://beta.example/", "Beta", ago(2h));
    EXPECT_EQ(CommandBarSources::of(store), sources);

    auto visits = sources->visits();
    auto bookmarks = sources->bookmarks();
    ASSERT_EQ(visits->items.size(), 1u);
    ASSERT_EQ(bookmarks->items.size(), 1u);
    EXPECT_FALSE(sources->isStale());
    // Nothing changed: the very same reads.
    EXPECT_EQ(sources->visits(), visits);
    EXPECT_EQ(sources->bookmarks(), bookmarks);

    visit("https://gamma.example/", "Gamma", ago(10min));
    EXPECT_TRUE(sources->isStale());
    EXPECT_NE(sources->visits(), visits);
    EXPECT_EQ(sources->visits()->items.size(), 2u);
    EXPECT_EQ(sources->bookmarks(), bookmarks);
    EXPECT_EQ(completed("gam"), "gamma.example");

    visits = sources->visits();
    store->toggleBookmark(url("https://delta.example/"), "Delta");
    EXPECT_EQ(sources->visits(), visits);
    EXPECT_EQ(sources->bookmarks()->items.size(), 2u);
    EXPECT_EQ(completed("del"), "delta.example");

    // A tab touches only the index.
    auto bookmarksNow = sources->bookmarks();
    tab("https://epsilon.example/", "Epsilon", ago(1min));
    EXPECT_EQ(completed("eps"), "epsilon.example");
    EXPECT_EQ(sources->visits(), visits);
    EXPECT_EQ(sources->bookmarks(), bookmarksNow);
}

TEST_F(CommandBarSourcesTest, ChangedTitlesAndRemovedModelsAreNotOfferedFromAnOldRead)
{
    auto saved = std::make_shared<Bookmark>(url("https://zeta.example/"), "Zeta", ago(1h));
    store->modelContext()->insert(saved);
    visit("https://eta.example/page", "Old title", ago(1h));
    ASSERT_EQ(completed("zet"), "zeta.example");
    auto entries = store->latestVisits(10);
    ASSERT_EQ(entries.size(), 1u);

    entries.front()->setTitle("New title");
    ASSERT_EQ(sources->visits()->items.size(), 1u);
    EXPECT_EQ(sources->visits()->items.front().title, "New title");

    store->removeBookmark(saved);
    EXPECT_TRUE(sources->bookmarks()->items.empty());
    EXPECT_EQ(completed("zet"), std::nullopt);
}

TEST_F(CommandBarSourcesTest, AKeptIndexIsBuiltAgainOnceAPageGrowsOldEnoughToWeighLess)
{
    // One visit three and a half days old (weight 100) leads two older ones
    // (50 + 30) until it turns four days old and weighs 70.
    visit("https://sample-a.example/", "A", ago(84h));
    visit("https://sample-b.example/", "B", ago(480h));
    visit("https://sample-b.example/", "B", ago(960h));
    EXPECT_EQ(completed("sample-"), "sample-a.example");
    EXPECT_EQ(sources->completions().scoresHoldUntil(), clock + 12h);

    clock += 12h;
    EXPECT_TRUE(sources->isStale());
    EXPECT_EQ(completed("sample-"), "sample-b.example");
}

TEST_F(CommandBarSourcesTest, AnOpeningOnNoTextLeavesTheReadUntilTheRowsNeedItOrTheLoopIsIdle)
{
    visit("https://alpha.example/notes", "Alpha notes", ago(1h));
    ASSERT_TRUE(sources->isStale());

    auto bar = open();
    EXPECT_TRUE(sources->isStale());
    type(*bar, "alp");
    EXPECT_FALSE(sources->isStale());
    ASSERT_TRUE(bar->completion.get());
    EXPECT_EQ(bar->completion.get()->address, "alpha.example");

    visit("https://beta.example/", "Beta", ago(1min));
    auto second = open();
    EXPECT_TRUE(sources->isStale());
    while (g_main_context_iteration(nullptr, false)) { }
    EXPECT_FALSE(sources->isStale());
}
