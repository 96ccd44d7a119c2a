// The observable state of one browser window: the space it shows, the selected
// sidebar entry, which overlay, editor or sheet is open, how the sidebar
// stands, full screen, and the focus requests. It owns no model data: every
// change to spaces, folders, entries and tabs goes through the browser store,
// and every live page is reached through the live pages.
// Only the window registry makes one; the window's views observe its fields
// and act through its operations.
//
// The header is the table of contents: each group names the file that holds
// its operations. Every operation a view, command, the registry or the store
// calls does nothing once the window is closed; the steps they call inside
// (show, selectAnotherEntry, the change rules) do not check again.
#pragma once

#include "platform/Scheduler.h"
#include "platform/Url.h"
#include "platform/Uuid.h"
#include "store/SharedAnimations.h"
#include "store/SidebarDestination.h"
#include "store/SidebarDragged.h"
#include "store/SidebarDropTarget.h"
#include "store/SpaceTheme.h"
#include "window/BookmarkCommand.h"
#include "window/CommandBarMode.h"
#include "window/EscapeFocus.h"
#include "window/LibrarySection.h"
#include "platform/ObservedField.h"
#include "window/PeekTracking.h"
#include "window/TabMenuAction.h"
#include "window/TabMenuItem.h"
#include "window/ThemePreview.h"
#include "window/WindowPoint.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tavro {

class AppearancePreferences;
class BrowserStore;
class LivePages;
class PageSession;
class Pasteboard;
class SetupFlow;
class SidebarEntry;
class SidebarFolder;
class SiteBlockingList;
class Space;
class UserDefaults;
class WindowRegistry;
struct CommandBarResult;
struct SiteSettings;

class WindowState final : public std::enable_shared_from_this<WindowState> {
public:
    // What a window records of itself to be opened again: its space and entry.
    struct SceneSelection {
        Uuid spaceID;
        std::optional<Uuid> entryID;
        bool operator==(const SceneSelection&) const = default;
    };

    // The entry opened from the selected one, and the entry selected then:
    // closing `newTab` while it is selected returns to `previous`.
    struct CameFrom {
        Uuid newTab;
        Uuid previous;
        bool operator==(const CameFrom&) const = default;
    };

    // What Ctrl+W closes, in this order of precedence.
    enum class CloseTarget { commandBar, library, popup, tab, window };
    // What Escape does here; `passOn` leaves the key to the focus widget.
    enum class EscapeAction { passOn, stopLoading, closeLibrary };

    // The setup flow's modes and endings (the flow itself is the settings').
    enum class SetupMode { firstRun, again };
    enum class SetupEnding { skipped, finished, interrupted };
    using ThemePreviewCallback = std::function<void(const Uuid& spaceID, const std::optional<SpaceTheme>&)>;
    struct SetupRequest {
        std::shared_ptr<BrowserStore> store;
        std::shared_ptr<AppearancePreferences> appearance;
        SetupMode mode;
        Uuid themedSpaceID;
        ThemePreviewCallback showThemePreview; // holds the window weakly
    };

    // Collaborators beyond the store, the live pages, the defaults and the
    // registry. Pieces that come with later parts of the program (the setup
    // flow, the downloads list) are reached through these functions; empty
    // ones do nothing.
    struct Environment {
        ScheduleFunction peekSchedule = scheduleOnMainLoop;
        // Makes the setup flow for a window (SetupFlow's initializer with its
        // theme-preview callback set); none leaves the window without setup.
        std::function<std::shared_ptr<SetupFlow>(const SetupRequest&)> makeSetupFlow;
        // Tells a flow how it ended (SetupFlow's `end`).
        std::function<void(const std::shared_ptr<SetupFlow>&, SetupEnding)> endSetupFlow;
        // Empties the unseen finished downloads; empty: those of the store's own.
        std::function<void()> markFinishedDownloadsSeen;
        // The sites taken off content blocking, which the site menu's
        // blocking switch changes; none: the switch changes nothing.
        std::shared_ptr<SiteBlockingList> siteBlockingList;
        Environment();
    };

    // ---- Fields, restore and lifecycle (WindowState.cpp) ----
    static std::shared_ptr<WindowState> make(std::shared_ptr<BrowserStore>, std::shared_ptr<LivePages>,
        std::shared_ptr<UserDefaults>, std::weak_ptr<WindowRegistry>, bool selectsRestoredEntry,
        std::optional<SceneSelection>, Environment = {});
    WindowState(const WindowState&) = delete;
    WindowState& operator=(const WindowState&) = delete;

    const Uuid& id() const { return id_; }
    const std::shared_ptr<BrowserStore>& store() const { return store_; }
    const std::shared_ptr<LivePages>& livePages() const { return livePages_; }
    const std::shared_ptr<UserDefaults>& defaults() const { return defaults_; }
    std::shared_ptr<WindowRegistry> registry() const { return registry_.lock(); }
    bool isClosed() const { return isClosed_; }
    bool isClosingSelection() const { return isClosingSelection_; }
    const std::map<Uuid, Uuid>& selectionBySpace() const { return selectionBySpace_; }

    // Observed fields. Each setter stores the value and runs the field's
    // change rule, also for an unchanged value; observers hear only of changes.
    ObservedField<Uuid, WindowState> currentSpaceID;
    ObservedField<std::optional<Uuid>, WindowState> selectedEntryID;
    ObservedField<std::optional<Url>, WindowState> siteMenu;
    ObservedField<std::optional<CommandBarMode>, WindowState> commandBar;
    ObservedField<std::optional<LibrarySection>, WindowState> library;
    ObservedField<LibrarySection, WindowState> lastLibrarySection { LibrarySection::history };
    ObservedField<bool, WindowState> isConfirmingArchiveDeletion { false };
    ObservedField<std::shared_ptr<Space>, WindowState> spacePendingDeletion;
    ObservedField<std::shared_ptr<Space>, WindowState> spaceInEditor;
    ObservedField<bool, WindowState> isCreatingSpace { false };
    ObservedField<std::optional<ThemePreview>, WindowState> themePreview;
    ObservedField<std::shared_ptr<SetupFlow>, WindowState> setup;
    ObservedField<std::optional<Uuid>, WindowState> editingFolderID;
    ObservedField<std::optional<int64_t>, WindowState> editingBookmarkID; // the bookmark's persistent id
    ObservedField<bool, WindowState> isSidebarHidden { false };
    ObservedField<bool, WindowState> isSidebarPeeking { false };
    ObservedField<double, WindowState> sidebarWidth { defaultSidebarWidth };
    ObservedField<bool, WindowState> isFullScreen { false };
    ObservedField<bool, WindowState> wasRestoredInFullScreen { false };
    ObservedField<int, WindowState> pageFocusRequest { 0 };
    ObservedField<int, WindowState> commandBarFocusRequest { 0 };
    ObservedField<int, WindowState> libraryFocusRequest { 0 };

    void setCurrentSpaceID(Uuid);
    void setSelectedEntryID(std::optional<Uuid>);
    void setSiteMenu(std::optional<Url>);
    void setCommandBar(std::optional<CommandBarMode>);
    void setLibrary(std::optional<LibrarySection>);
    void setLastLibrarySection(LibrarySection value) { lastLibrarySection.set(value); }
    void setIsConfirmingArchiveDeletion(bool value) { isConfirmingArchiveDeletion.set(value); }
    void setSpacePendingDeletion(std::shared_ptr<Space> value) { spacePendingDeletion.set(std::move(value)); }
    void setSpaceInEditor(std::shared_ptr<Space>);
    void setIsCreatingSpace(bool);
    void setThemePreview(std::optional<ThemePreview> value) { themePreview.set(std::move(value)); }
    void setSetup(std::shared_ptr<SetupFlow> value) { setup.set(std::move(value)); }
    void setEditingFolderID(std::optional<Uuid>);
    void setEditingBookmarkID(std::optional<int64_t>);
    void setIsSidebarHidden(bool);
    void setIsSidebarPeeking(bool);
    // A width that is not finite counts as the default; others are held
    // within `minimumSidebarWidth` … `maximumSidebarWidth`.
    void setSidebarWidth(double);

    // Keyboard focus is asked for, never set: each call asks the page, the
    // command bar field or the Library to take focus once.
    void requestPageFocus() { pageFocusRequest.set(pageFocusRequest.get() + 1); }
    void requestCommandBarFocus() { commandBarFocusRequest.set(commandBarFocusRequest.get() + 1); }
    void requestLibraryFocus() { libraryFocusRequest.set(libraryFocusRequest.get() + 1); }

    // Plain fields, never observed.
    std::optional<CameFrom> cameFrom;
    // Called by the site menu's blocking switch for the selected page of the
    // changed site; by default it applies that address's content rule lists
    // and reloads the page as the person's own load.
    std::function<void(PageSession&, const Url&)> reloadForSiteBlocking;
    // Handed to the sidebar's quit item.
    std::function<void()> terminateApp;
    // Held moves the page pane has announced; only the page pane uses it.
    std::set<Uuid> announcedHeldMoves;

    // The registry's appearance while it exists, else the window's own, made
    // from the defaults on first use.
    std::shared_ptr<AppearancePreferences> appearance();

    // The spring of the change being made, for views that animate what they
    // observe; none outside an animated change.
    const std::optional<SharedAnimations::Spring>& animation() const { return animation_; }
    void withAnimation(const SharedAnimations::Spring&, const std::function<void()>& change);

    void markClosed();
    void fullScreenDidChange(bool isFullScreen, bool wasNotYetVisible);
    // A pop-up attached to the tab went away.
    void popupGone(const Uuid& tabID);
    void closePopovers();
    void closeCommandBarAndLibrary();

    std::shared_ptr<SidebarEntry> restorableEntry(const SceneSelection&) const;
    std::shared_ptr<SidebarEntry> rememberedEntry(const Uuid& spaceID) const;
    void rememberSelection(const std::optional<Uuid>& entryID, const Uuid& spaceID);
    void rememberCurrentSpace();
    // The entry ids remembered under "mac.lastSelection", which the archive
    // passes spare.
    static std::set<Uuid> rememberedEntryIDs(const UserDefaults&);
    // Drops remembered selections of spaces not in the set.
    static void pruneRememberedSelections(const std::set<Uuid>& spaceIDs, UserDefaults&);

    // Another window of the registry shows the entry (never, with the registry gone).
    bool isShownByAnotherWindow(const Uuid& entryID) const;

    static constexpr double defaultSidebarWidth = 244;
    static constexpr double minimumSidebarWidth = 200;
    static constexpr double maximumSidebarWidth = 380;

    // ---- Selection and showing entries (WindowState+Selection.cpp) ----
    std::shared_ptr<SidebarEntry> selectedEntry() const;
    // Makes the selected tab's page session when it has none.
    std::shared_ptr<PageSession> selectedSession() const;
    std::shared_ptr<Space> currentSpace() const;
    SpaceTheme currentTheme() const;

    void select(const std::shared_ptr<SidebarEntry>&);
    void show(const std::shared_ptr<SidebarEntry>&, bool personChoseIt);
    void showOpenedEntry(const std::shared_ptr<SidebarEntry>&);
    void selectAnotherEntry(const SidebarEntry& anchor, const std::set<Uuid>& skipped);
    void openLinks(const std::vector<Url>&);
    void forgetVanishedSpaces();
    void leaveVanishedSpace(bool remember);
    void clearThemePreview(const std::optional<Uuid>& spaceID);
    // The callback the setup flow shows its tried themes through.
    ThemePreviewCallback setupPreviewCallback();

    // The current space's expanded-folder and loose entries in sidebar
    // order, plus the given entry where it sits in a collapsed folder.
    std::vector<std::shared_ptr<SidebarEntry>> neighbourEntries(const SidebarEntry&) const;
    // The first free entry after the given one in the list, else the nearest
    // free one before it; never the entry itself.
    std::shared_ptr<SidebarEntry> nearestFreeEntry(const SidebarEntry&,
        const std::vector<std::shared_ptr<SidebarEntry>>&) const;

    // ---- Tab operations (WindowState+Tabs.cpp) ----
    void moveEntry(const std::shared_ptr<SidebarEntry>&, const SidebarDestination&);
    void togglePin(const std::shared_ptr<SidebarEntry>&);
    void closeEntry(const std::shared_ptr<SidebarEntry>&, bool remember);
    void closeSelectedEntry(bool remember);
    void archiveEntry(const std::shared_ptr<SidebarEntry>&);
    void stepTab(int step);
    // The windows that show the entry: the registry's, in order, then this
    // one when it shows it and is not listed yet.
    std::vector<std::shared_ptr<WindowState>> windowsShowing(const SidebarEntry&);
    void reselectAfterMove(const SidebarEntry&, bool isThisWindow);

    // ---- Spaces (WindowState+Spaces.cpp) ----
    void switchToSpace(const Uuid& spaceID, bool remember);
    void switchToSpaceNumber(int position);
    void stepSpace(bool forward);
    // The current space id, after moving off a space that no longer exists.
    Uuid validCurrentSpaceID();
    void requestDeleteCurrentSpace(const std::shared_ptr<Space>&);
    void confirmSpaceDeletion();

    // ---- Opening and closing the space editor (WindowState+SpaceEditing.cpp) ----
    // The editor shows while `isCreatingSpace` is set (a new space) or
    // `spaceInEditor` holds a space; setting either ends the other.
    void requestNewSpace();
    void requestEditSpace(const Uuid& spaceID);
    // The editor closed: the editing state goes.
    void endSpaceEditing();

    // ---- Command bar (WindowState+CommandBar.cpp) ----
    void openCommandBar(CommandBarMode);
    void openLocation();
    void performCommandBarResult(const CommandBarResult&, CommandBarMode);
    // Whether an address was opened.
    bool openTypedResult(const std::string& text, CommandBarMode);
    void dismissCommandBar();

    // ---- Setup flow hand-off (WindowState+Setup.cpp) ----
    void beginSetup(SetupMode);
    void endSetup(SetupEnding);

    // ---- Menu and keyboard commands (WindowState+Commands.cpp) ----
    // The facts Ctrl+W and Escape are decided on, and the rules over them.
    struct CloseFacts {
        bool commandBarOpen = false;
        bool libraryOpen = false;
        bool hasSelectedEntry = false;
        bool selectedEntryHasPopup = false;
    };
    struct EscapeFacts {
        bool commandBarOpen = false;
        bool libraryOpen = false;
        bool editingFolder = false;
        bool editingBookmark = false;
        bool spaceSheetUp = false; // space editor, new space or deletion alert
        bool pageIsStoppable = false;
    };
    static CloseTarget closeTargetFor(const CloseFacts&);
    static EscapeAction escapeActionFor(const EscapeFocus&, const EscapeFacts&);

    CloseTarget closeTarget() const;
    EscapeAction handleEscape(const EscapeFocus&) const;
    // The session page commands act on: the selected entry's pop-up, else its
    // tab; none while the Library is open.
    // The page in front: the selected tab's pop-up, else its live session;
    // none while the Library covers the page unless looking past it.
    std::shared_ptr<PageSession> frontSession(bool lookingPastLibrary = false) const;
    std::optional<BookmarkCommand> bookmarkCommand(const SidebarEntry&) const;
    void toggleBookmark(const SidebarEntry&);
    void editBookmark(int64_t bookmarkID);
    void endBookmarkEdit();
    std::shared_ptr<SidebarFolder> newFolder();
    std::shared_ptr<SidebarFolder> newFolderInSpace(const std::shared_ptr<Space>&);
    void finishFolderRename();
    void editSpace(const std::shared_ptr<Space>&);
    void askToDeleteArchive();
    void confirmArchiveDeletion();
    void presentLibrary(LibrarySection, bool remembers, bool focuses);
    void closeLibrary();
    void interruptSetup();

    // ---- The site menu and the site actions (WindowState+Site.cpp) ----
    // `siteMenu` is the menu's whole state: the address it was opened for,
    // none while closed. It opens only for an address with a site host.
    //
    // The selected page's site-settings page; none without a selection or
    // while the page has none (no live page, a failure, a warning, not web).
    std::optional<Url> selectedSiteSettingsPage() const;
    // The address the open menu acts on: the selected page while it stays on
    // the menu's site (so the menu follows moves within the site), else the
    // address the menu opened for; none while closed.
    std::optional<Url> siteMenuPage() const;
    // Whether the menu's page is bookmarked; none while closed or for a page
    // that cannot be bookmarked.
    std::optional<bool> siteMenuBookmarkState() const;
    // The stored site answers and the allow list, read afresh on each use.
    SiteSettings siteSettings() const;

    void openSiteMenu(const Url& page);
    void closeSiteMenu();
    // The Site Settings… command: closes an open menu, else opens it for the
    // selected page, showing a hidden sidebar so that the menu has its anchor.
    void toggleSiteMenu();
    // The site button: opens the menu for its page, or closes an open one.
    void toggleSiteMenuForPage(const Url& page);
    // Closes the menu unless the page is still on the menu's site.
    void closeSiteMenuIfSiteChanged(const std::optional<Url>& page);
    // The blocked mark of a tab row or pinned tile: selects the entry and
    // opens the menu on its page, where the blocked items are listed.
    void showBlocked(const std::shared_ptr<SidebarEntry>&);
    // The menu's blocking switch: off puts the site on the allow list. The
    // selected page reloads when it is on the menu's site.
    void setSiteBlocking(bool isBlocking);
    // The menu's pop-ups switch; a private tab never stores an answer.
    void setSitePopupsAllowed(bool allowed);
    // The menu's bookmark button, for the menu's page.
    void toggleSiteMenuBookmark();

    // ---- The pop-up attached to the selected tab (WindowState+Popups.cpp) ----
    // The selected entry while this open window shows it with an attached
    // pop-up; the card's buttons and Ctrl+W act only then.
    std::shared_ptr<SidebarEntry> entryWithPopup() const;
    void closePopup(const SidebarEntry&);
    // Shows the pop-up's new tab as one opened from the entry, so that
    // closing it returns there; none when the pop-up could not move.
    std::shared_ptr<SidebarEntry> movePopupToNewTab(const SidebarEntry&);

    // ---- Tab context menu (WindowState+TabMenu.cpp) ----
    // The menu of an entry, built afresh from the store on every call.
    std::vector<TabMenuItem> tabMenuItems(const SidebarEntry&) const;
    // Does nothing once the entry is gone: a menu may outlive its tab.
    void applyTabMenuAction(const TabMenuAction&, const std::shared_ptr<SidebarEntry>&, Pasteboard&);
    static void writeLinkToPasteboard(const Url&, Pasteboard&);

    // ---- Animated commands and sidebar arranging (WindowState+Arranging.cpp) ----
    // The menus' Show and Hide commands of a Library section: shows it inside
    // the quick spring, or closes the Library inside the settle spring when it
    // shows that section already.
    void toggleLibrary(LibrarySection);
    // The drop zones' entry points; callers wrap them in the quick spring.
    // Both end a folder rename first. A dropped sidebar item gives whether
    // anything moved; a dropped link also closes the command bar.
    bool moveEntriesAnimated(const SidebarDragged&, const SidebarDropTarget&);
    void dropAnimated(const Url&, const SidebarDropTarget&);
    // Moves the dragged item to where the store's drop rules put it; false
    // when the item is gone or the drop would change nothing.
    bool performDrop(const SidebarDragged&, const SidebarDropTarget&);
    // Opens the link as the person's own load in a new tab at the target and
    // selects it, except on a space's symbol, which leaves the window where it
    // is; none when the target gives no place or nothing opened.
    std::shared_ptr<SidebarEntry> dropLink(const Url&, const SidebarDropTarget&);
    // The space menu's Move Left (-1) and Move Right (+1): the target a drop
    // of the space would need; none at either end, there is no wrap-around.
    std::optional<SidebarDropTarget> neighbourSpaceDropTarget(const Space&, int step) const;
    bool moveToNeighbourSpace(const Space&, int step);
    void moveEntryToNewFolder(const std::shared_ptr<SidebarEntry>&);
    // Closes the space's other loose tabs; folders and the pinned grid keep theirs.
    void closeOtherTabs(const std::shared_ptr<SidebarEntry>&);

    // ---- Sidebar visibility, width and peek (WindowState+Sidebar.cpp) ----
    PeekTracking& peekTracking() { return peekTracking_; }
    const PeekTracking& peekTracking() const { return peekTracking_; }
    // Installed by the browser window: whether the pointer is over the
    // peeking sidebar, the pointer in the window, the window's width.
    std::function<bool()> peekPointerProbe;
    std::function<std::optional<WindowPoint>()> peekWindowPointer;
    std::function<std::optional<double>()> peekWindowWidth;

    void toggleSidebar();
    void revealSidebar();
    void beginPointerPeek();
    void beginDragPeek();
    void peekStay();
    // The hover over the peeking sidebar ended.
    void peekHoverEnded();
    void peekLeaveIfIdle();
    void peekMenuChanged();
    void schedulePeekLeave();
    void peekLeaveFired();
    bool isPeekHeld() const;
    void endPeek();
    // Whether the pointer rests at the window's edge.
    bool restartPeekTracking();
    void resizeSidebar(double startWidth, double translationX, double translationY);
    void endSidebarResize();

    static constexpr Duration peekLeaveDelay = std::chrono::milliseconds(250);

private:
    // Runs the action once the selected page has left its element full
    // screen (at once when it shows none).
    void afterPageLeavesFullScreen(Action);
    WindowState(std::shared_ptr<BrowserStore>, std::shared_ptr<LivePages>, std::shared_ptr<UserDefaults>,
        std::weak_ptr<WindowRegistry>, Environment);
    void restore(bool selectsRestoredEntry, const std::optional<SceneSelection>&);

    // WindowState+Tabs.cpp
    void closeSelectedUnpinned(const std::shared_ptr<SidebarEntry>&, bool remember);
    void archiveSelectedEntry(const std::shared_ptr<SidebarEntry>&);
    void reselectAfterClosing(const std::shared_ptr<SidebarEntry>& fallback,
        const std::shared_ptr<SidebarEntry>& cameFromEntry);
    void forgetSelection();

    // WindowState+Sidebar.cpp
    bool pointerIsInside() const;
    void cancelPeekLeave();

    Uuid id_;
    std::shared_ptr<BrowserStore> store_;
    std::shared_ptr<LivePages> livePages_;
    std::shared_ptr<UserDefaults> defaults_;
    std::weak_ptr<WindowRegistry> registry_;
    Environment environment_;
    std::shared_ptr<AppearancePreferences> ownAppearance_;
    std::map<Uuid, Uuid> selectionBySpace_;
    bool isClosed_ = false;
    bool isClosingSelection_ = false;
    PeekTracking peekTracking_;
    std::optional<SharedAnimations::Spring> animation_;
};

} // namespace tavro
