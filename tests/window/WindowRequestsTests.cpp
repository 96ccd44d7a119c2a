// Links from outside, asking for a window and waiting for it, the reopen
// of the application, and the archive timers.
#include "WindowFixture.h"

using namespace tavro;
using namespace tavro::testing;
using namespace std::chrono_literals;

namespace {

class WindowRequestsTest : public WindowFixture {
protected:
    std::vector<Duration> requestTimes;

    void SetUp() override
    {
        registry->requestWindow = [this] { requestTimes.push_back(scheduler.now()); };
    }
};

} // namespace

TEST_F(WindowRequestsTest, OnlyWebAddressesWithAHostOpenAndNeverWithTheirCredentials)
{
    struct Row {
        const char* address;
        const char* expected; // none: dropped
    } rows[] = {
        { "HTTPS://Example.com/a", "https://Example.com/a" }, // the scheme test ignores case
        { "https://user:secret@example.com/path?q=1#top", "https://example.com/path?q=1#top" },
        { "http://user@example.com/", "http://example.com/" },
        { "file:///etc/passwd", nullptr },
        { "mailto:someone@example.com", nullptr },
        { "javascript:alert(1)", nullptr },
        { "ftp://example.com/file", nullptr },
        { "https:///no-host", nullptr },
    };
    auto window = openWindow();
    for (auto& row : rows) {
        SCOPED_TRACE(row.address);
        auto parsed = Url::parse(row.address);
        if (!parsed) {
            EXPECT_FALSE(row.expected);
            continue;
        }
        size_t before = store->allEntries().size();
        registry->openExternalLinks({ *parsed });
        if (!row.expected) {
            EXPECT_EQ(store->allEntries().size(), before);
            continue;
        }
        auto& address = store->tab(*window->selectedEntry())->url();
        ASSERT_TRUE(address);
        EXPECT_EQ(address->string(), row.expected);
    }
}

TEST_F(WindowRequestsTest, LinksOpenInTheLastKeyWindowElseTheNewestOne)
{
    auto first = openWindow();
    auto second = openWindow();
    registry->openExternalLinks({ url("https://newest.example/") });
    EXPECT_EQ(selectedHost(*second), "newest.example");
    registry->windowBecameKey(*first);
    registry->openExternalLinks({ url("https://key.example/") });
    EXPECT_EQ(selectedHost(*first), "key.example");
}

TEST_F(WindowRequestsTest, WithLinksWaitingAWindowIsRequestedThreeTimesTwoSecondsApart)
{
    registry->isLaunching = false;
    registry->openExternalLinks({ url("https://waiting.example/") });
    EXPECT_TRUE(requestTimes.empty()) << "asked on the next turn of the main loop";
    scheduler.advance(0s);
    scheduler.advance(60s);
    EXPECT_EQ(requestTimes, (std::vector<Duration> { 0s, 2s, 4s }));
    EXPECT_FALSE(registry->isWindowOnTheWay());
    EXPECT_EQ(registry->pendingLinks().size(), 1u) << "the links wait for the next window";

    // A new action of the person starts the count again; the window that
    // finally arrives receives the links.
    registry->openExternalLinks({ url("https://second.example/") });
    scheduler.advance(1s);
    EXPECT_EQ(requestTimes.size(), 4u);
    auto window = openWindow();
    scheduler.advance(60s);
    EXPECT_EQ(requestTimes.size(), 4u) << "the arrival ends the wait";
    EXPECT_EQ(store->looseEntries(space).size(), 2u);
    EXPECT_EQ(selectedHost(*window), "second.example");
}

TEST_F(WindowRequestsTest, AReopenAsksOnceAndWaitsForTheEndOfLaunching)
{
    EXPECT_TRUE(registry->handleReopen());
    scheduler.advance(10s);
    EXPECT_TRUE(requestTimes.empty()) << "still launching";
    EXPECT_TRUE(registry->owesReopenWindow());

    // What the application does once launching has finished.
    registry->isLaunching = false;
    registry->requestWindowIfNeeded();
    scheduler.advance(60s);
    EXPECT_EQ(requestTimes.size(), 1u) << "a reopen alone is asked for once";

    auto window = openWindow();
    EXPECT_FALSE(registry->handleReopen()) << "a window is open";
    registry->windowClosed(*window);
    registry->requestWindow = nullptr;
    EXPECT_FALSE(registry->handleReopen()) << "no way to open a window";
}

TEST_F(WindowRequestsTest, AWindowOpenedByACommandCountsAsNoRequest)
{
    registry->isLaunching = false;
    registry->windowRequestsSinceAction = 0;
    registry->expectWindow();
    registry->openExternalLinks({ url("https://waiting.example/") });
    scheduler.advance(0s);
    EXPECT_TRUE(requestTimes.empty()) << "a window is on the way";
    scheduler.advance(60s);
    EXPECT_EQ(requestTimes, (std::vector<Duration> { 2s, 4s, 6s }));
}

TEST_F(WindowRequestsTest, IdleTabsAreArchivedAfterLaunchAndThenHourly)
{
    auto tabs = looseTabs(space, { "idle.example", "remembered.example", "fresh.example" });
    for (auto& entry : tabs)
        store->tab(*entry)->setLastAccessedAt(clock - std::chrono::hours(24 * 30));
    defaults->set("mac.lastSelection", { { space.string(), tabs[1]->id().string() } });
    store->tab(*tabs[2])->setLastAccessedAt(clock);

    registry->start();
    registry->start(); // started once
    EXPECT_TRUE(registry->owesLaunchArchive());
    scheduler.advance(10s);
    EXPECT_EQ(store->allEntries().size(), 3u) << "no window yet";

    openWindow();
    scheduler.advance(2s);
    EXPECT_FALSE(store->hasEntry(*tabs[0]));
    EXPECT_TRUE(store->hasEntry(*tabs[1])) << "remembered as a space's selection";
    EXPECT_TRUE(store->hasEntry(*tabs[2]));

    // The hourly pass: one chain, each pass arming the next.
    store->tab(*tabs[2])->setLastAccessedAt(clock - std::chrono::hours(24 * 30));
    size_t pending = scheduler.pendingCount();
    scheduler.advance(3600s);
    EXPECT_FALSE(store->hasEntry(*tabs[2]));
    EXPECT_EQ(scheduler.pendingCount(), pending);
}

TEST_F(WindowRequestsTest, QuittingStopsTheTimersAndTheWindowWait)
{
    auto tabs = looseTabs(space, { "idle.example" });
    store->tab(*tabs[0])->setLastAccessedAt(clock - std::chrono::hours(24 * 30));
    registry->isLaunching = false;
    registry->start();
    registry->openExternalLinks({ url("https://waiting.example/") });
    scheduler.advance(0s);
    registry->prepareForTermination();
    EXPECT_FALSE(registry->isWindowOnTheWay());
    EXPECT_FALSE(registry->isArchiving());
    scheduler.advance(7200s);
    EXPECT_TRUE(store->hasEntry(*tabs[0])) << "no archive pass after quitting";
    EXPECT_EQ(requestTimes.size(), 1u);
}
