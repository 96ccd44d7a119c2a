// A browser store over a database in memory, with a clock and delays that the
// test drives by hand, and windows that the test stands in for.
#pragma once

#include "support/ManualScheduler.h"
#include "platform/UserDefaults.h"
#include "store/BrowserStore.h"
#include "store/StoreWindows.h"
#include "store/TypedText.h"

#include <gtest/gtest.h>

namespace tavro::testing {

inline Url url(const char* text)
{
    auto parsed = Url::parse(text);
    EXPECT_TRUE(parsed) << text;
    return parsed ? *parsed : *Url::parse("https://invalid.example/");
}

// The windows as the store sees them: the shown entries the test sets, and
// the news the store gives recorded by the test's handlers (none: ignored).
struct StoreWindowsDouble final : StoreWindows {
    std::function<std::set<Uuid>()> shownEntries;
    std::function<void(const std::vector<Uuid>&)> onEntriesRemoved;
    std::function<void(const Uuid&)> onFolderDeleted;

    std::set<Uuid> shownEntryIDs() const override { return shownEntries ? shownEntries() : std::set<Uuid>(); }
    void entriesRemoved(const std::vector<Uuid>& ids) override
    {
        if (onEntriesRemoved)
            onEntriesRemoved(ids);
    }
    void folderDeleted(const Uuid& folderID) override
    {
        if (onFolderDeleted)
            onFolderDeleted(folderID);
    }
};

class StoreFixture : public ::testing::Test {
protected:
    ManualScheduler scheduler;
    Date clock = Date(std::chrono::seconds(1'800'000'000));
    std::shared_ptr<ModelContainer> container = ModelContainer::inMemory();
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory("StoreFixture." + Uuid::random().string());

    BrowserStore::Environment environment()
    {
        BrowserStore::Environment environment;
        environment.now = [this] { return clock; };
        environment.schedule = scheduler.scheduleFunction();
        return environment;
    }

    // Registered with every store the fixture makes.
    std::shared_ptr<StoreWindowsDouble> windows = std::make_shared<StoreWindowsDouble>();

    std::shared_ptr<BrowserStore> makeStore()
    {
        auto store = BrowserStore::make(container, defaults, nullptr, environment());
        store->setWindows(windows);
        return store;
    }

    std::shared_ptr<Tab> makeTab(const char* address = "https://example.com/", bool isPrivate = false)
    {
        return std::make_shared<Tab>(Uuid::random(), url(address), "Example", std::nullopt, clock, clock, false, isPrivate);
    }
};

} // namespace tavro::testing
