// The registry's windows and its answers about them: making a window, its
// arrival, becoming key and closing, what the store and the live pages ask
// of the windows, and the record of open windows.
#include "window/WindowRegistry.h"

#include "engine/PageSession.h"
#include "host/LivePages.h"
#include "platform/UserDefaults.h"
#include "store/AppearancePreferences.h"
#include "store/BrowserStore.h"

#include <algorithm>

namespace tavro {

namespace {

// The text under this key is read back as a space id by lastUsedSpaceID.
constexpr const char* lastSpaceIDKey = "mac.lastSpaceID";

} // namespace

WindowRegistry::Environment::Environment() = default;

std::shared_ptr<WindowRegistry> WindowRegistry::make(std::shared_ptr<BrowserStore> store,
    std::shared_ptr<LivePages> livePages, std::shared_ptr<UserDefaults> defaults, bool offersSetup,
    std::shared_ptr<UpdateModel> updates, Environment environment)
{
    // The store and the live pages are handed the registry only once a shared_ptr owns it, because
    // no weak reference can be taken inside the constructor.
    std::shared_ptr<WindowRegistry> registry(new WindowRegistry(std::move(store), std::move(livePages),
        std::move(defaults), offersSetup, std::move(updates), std::move(environment)));
    // Both hold the registry weakly: once it is gone, their questions are
    // answered with nothing and their news is ignored.
    registry->store_->setWindows(registry);
    registry->livePages_->setWindows(registry);
    return registry;
}

// appearance_ is built from the member defaults_, the parameter having been moved from, so
// defaults_ must stay declared before it. The earlier records are read here, before any window of
// this run can cause recordWindows to replace them.
WindowRegistry::WindowRegistry(std::shared_ptr<BrowserStore> store, std::shared_ptr<LivePages> livePages,
    std::shared_ptr<UserDefaults> defaults, bool offersSetup, std::shared_ptr<UpdateModel> updates,
    Environment environment)
    : store_(std::move(store))
    , livePages_(std::move(livePages))
    , defaults_(std::move(defaults))
    , appearance_(std::make_shared<AppearancePreferences>(defaults_))
    , updates_(std::move(updates))
    , offersSetup_(offersSetup)
    , environment_(std::move(environment))
{
    if (environment_.records)
        restorableWindows_ = environment_.records->read();
}

WindowRegistry::~WindowRegistry()
{
    // Cancels whatever is still scheduled: both archive timers, the wait for a window and the
    // pending record write.
    for (auto cancel : { std::exchange(cancelArchive_, nullptr), std::exchange(cancelLaunchArchive_, nullptr) }) {
        if (cancel)
            cancel();
    }
    if (windowWait_ && windowWait_->cancel)
        windowWait_->cancel();
    if (cancelRecord_)
        cancelRecord_();
}

std::set<Uuid> WindowRegistry::shownEntryIDs() const
{
    std::set<Uuid> shown;
    for (auto& window : windows_) {
        if (auto id = window->selectedEntryID.get())
            shown.insert(*id);
    }
    return shown;
}

std::optional<Uuid> WindowRegistry::spaceOfWindowShowing(const Uuid& entryID) const
{
    auto window = windowShowing(entryID);
    return window ? std::optional(window->currentSpaceID.get()) : std::nullopt;
}

std::optional<Uuid> WindowRegistry::windowIDShowing(const Uuid& entryID) const
{
    auto window = windowShowing(entryID);
    return window ? std::optional(window->id()) : std::nullopt;
}

std::optional<Uuid> WindowRegistry::lastUsedSpaceID() const
{
    auto text = defaults_->stringForKey(lastSpaceIDKey);
    // Text that does not parse as an id counts as no last space.
    return text ? Uuid::parse(*text) : std::nullopt;
}

void WindowRegistry::openInForeground(const std::shared_ptr<SidebarEntry>& opened,
    const std::shared_ptr<SidebarEntry>& opener)
{
    // Acts only while some window has the opener selected; with either entry null, or the opener
    // in the background, nothing comes to the front.
    if (auto window = opened && opener ? windowShowing(opener->id()) : nullptr)
        window->showOpenedEntry(opened);
}

void WindowRegistry::closeForItsPage(const std::shared_ptr<SidebarEntry>& entry)
{
    if (!entry)
        return;
    // Closed because of its page, so it is not kept for Reopen Closed Tab.
    if (auto window = windowShowing(entry->id())) {
        window->withAnimation(SharedAnimations::quickSpring, [&] { window->closeEntry(entry, false); });
        return;
    }
    // No window shows the entry, so the store closes it directly, without animation or a next
    // selection to pick.
    store_->closeEntry(entry, false);
}

void WindowRegistry::folderDeleted(const Uuid& folderID)
{
    // Loops over a copy of the list, so that a change to windows_ set off by the call cannot
    // invalidate the iteration.
    for (auto& window : std::vector(windows_)) {
        if (window->editingFolderID.get() == std::optional(folderID))
            window->setEditingFolderID(std::nullopt);
    }
}

void WindowRegistry::sessionChanged(const std::shared_ptr<PageSession>& session)
{
    if (!session)
        return;
    // A page that failed, turned to a warning or left its site takes the
    // window's site menu down with it.
    auto entry = store_->entryForTab(session->id());
    if (auto window = entry ? windowShowing(entry->id()) : nullptr)
        window->closeSiteMenuIfSiteChanged(window->selectedSiteSettingsPage());
}

// Brings each window back to a state that exists after entries, and perhaps their spaces, have
// gone. A window whose space survives drops its way back to a removed entry and, if its own
// selection was removed, selects another; a window whose space is gone leaves it. The complete set
// of removed ids goes along, so that the next selection is not one of them.
void WindowRegistry::entriesRemoved(const std::vector<Uuid>& ids)
{
    std::set<Uuid> removed(ids.begin(), ids.end());
    for (auto& window : std::vector(windows_)) {
        // The loop runs over a copy, which can still hold a window that closed during an earlier
        // round.
        if (window->isClosed())
            continue;
        window->forgetVanishedSpaces();
        if (store_->space(window->currentSpaceID)) {
            if (window->cameFrom && removed.contains(window->cameFrom->previous))
                window->cameFrom.reset();
            // A window closing its own selection picks the next one itself.
            if (!window->isClosingSelection()) {
                if (auto selected = window->selectedEntry(); selected && removed.contains(selected->id()))
                    window->selectAnotherEntry(*selected, removed);
            }
        } else {
            window->leaveVanishedSpace(false);
        }
    }
    // After a failed read the store's spaces are not the saved ones, and pruning against them
    // would forget selections of spaces that still exist on disk.
    if (store_->launchReadFailed())
        return;
    std::set<Uuid> spaceIDs;
    for (auto& space : store_->spaces())
        spaceIDs.insert(space->id());
    WindowState::pruneRememberedSelections(spaceIDs, *defaults_);
}

// Builds a window and brings it into the registry. The order matters: the new window is listed and
// watched before windowsChanged is emitted, so listeners already find it, and windowArrived comes
// after any setup has begun.
std::shared_ptr<WindowState> WindowRegistry::makeWindow(const std::optional<WindowState::SceneSelection>& scene)
{
    store_->setIsHibernating(false);
    // With links waiting, the new window shows them instead of its restored entry.
    auto window = WindowState::make(store_, livePages_, defaults_, weak_from_this(), pendingLinks_.empty(), scene,
        environment_.windows);
    // Runs before the new window is listed, so only the older windows have their setup
    // interrupted.
    for (auto& listed : std::vector(windows_)) {
        if (listed->setup.get())
            listed->withAnimation(SharedAnimations::settleSpring, [&] { listed->interruptSetup(); });
    }
    windows_.push_back(window);
    watch(window);
    windowsChanged.emit();

    // The first-run setup is considered for the first window of the run only, even if that window
    // does not show it.
    if (!hasMadeAWindow_) {
        hasMadeAWindow_ = true;
        if (offersSetup_ && appearance_->isSetupPending())
            window->beginSetup(WindowState::SetupMode::firstRun);
    }
    // A window already in its first-run setup leaves this owed, and a later window takes it up.
    if (owesSetupAgain && !window->setup.get()) {
        owesSetupAgain = false;
        window->beginSetup(WindowState::SetupMode::again);
    }
    windowArrived(window);
    recordWindowsSoon();
    return window;
}

// Settles all that waited for a window: the running wait is cancelled, the request count starts
// again at 0, held links are opened and an owed launch archive is scheduled.
void WindowRegistry::windowArrived(const std::shared_ptr<WindowState>& window)
{
    isLaunching = false;
    if (auto wait = std::exchange(windowWait_, std::nullopt); wait && wait->cancel)
        wait->cancel();
    isWindowOnTheWay_ = false;
    owesReopenWindow_ = false;
    windowRequestsSinceAction = 0;
    // The list is emptied before openLinks runs, so a call back into the registry cannot deliver
    // the same links twice.
    if (!pendingLinks_.empty())
        window->openLinks(std::exchange(pendingLinks_, {}));
    if (owesLaunchArchive_) {
        owesLaunchArchive_ = false;
        scheduleLaunchArchive();
    }
}

// Takes a window off the list; a second call for the same window finds nothing and returns. When
// the last one goes, the store hibernates until makeWindow wakes it.
void WindowRegistry::windowClosed(const WindowState& closing)
{
    auto position = std::find_if(windows_.begin(), windows_.end(), [&](auto& window) { return window.get() == &closing; });
    if (position == windows_.end())
        return;
    // This shared pointer keeps the window, and with it the reference `closing`, alive after the
    // list lets go of it.
    auto window = *position;
    window->markClosed();
    // The position is looked up afresh because markClosed ran in between, and a change to windows_
    // there would leave the old iterator invalid.
    windows_.erase(std::find(windows_.begin(), windows_.end(), window));
    watches_.erase(window.get());
    windowsChanged.emit();
    livePages_->promptTurns().cancelAll(window->id());
    if (lastKeyWindow_.lock() == window)
        lastKeyWindow_.reset();
    recordWindowsSoon();
    if (windows_.empty())
        store_->hibernate();
}

void WindowRegistry::windowBecameKey(const WindowState& window)
{
    auto position = std::find_if(windows_.begin(), windows_.end(), [&](auto& listed) { return listed.get() == &window; });
    // A window no longer listed cannot become the last key one.
    if (position != windows_.end())
        lastKeyWindow_ = *position;
}

std::shared_ptr<WindowState> WindowRegistry::lastKeyWindow() const
{
    return lastKeyWindow_.lock();
}

// Prefers the window that was key last, provided it is still listed, and otherwise takes the
// newest, which is at the back because makeWindow appends. Null means that no window is open and
// the links have to wait.
std::shared_ptr<WindowState> WindowRegistry::linkTargetWindow() const
{
    if (auto key = lastKeyWindow_.lock()) {
        if (std::find(windows_.begin(), windows_.end(), key) != windows_.end())
            return key;
    }
    return windows_.empty() ? nullptr : windows_.back();
}

// The first match in creation order, so if two windows select the same entry the older one
// answers.
std::shared_ptr<WindowState> WindowRegistry::windowShowing(const Uuid& entryID) const
{
    auto position = std::find_if(windows_.begin(), windows_.end(),
        [&](auto& window) { return window->selectedEntryID.get() == std::optional(entryID); });
    return position == windows_.end() ? nullptr : *position;
}

// ---- The record of open windows ----

void WindowRegistry::watch(const std::shared_ptr<WindowState>& window)
{
    // Creates the window's entry in watches_, which windowClosed erases. The size stays empty
    // until windowResized reports one.
    auto& watch = watches_[window.get()];
    auto rewrite = [this] { recordWindowsSoon(); };
    watch.connections.emplace_back(window->currentSpaceID.changed.connect(rewrite));
    watch.connections.emplace_back(window->selectedEntryID.changed.connect(rewrite));
    watch.connections.emplace_back(window->isFullScreen.changed.connect(rewrite));
}

void WindowRegistry::windowResized(const WindowState& window, int width, int height)
{
    // Sizes are taken only for a window being watched, and a report of 0 or less keeps the last
    // good size.
    auto watched = watches_.find(&window);
    if (watched == watches_.end() || width <= 0 || height <= 0)
        return;
    watched->second.size = WindowRecords::Size { width, height };
    recordWindowsSoon();
}

void WindowRegistry::recordWindowsSoon()
{
    // One change of selection moves the space, the entry and more: the
    // record is written once, at the end of the turn, not once per field.
    if (cancelRecord_)
        return;
    std::weak_ptr<WindowRegistry> weakSelf = weak_from_this();
    cancelRecord_ = environment_.nextTurn(Duration::zero(), [weakSelf] {
        if (auto self = weakSelf.lock()) {
            // Cleared first, so that recordWindows does not cancel the task it is running in and
            // later changes can schedule a new write.
            self->cancelRecord_ = nullptr;
            self->recordWindows();
        }
    });
}

// Writes the present list at once. A write still pending is cancelled, as this one covers it; once
// recordsAreFinal_ is set, windows closing during quit no longer shrink the record.
void WindowRegistry::recordWindows()
{
    // Nothing is written while the saved sidebar could not be read: the ids
    // would name spaces and entries of a sidebar that is not the saved one.
    if (auto cancel = std::exchange(cancelRecord_, nullptr))
        cancel();
    if (!environment_.records || recordsAreFinal_ || store_->launchReadFailed())
        return;
    std::vector<WindowRecords::Record> records;
    for (auto& window : windows_) {
        auto watched = watches_.find(window.get());
        records.push_back(WindowRecords::Record {
            window->currentSpaceID,
            window->selectedEntryID,
            watched == watches_.end() ? std::nullopt : watched->second.size,
            window->isFullScreen,
        });
    }
    environment_.records->write(records);
}

} // namespace tavro
