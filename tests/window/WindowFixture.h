// A browser store in memory, a window registry whose timers and main-loop
// turns the test drives by hand, and helpers that lay out a sidebar.
//
// No web view is ever made: a window made by the registry wakes the store,
// and the live pages of an awake store make a web view for every entry a
// window shows. The
// fixture keeps the store asleep (loads then wait as pending loads, which the
// tests read); a test of waking and sleeping lets go of `keepAsleep` first.
#pragma once

#include "../host/LivePagesFixture.h"

#include "store/SidebarEntry.h"
#include "store/SidebarFolder.h"
#include "store/Space.h"
#include "store/SpaceTheme.h"
#include "store/Tab.h"
#include "window/WindowRecords.h"
#include "window/WindowRegistry.h"
#include "window/WindowState.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace tavro::testing {

class WindowFixture : public LivePagesFixture {
protected:
    std::shared_ptr<BrowserStore> store = makeStore();
    std::shared_ptr<LivePages> pages = makeLivePages(store);
    Connection keepAsleep = keepStoreAsleep();
    std::shared_ptr<WindowRecords> records = WindowRecords::inMemory();
    std::shared_ptr<WindowRegistry> registry = makeRegistry();
    Uuid space = store->spaces()[0]->id();

    Connection keepStoreAsleep()
    {
        store->setIsHibernating(true);
        return store->isHibernatingChanged.connect([this] {
            if (!store->isHibernating())
                store->setIsHibernating(true);
        });
    }

    WindowRegistry::Environment registryEnvironment()
    {
        WindowRegistry::Environment environment;
        environment.windowWaitSchedule = scheduler.scheduleFunction();
        environment.archiveSchedule = scheduler.scheduleFunction();
        environment.nextTurn = scheduler.scheduleFunction();
        environment.windows.peekSchedule = scheduler.scheduleFunction();
        environment.records = records;
        return environment;
    }

    std::shared_ptr<WindowRegistry> makeRegistry(bool offersSetup = false)
    {
        return WindowRegistry::make(store, pages, defaults, offersSetup, nullptr, registryEnvironment());
    }

    // A window opened on a space, showing nothing yet (its command bar stands
    // in for a new tab).
    std::shared_ptr<WindowState> openWindow(std::optional<Uuid> onSpace = std::nullopt)
    {
        return openScene(WindowState::SceneSelection { onSpace.value_or(space), std::nullopt });
    }

    std::shared_ptr<WindowState> openScene(const std::optional<WindowState::SceneSelection>& scene)
    {
        return registry->makeWindow(scene);
    }

    // A window made the way the registry makes one, but not listed yet.
    std::shared_ptr<WindowState> restoreWindow(const std::optional<WindowState::SceneSelection>& scene,
        bool selectsRestoredEntry = true)
    {
        return WindowState::make(store, pages, defaults, registry, selectsRestoredEntry, scene,
            registryEnvironment().windows);
    }

    std::shared_ptr<Space> addSpace(const char* name)
    {
        return store->createSpace(name, store->suggestedTheme(), "book");
    }

    // Loose tabs of a space in this sidebar order, one per host.
    std::vector<std::shared_ptr<SidebarEntry>> looseTabs(const Uuid& inSpace, std::initializer_list<const char*> hosts)
    {
        std::vector<std::shared_ptr<SidebarEntry>> entries;
        for (auto host = std::rbegin(hosts); host != std::rend(hosts); ++host)
            entries.insert(entries.begin(), store->openNewTab(url((std::string("https://") + *host + "/").c_str()), inSpace));
        return entries;
    }

    std::shared_ptr<SidebarEntry> pinnedTab(const char* host)
    {
        auto entry = store->openNewTab(url((std::string("https://") + host + "/").c_str()), space);
        store->moveEntry(entry, SidebarDestination::pinned(int(store->pinnedEntries().size())));
        return entry;
    }

    // A folder at the end of the space's folders holding tabs for the hosts.
    std::pair<std::shared_ptr<SidebarFolder>, std::vector<std::shared_ptr<SidebarEntry>>> folderWith(
        const Uuid& inSpace, std::initializer_list<const char*> hosts, bool expanded = true)
    {
        auto folder = store->createFolder("Folder", inSpace, false);
        std::vector<std::shared_ptr<SidebarEntry>> entries;
        for (auto host : hosts) {
            auto entry = store->openNewTab(url((std::string("https://") + host + "/").c_str()), inSpace);
            store->moveEntry(entry, SidebarDestination::folder(folder->id(), int(entries.size())));
            entries.push_back(entry);
        }
        folder->setIsExpanded(expanded);
        return { folder, entries };
    }

    std::string hostOf(const std::shared_ptr<SidebarEntry>& entry)
    {
        if (!entry)
            return "none";
        auto& address = store->tab(*entry)->url();
        return address && address->host() ? *address->host() : "-";
    }

    std::string selectedHost(const WindowState& window) { return hostOf(window.selectedEntry()); }
};

} // namespace tavro::testing
