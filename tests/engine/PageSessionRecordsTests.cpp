/*
 * Checks the small value records a page session keeps, directly and without a web view, display or
 * server. The first test settles which fields equality sees and which it ignores. The second
 * settles the values each record starts with, how a menu download is read from text, and how new
 * input changes a PageActivity.
 */
#include "engine/DialogLimit.h"
#include "engine/DownloadAsker.h"
#include "engine/FraudWarning.h"
#include "engine/MenuDownload.h"
#include "engine/MoveStanding.h"
#include "engine/NavigationAskers.h"
#include "engine/PageActivity.h"
#include "engine/PersonsLoad.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

namespace tavro {
namespace {

using namespace std::chrono_literals;

// Observers are told only when a record changes by these equalities, so
// they decide what the page pane redraws.
TEST(PageSessionRecords, EqualityComparesWhatMatters)
{
    const Url away = *Url::parse("https://away.example/");
    MoveStanding a { .url = away, .standing = Standing::persons, .isUnderWay = true };
    MoveStanding b = a;
    // These three fields now differ and the records still compare equal, so a change in them alone
    // doesn't count as a change. `withoutInput` below does.
    b.navigation = std::make_shared<Navigation>(1, Navigation::Origin::engine, std::nullopt);
    b.decidedAt = 3s;
    b.isThePersonsOwn = true;
    EXPECT_EQ(a, b);
    b.withoutInput = Standing::pages;
    EXPECT_NE(a, b);

    std::optional<DownloadAsker> none;
    // No asker at all differs from a frame asker whose host is unknown.
    EXPECT_NE(none, std::optional<DownloadAsker>(DownloadAsker::frame(std::nullopt)));
    EXPECT_EQ(DownloadAsker::frame(std::nullopt), DownloadAsker::frame(std::nullopt));
    EXPECT_NE(DownloadAsker::frame(std::string("a.example")), DownloadAsker::frame(std::string("b.example")));

    using Kind = PersonsLoadGuard::Kind;
    EXPECT_NE(Kind::address(away), Kind::address(*Url::parse("https://other.example/")));
    // The address is the same on both sides; the kind alone sets them apart.
    EXPECT_NE(Kind::address(away), Kind::historyItem(away));
    EXPECT_EQ(Kind::reload(), Kind::reload());

    // An Unfinished that holds nullopt still differs from having none.
    EXPECT_NE(NavigationAskers {}, (NavigationAskers { {}, {}, NavigationAskers::Unfinished { std::nullopt } }));
}

TEST(PageSessionRecords, AFreshSessionStartsFromTheseValues)
{
    PageActivity activity;
    EXPECT_EQ(activity.pageStanding, Standing::pages);
    EXPECT_FALSE(activity.lastInput || activity.inFlight || activity.committedAt || activity.inputSpent);

    PersonsLoad load;
    EXPECT_FALSE(load.isWatching());
    EXPECT_FALSE(load.isGuarding());
    EXPECT_EQ(load.stage, PersonsLoadStage::notIssued);
    EXPECT_EQ(load.startWatch.state, StartWatch::State::idle());
    EXPECT_EQ(load.mark, 0);

    EXPECT_EQ(DialogLimit {}, (DialogLimit { 0, false }));
    EXPECT_EQ(FraudWarning {}, (FraudWarning { false, true }));
    EXPECT_EQ(menuDownloadFromRawValue("image"), MenuDownload::image);
    // The match is case-sensitive, and unknown text gives nullopt.
    EXPECT_EQ(menuDownloadFromRawValue("Image"), std::nullopt);

    // Two inputs leave the input unspent, however it was spent before.
    activity.inputSpent = true;
    activity.spentAt = 1s;
    activity.noteInput(2s, false, std::string("frame.example"));
    activity.noteInput(3s, true, std::nullopt);
    EXPECT_FALSE(activity.inputSpent);
    EXPECT_FALSE(activity.spentAt);
    // Only the later input is kept: the one at 2s from frame.example is replaced whole, host
    // included.
    EXPECT_EQ(activity.lastInput, (PageActivity::Input { 3s, true, std::nullopt }));
}

} // namespace
} // namespace tavro
