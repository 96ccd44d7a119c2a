// The window's fields and the rules that run when they are assigned, the
// restore of a window's space and selection, the remembered selections kept
// in the defaults, and closing.
#include "window/WindowState.h"

#include "engine/PageSession.h"
#include "host/LivePages.h"
#include "platform/UserDefaults.h"
#include "store/AppearancePreferences.h"
#include "store/BrowserStore.h"
#include "store/DownloadStore.h"
#include "window/WindowRegistry.h"

#include <gio/gio.h>

#include <cmath>

namespace tavro {

namespace {

constexpr const char* sidebarHiddenKey = "mac.sidebarHidden";
// endSidebarResize writes this key from its own constant in the sidebar file, so the two strings
// must stay equal or a resized width is not restored.
constexpr const char* sidebarWidthKey = "mac.sidebarWidth";
// The value maps a space's id to the id of the entry last selected there, both as text.
constexpr const char* lastSelectionKey = "mac.lastSelection";
constexpr const char* lastSpaceIDKey = "mac.lastSpaceID";

// "mac.lastSelection" counts only when every value is a string: a map that
// another version or a hand edit broke is dropped whole, not half read.
std::optional<nlohmann::json> readLastSelection(const UserDefaults& defaults)
{
    auto dictionary = defaults.dictionaryForKey(lastSelectionKey);
    if (!dictionary)
        return std::nullopt;
    for (auto& [key, value] : dictionary->items()) {
        // Callers convert each value to a string without testing it, which would throw for another
        // type, so this check must stay ahead of them.
        if (!value.is_string())
            return std::nullopt;
    }
    return dictionary;
}

// Only a stored number is a width; a text, a Boolean or a number that is not
// finite counts as no width at all.
double storedSidebarWidth(const UserDefaults& defaults)
{
    auto value = defaults.object(sidebarWidthKey);
    if (!value || !value->is_number())
        return WindowState::defaultSidebarWidth;
    // Whole numbers are accepted too. The range is not checked here; restore clamps the result.
    double width = value->get<double>();
    return std::isfinite(width) ? width : WindowState::defaultSidebarWidth;
}

void askApplicationToQuit()
{
    // Through the application's own quit action when it has one, so that
    // quitting from a window runs the same steps as the menu's Quit.
    GApplication* application = g_application_get_default();
    if (!application)
        return;
    if (g_action_group_has_action(G_ACTION_GROUP(application), "quit"))
        g_action_group_activate_action(G_ACTION_GROUP(application), "quit", nullptr);
    else
        g_application_quit(application);
}

// Showing the Downloads section counts every finished download as seen: the
// Library button's dot stays until the person has looked at the list.
void markFinishedDownloadsSeen(const WindowState::Environment& environment, BrowserStore& store)
{
    // A callback in the environment replaces the change to the store's download list entirely; the
    // two are never both done.
    if (environment.markFinishedDownloadsSeen) {
        environment.markFinishedDownloadsSeen();
        return;
    }
    const auto& downloads = store.downloads();
    if (downloads && !downloads->unseenFinishedIDs.get().empty())
        downloads->unseenFinishedIDs.set({});
}

} // namespace

WindowState::Environment::Environment() = default;

// Construction and restoring are separate steps because restore takes weak_from_this. Inside the
// constructor no shared pointer owns the window yet, so that weak pointer would be empty and the
// callbacks would do nothing.
std::shared_ptr<WindowState> WindowState::make(std::shared_ptr<BrowserStore> store,
    std::shared_ptr<LivePages> livePages, std::shared_ptr<UserDefaults> defaults, std::weak_ptr<WindowRegistry> registry,
    bool selectsRestoredEntry, std::optional<SceneSelection> scene, Environment environment)
{
    std::shared_ptr<WindowState> window(new WindowState(std::move(store), std::move(livePages), std::move(defaults),
        std::move(registry), std::move(environment)));
    window->restore(selectsRestoredEntry, scene);
    return window;
}

WindowState::WindowState(std::shared_ptr<BrowserStore> store, std::shared_ptr<LivePages> livePages,
    std::shared_ptr<UserDefaults> defaults, std::weak_ptr<WindowRegistry> registry, Environment environment)
    : id_(Uuid::random())
    , store_(std::move(store))
    , livePages_(std::move(livePages))
    , defaults_(std::move(defaults))
    , registry_(std::move(registry))
    , environment_(std::move(environment))
{
    // The default used by setSiteBlocking. The blocking is applied before the reload so that the
    // new load already runs under the changed setting.
    reloadForSiteBlocking = [](PageSession& session, const Url& url) {
        session.applyContentBlocking(url);
        session.reload();
    };
    terminateApp = askApplicationToQuit;
}

void WindowState::restore(bool selectsRestoredEntry, const std::optional<SceneSelection>& scene)
{
    // Fields are set directly here: restoring is not a change anyone asked
    // for, so no rule runs and nothing is written back.
    isSidebarHidden.value_ = store_->launchReadFailed() ? false : [&] {
        // Only a stored Boolean true hides the sidebar; a missing value or another type shows it.
        // After a failed launch read this is skipped and the sidebar shows, in line with
        // toggleSidebar, which then refuses to hide it.
        auto stored = defaults_->object(sidebarHiddenKey);
        return stored && stored->is_boolean() && stored->get<bool>();
    }();
    // The clamp is repeated here because assigning the field directly bypasses the one in
    // setSidebarWidth.
    sidebarWidth.value_ = std::min(std::max(storedSidebarWidth(*defaults_), minimumSidebarWidth), maximumSidebarWidth);

    if (auto stored = readLastSelection(*defaults_)) {
        // This map must be filled before the entry is looked up below, since rememberedEntry reads
        // it. A pair with an id that does not parse is skipped on its own, and the others are
        // kept.
        for (auto& [key, value] : stored->items()) {
            auto spaceID = Uuid::parse(key);
            auto entryID = Uuid::parse(value.get<std::string>());
            if (spaceID && entryID)
                selectionBySpace_[*spaceID] = *entryID;
        }
    }

    std::optional<Uuid> candidate;
    // A scene takes precedence over the stored space even when its space is gone: the stored one
    // is then not tried, and the first space is used.
    if (scene)
        candidate = scene->spaceID;
    else if (auto text = defaults_->stringForKey(lastSpaceIDKey))
        candidate = Uuid::parse(*text);
    if (candidate && store_->space(*candidate))
        currentSpaceID.value_ = *candidate;
    else if (!store_->spaces().empty())
        currentSpaceID.value_ = store_->spaces().front()->id();

    // A scene without an entry restores none, and the remembered selection is not consulted. Both
    // paths give null when the entry is gone, belongs to another space or is shown by another
    // window.
    auto entry = scene ? restorableEntry(*scene) : rememberedEntry(currentSpaceID);
    if (selectsRestoredEntry && entry) {
        select(entry);
    } else {
        if (entry)
            livePages_->noteEntryHidden(entry->id());
        // The bar shows in the window's first frame; the new tab's web view,
        // which takes as long to make as that frame, is made right after it,
        // while the person starts typing.
        commandBar.value_ = CommandBarMode::newTab;
        std::weak_ptr<WindowState> weakSelf = weak_from_this();
        scheduleWhenIdle([weakSelf] {
            auto self = weakSelf.lock();
            // By the time this runs the window may have closed or the bar may have been dismissed,
            // and then no web view is needed.
            if (self && !self->isClosed_ && self->commandBar.get() == CommandBarMode::newTab)
                self->livePages_->prepareNewTabWebView();
        });
    }

    std::weak_ptr<WindowState> weakSelf = weak_from_this();
    livePages_->addPopupGoneListener(weakSelf, [weakSelf](const Uuid& tabID) {
        if (auto self = weakSelf.lock())
            self->popupGone(tabID);
    });
}

void WindowState::popupGone(const Uuid& tabID)
{
    // closeSelectedUnpinned and archiveSelectedEntry set isClosingSelection_ around their store
    // call. A pop-up that disappears during it must not send the focus to the page being removed.
    if (isClosed_ || isClosingSelection_)
        return;
    // The page under the pop-up's card takes the focus back, unless
    // something over the page holds it.
    auto selected = selectedEntry();
    if (!selected || selected->tabID() != tabID || commandBar.get() || library.get())
        return;
    requestPageFocus();
}

// ---- Change rules ----

void WindowState::setCurrentSpaceID(Uuid value)
{
    Uuid old = currentSpaceID;
    currentSpaceID.set(value);
    // Assigning the same space again stops here, so it closes nothing. The command bar is left
    // alone even when the space does change.
    if (value == old)
        return;
    cameFrom.reset();
    setEditingFolderID(std::nullopt);
    closePopovers();
    setLibrary(std::nullopt);
}

void WindowState::setSelectedEntryID(std::optional<Uuid> value)
{
    auto old = selectedEntryID.get();
    selectedEntryID.set(value);
    if (old && old != value)
        livePages_->noteEntryHidden(*old);
    if (old != value)
        setSiteMenu(std::nullopt);
    // The tab to return to is kept only while the new tab stays selected. If B was opened from A,
    // selecting C drops the link. The closing and archiving methods therefore read cameFrom before
    // they change the store.
    if (cameFrom && value != std::optional(cameFrom->newTab))
        cameFrom.reset();
}

void WindowState::setSiteMenu(std::optional<Url> value)
{
    bool opens = value.has_value();
    siteMenu.set(std::move(value));
    if (opens)
        closeCommandBarAndLibrary();
}

// Opening the bar closes its rivals, while an empty value returns early. That early return keeps
// this and setLibrary from calling each other without end: opening the bar over the Library calls
// setLibrary with no value, which stops before it reaches the bar.
void WindowState::setCommandBar(std::optional<CommandBarMode> value)
{
    commandBar.set(value);
    if (!value)
        return;
    // The person is about to type an address for a new tab.
    if (*value == CommandBarMode::newTab)
        livePages_->prepareNewTabWebView();
    // endSetup clears the flow before it asks for the new tab bar, so an ordinary ending does not
    // come through here as an interruption.
    if (setup.get())
        withAnimation(SharedAnimations::settleSpring, [this] { interruptSetup(); });
    closePopovers();
    if (isSidebarPeeking)
        setIsSidebarPeeking(false);
    if (library.get())
        setLibrary(std::nullopt);
}

void WindowState::setLibrary(std::optional<LibrarySection> value)
{
    library.set(value);
    // This stands above the early return because closing the Library must end the bookmark edit as
    // well: no section also differs from bookmarks. The archive confirmation below works the same
    // way.
    if (value != LibrarySection::bookmarks && editingBookmarkID.get())
        setEditingBookmarkID(std::nullopt);
    if (value != LibrarySection::archived && isConfirmingArchiveDeletion)
        setIsConfirmingArchiveDeletion(false);
    if (!value)
        return;
    if (setup.get())
        withAnimation(SharedAnimations::settleSpring, [this] { interruptSetup(); });
    if (*value == LibrarySection::downloads)
        markFinishedDownloadsSeen(environment_, *store_);
    closePopovers();
    if (isSidebarPeeking)
        setIsSidebarPeeking(false);
    if (commandBar.get())
        setCommandBar(std::nullopt);
}

void WindowState::setSpaceInEditor(std::shared_ptr<Space> value)
{
    bool hadSpace = spaceInEditor.get() != nullptr;
    // Taken before the move below, which leaves the shared pointer null.
    bool opens = value != nullptr;
    // One editor at a time: editing a space ends the creation of one.
    if (opens && isCreatingSpace)
        setIsCreatingSpace(false);
    spaceInEditor.set(std::move(value));
    if (opens) {
        if (setup.get())
            withAnimation(SharedAnimations::settleSpring, [this] { interruptSetup(); });
        closeCommandBarAndLibrary();
    } else if (hadSpace) {
        // The tried theme is dropped only when an editor was really open; assigning null over null
        // leaves a preview in place.
        setThemePreview(std::nullopt);
    }
}

void WindowState::setIsCreatingSpace(bool value)
{
    bool was = isCreatingSpace;
    // Closing the editor first cannot loop back, because setSpaceInEditor touches isCreatingSpace
    // only when it is given a space.
    if (value && spaceInEditor.get())
        setSpaceInEditor(nullptr);
    isCreatingSpace.set(value);
    if (value) {
        if (setup.get())
            withAnimation(SharedAnimations::settleSpring, [this] { interruptSetup(); });
        closeCommandBarAndLibrary();
    } else if (was) {
        setThemePreview(std::nullopt);
    }
}

void WindowState::setEditingFolderID(std::optional<Uuid> value)
{
    // Folder and bookmark editing exclude each other. The nested call passes no value, so it does
    // not call back into this one.
    bool opens = value.has_value();
    editingFolderID.set(value);
    if (opens && editingBookmarkID.get())
        setEditingBookmarkID(std::nullopt);
}

void WindowState::setEditingBookmarkID(std::optional<int64_t> value)
{
    bool opens = value.has_value();
    editingBookmarkID.set(value);
    if (opens && editingFolderID.get())
        setEditingFolderID(std::nullopt);
}

void WindowState::setIsSidebarHidden(bool value)
{
    // When the field reports no change, nothing is written to the defaults and a running peek is
    // left alone.
    if (!isSidebarHidden.set(value))
        return;
    defaults_->set(sidebarHiddenKey, value);
    if (!value)
        setIsSidebarPeeking(false);
}

void WindowState::setIsSidebarPeeking(bool value)
{
    bool was = isSidebarPeeking;
    isSidebarPeeking.set(value);
    // A peek is refused while the sidebar is shown or the window is closed. The nested call finds
    // the field already true, so it also resets the tracking below.
    if (value && (!isSidebarHidden || isClosed_)) {
        setIsSidebarPeeking(false);
        return;
    }
    // Ending a peek cancels its pending leave check and clears its holds. It also notes whether
    // the pointer still rests at the window's edge.
    if (was && !value)
        restartPeekTracking();
}

void WindowState::setSidebarWidth(double value)
{
    // A width that is not a number would never lie inside the range, and
    // clamping it gives it back unchanged: the rule would call itself forever.
    if (!std::isfinite(value))
        value = defaultSidebarWidth;
    // A width outside the range is held briefly, then replaced by the nearer limit through one
    // nested call. That call is within the range and goes no deeper.
    sidebarWidth.set(value);
    if (value < minimumSidebarWidth || value > maximumSidebarWidth)
        setSidebarWidth(std::min(std::max(value, minimumSidebarWidth), maximumSidebarWidth));
}

// The command bar and the Library are not touched here, which lets their own setters call this
// while they open.
void WindowState::closePopovers()
{
    if (spaceInEditor.get())
        setSpaceInEditor(nullptr);
    if (isCreatingSpace)
        setIsCreatingSpace(false);
    if (siteMenu.get())
        setSiteMenu(std::nullopt);
}

void WindowState::closeCommandBarAndLibrary()
{
    if (commandBar.get())
        setCommandBar(std::nullopt);
    if (library.get())
        setLibrary(std::nullopt);
}

// ---- Appearance, animation, lifecycle ----

std::shared_ptr<AppearancePreferences> WindowState::appearance()
{
    if (auto registry = registry_.lock())
        return registry->appearance();
    // Without a registry the window makes its own preferences on first use and keeps them, so
    // later calls return the same object.
    if (!ownAppearance_)
        ownAppearance_ = std::make_shared<AppearancePreferences>(defaults_);
    return ownAppearance_;
}

void WindowState::withAnimation(const SharedAnimations::Spring& spring, const std::function<void()>& change)
{
    // The outer spring is put back afterwards, so animations can nest: settleSpring inside
    // quickSpring applies to the inner change, and the rest of the outer change runs under
    // quickSpring again.
    auto outer = std::exchange(animation_, spring);
    change();
    animation_ = outer;
}

void WindowState::markClosed()
{
    // The flag is set first so that whatever the assignments below set off already finds the
    // window closed. The selection is cleared without forgetSelection, so the remembered one stays
    // in the defaults for the next restore.
    isClosed_ = true;
    setSelectedEntryID(std::nullopt);
    setCommandBar(std::nullopt);
    setLibrary(std::nullopt);
    setSiteMenu(std::nullopt);
    setIsSidebarPeeking(false);
    // The line above resets the tracking only if a peek was running; this call cancels a pending
    // check in either case. It reads peekWindowPointer, which is cleared just after.
    restartPeekTracking();
    peekPointerProbe = nullptr;
    peekWindowPointer = nullptr;
}

void WindowState::fullScreenDidChange(bool isNowFullScreen, bool wasNotYetVisible)
{
    // A repeated report is ignored, so it cannot overwrite wasRestoredInFullScreen once the window
    // has become visible.
    if (isNowFullScreen == isFullScreen)
        return;
    isFullScreen.set(isNowFullScreen);
    wasRestoredInFullScreen.set(isNowFullScreen && wasNotYetVisible);
}

// ---- Remembered selections ----

std::shared_ptr<SidebarEntry> WindowState::restorableEntry(const SceneSelection& scene) const
{
    if (!scene.entryID)
        return nullptr;
    auto entry = store_->entry(*scene.entryID);
    if (!entry)
        return nullptr;
    // A pinned entry may be restored in any space; another one only in the space it was remembered
    // for, which it may have left since.
    if (!entry->isPinned() && entry->spaceID() != std::optional(scene.spaceID))
        return nullptr;
    if (isShownByAnotherWindow(entry->id()))
        return nullptr;
    return entry;
}

std::shared_ptr<SidebarEntry> WindowState::rememberedEntry(const Uuid& spaceID) const
{
    auto remembered = selectionBySpace_.find(spaceID);
    if (remembered == selectionBySpace_.end())
        return nullptr;
    return restorableEntry(SceneSelection { spaceID, remembered->second });
}

void WindowState::rememberSelection(const std::optional<Uuid>& entryID, const Uuid& spaceID)
{
    if (entryID)
        selectionBySpace_[spaceID] = *entryID;
    else
        selectionBySpace_.erase(spaceID);
    // The map in memory still follows the selection, but after a failed launch read the stored
    // selections are not overwritten by those of this session.
    if (store_->launchReadFailed())
        return;
    // The stored map is read again and changed for one space only, so what other windows wrote for
    // other spaces survives. A broken map is replaced by a new one.
    auto stored = readLastSelection(*defaults_).value_or(nlohmann::json::object());
    if (entryID)
        stored[spaceID.string()] = entryID->string();
    else
        stored.erase(spaceID.string());
    defaults_->set(lastSelectionKey, std::move(stored));
}

void WindowState::rememberCurrentSpace()
{
    if (!store_->launchReadFailed())
        defaults_->set(lastSpaceIDKey, currentSpaceID.get().string());
}

std::set<Uuid> WindowState::rememberedEntryIDs(const UserDefaults& defaults)
{
    // An entry remembered for two spaces, as a pinned one can be, appears once.
    std::set<Uuid> ids;
    if (auto stored = readLastSelection(defaults)) {
        for (auto& [key, value] : stored->items()) {
            if (auto id = Uuid::parse(value.get<std::string>()))
                ids.insert(*id);
        }
    }
    return ids;
}

void WindowState::pruneRememberedSelections(const std::set<Uuid>& spaceIDs, UserDefaults& defaults)
{
    auto stored = readLastSelection(defaults);
    if (!stored)
        return;
    auto kept = nlohmann::json::object();
    for (auto& [key, value] : stored->items()) {
        auto spaceID = Uuid::parse(key);
        if (spaceID && spaceIDs.contains(*spaceID))
            kept[key] = value;
    }
    // Pairs are only ever left out, so comparing sizes is enough to see a change: 3 stored and 2
    // kept is written, 3 and 3 is not. Keys that are not ids are dropped too.
    if (kept.size() != stored->size())
        defaults.set(lastSelectionKey, std::move(kept));
}

bool WindowState::isShownByAnotherWindow(const Uuid& entryID) const
{
    auto registry = registry_.lock();
    // Without a registry no other window is known, so every entry counts as free.
    if (!registry)
        return false;
    auto showing = registry->windowShowing(entryID);
    return showing && showing.get() != this;
}

} // namespace tavro
