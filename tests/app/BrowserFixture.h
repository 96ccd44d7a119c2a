// A browser object graph built the way the program builds it, but over
// stores in memory, with timers the test drives by hand, and with every step
// of the build recorded in order.
#pragma once

#include "app/Browser.h"
#include "engine/SessionWaiter.h"
#include "host/LivePages.h"
#include "site/ContentBlocker.h"
#include "platform/Connection.h"
#include "support/ManualScheduler.h"
#include "platform/UserDefaults.h"
#include "store/BrowserStore.h"
#include "store/ModelContainer.h"
#include "window/WindowRecords.h"
#include "window/WindowRegistry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavro::testing {

// A test passes collaborators() to a Browser and then compares steps with the order it expects.
// The lambdas capture this fixture, so a Browser must not outlive it, and a member replaced before
// a Browser is built is the one that Browser gets.
class BrowserFixture : public ::testing::Test {
protected:
    ManualScheduler scheduler;
    // Time stands still unless a test assigns a new value, and the graph sees the change because
    // now reads this member at each call.
    Date clock = Date(std::chrono::seconds(1'800'000'000));
    std::vector<std::string> steps;
    // Both container factories return this one, so two Browsers built in a row share their data
    // unless the test replaces it.
    std::shared_ptr<ModelContainer> container = ModelContainer::inMemory();
    std::shared_ptr<UserDefaults> standard = UserDefaults::inMemory("BrowserFixture." + Uuid::random().string());
    std::shared_ptr<WindowRecords> records = WindowRecords::inMemory();
    // Test-host suites the fixture opened, by name.
    std::map<std::string, std::shared_ptr<UserDefaults>> opened;
    // When false, openTestHostSuite returns null, though the attempt is still written to steps.
    bool suitesOpen = true;

    Browser::Collaborators collaborators()
    {
        Browser::Collaborators parts;
        parts.now = [this] { return clock; };
        parts.inMemoryContainer = [this] {
            steps.push_back("in-memory container");
            return container;
        };
        // Returns the same in-memory container as the factory above. Only the recorded step tells
        // which of the two the build asked for.
        parts.onDiskContainer = [this] {
            steps.push_back("on-disk container");
            return container;
        };
        parts.standardDefaults = [this] {
            steps.push_back("standard defaults");
            return standard;
        };
        parts.removePersistentDomain = [this](const std::string& suite) { steps.push_back("remove " + suite); };
        parts.openTestHostSuite = [this](const std::string& suite) -> std::shared_ptr<UserDefaults> {
            steps.push_back("open " + suite);
            if (!suitesOpen)
                return nullptr;
            auto made = UserDefaults::inMemory(suite + "." + Uuid::random().string());
            // Kept under the plain suite name, without the random suffix, so a test can look it up
            // by the name the build used.
            opened[suite] = made;
            return made;
        };
        parts.prepareDownloadFolders = [this](Date) { steps.push_back("download folders"); };
        parts.makeDownloadStore = [this](Browser::Mode) -> std::shared_ptr<DownloadStore> {
            steps.push_back("download store");
            return nullptr;
        };
        parts.makeStore = [this](auto madeContainer, auto defaults, auto downloads) {
            steps.push_back("store");
            BrowserStore::Environment environment;
            environment.now = [this] { return clock; };
            environment.schedule = scheduler.scheduleFunction();
            return BrowserStore::make(madeContainer, defaults, downloads, environment);
        };
        parts.makeLivePages = [this](auto store, auto permissions, auto waiters, auto contentBlocker) {
            LivePages::Environment environment;
            environment.schedule = scheduler.scheduleFunction();
            return LivePages::make(store, { permissions, waiters, contentBlocker }, environment);
        };
        // Deletes nothing. The text tells whether the caller passed the fixture's clock: 180 days
        // with the right time gives "prune 180 days before now", any other time gives "prune 180
        // days".
        parts.pruneHistory = [this](BrowserStore&, int days, Date now) {
            steps.push_back("prune " + std::to_string(days) + (now == clock ? " days before now" : " days"));
        };
        parts.makeRegistry = [this](auto store, auto pages, auto defaults, bool offersSetup, Browser::Mode, auto) {
            steps.push_back(offersSetup ? "registry offering setup" : "registry");
            WindowRegistry::Environment environment;
            // All the registry's delays go to the one manual scheduler, so the tests decide when
            // each of them ends.
            environment.windowWaitSchedule = scheduler.scheduleFunction();
            environment.archiveSchedule = scheduler.scheduleFunction();
            environment.nextTurn = scheduler.scheduleFunction();
            environment.windows.peekSchedule = scheduler.scheduleFunction();
            environment.records = records;
            return WindowRegistry::make(store, pages, defaults, offersSetup, nullptr, environment);
        };
        return parts;
    }

    // No web view is made: a window wakes the store, and the store is put
    // back to sleep at once, so loads wait as pending loads.
    static Connection keepAsleep(BrowserStore& store)
    {
        // Set before the handler is connected, so the handler sees only later changes.
        store.setIsHibernating(true);
        // Setting the flag inside the handler can call the handler again; the check ends this,
        // since the store is then already asleep. The store is captured by reference and must
        // outlive the connection.
        return store.isHibernatingChanged.connect([&store] {
            if (!store.isHibernating())
                store.setIsHibernating(true);
        });
    }
};

} // namespace tavro::testing
