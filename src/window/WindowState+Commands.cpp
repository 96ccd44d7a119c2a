// The bodies of a window's menu and keyboard commands: what Ctrl+W closes,
// what Escape does, bookmarking a page, new folders and their renaming,
// editing a space, deleting the archive after a confirmation, and opening
// and closing the Library.
#include "window/WindowState.h"

#include "engine/PageSession.h"
#include "host/LivePages.h"
#include "store/BookmarkAddress.h"
#include "store/BrowserStore.h"
#include "store/SidebarFolder.h"
#include "store/Tab.h"

namespace tavro {

// Decisions are kept apart from their effects: for Ctrl+W and Escape, a const method gathers plain
// facts about the window and its front page, and a second function picks the answer from those
// facts alone, leaving the caller to carry it out. The commands that change something go through
// the window's setters or the store. Those that edit a folder or a space bring its space to the
// front before the editor opens. Ending an edit or closing the Library then hands the keyboard to
// the Library or the page.
WindowState::CloseTarget WindowState::closeTargetFor(const CloseFacts& facts)
{
    // The order of the tests is the precedence. With the command bar open over the Library and a
    // tab that has a pop-up, successive calls answer commandBar, library, popup and then tab, as
    // each is closed in turn.
    if (facts.commandBarOpen)
        return CloseTarget::commandBar;
    if (facts.libraryOpen)
        return CloseTarget::library;
    if (facts.hasSelectedEntry)
        return facts.selectedEntryHasPopup ? CloseTarget::popup : CloseTarget::tab;
    return CloseTarget::window;
}

// With the Library shut, Escape stops a load only if no page focus, composition, command bar,
// space sheet or edit claims the key first. With it open, pageIsStoppable is not consulted.
WindowState::EscapeAction WindowState::escapeActionFor(const EscapeFocus& focus, const EscapeFacts& facts)
{
    bool editing = facts.editingFolder || facts.editingBookmark;
    if (!facts.libraryOpen) {
        if (focus.page || focus.composing || facts.commandBarOpen || facts.spaceSheetUp || editing)
            return EscapeAction::passOn;
        return facts.pageIsStoppable ? EscapeAction::stopLoading : EscapeAction::passOn;
    }
    // The Library's own fields keep Escape while they edit or compose.
    if (focus.librarySearch)
        return EscapeAction::passOn;
    // A folder rename outweighs a bookmark edit: in a text field with no composition,
    // editingBookmark alone passes the key on, while both flags together close the Library.
    bool bookmarkOnlyEdit = facts.editingBookmark && !facts.editingFolder;
    if (focus.textField)
        return focus.composing || bookmarkOnlyEdit ? EscapeAction::passOn : EscapeAction::closeLibrary;
    return focus.composing ? EscapeAction::passOn : EscapeAction::closeLibrary;
}

WindowState::CloseTarget WindowState::closeTarget() const
{
    auto entry = selectedEntry();
    return closeTargetFor(CloseFacts {
        .commandBarOpen = commandBar.get().has_value(),
        .libraryOpen = library.get().has_value(),
        .hasSelectedEntry = entry != nullptr,
        .selectedEntryHasPopup = entry && livePages_->attachedPopup(*entry).has_value(),
    });
}

WindowState::EscapeAction WindowState::handleEscape(const EscapeFocus& focus) const
{
    auto front = frontSession();
    // A load counts as stoppable only while no fraud warning is up and the loading is trusted. The
    // session is the pop-up's when one is attached, and null while the Library is open.
    bool stoppable = front && !front->fraudWarning.get().isUp && front->fraudWarning.get().loadingIsTrusted
        && front->loadingAsRead.get();
    return escapeActionFor(focus, EscapeFacts {
        .commandBarOpen = commandBar.get().has_value(),
        .libraryOpen = library.get().has_value(),
        .editingFolder = editingFolderID.get().has_value(),
        .editingBookmark = editingBookmarkID.get().has_value(),
        .spaceSheetUp = spaceInEditor.get() || isCreatingSpace.get() || spacePendingDeletion.get(),
        .pageIsStoppable = stoppable,
    });
}

std::shared_ptr<PageSession> WindowState::frontSession(bool lookingPastLibrary) const
{
    if (!lookingPastLibrary && library.get())
        return nullptr;
    auto entry = selectedEntry();
    if (!entry)
        return nullptr;
    if (auto popup = livePages_->attachedPopup(*entry))
        return popup->session;
    // Reading must not make a page: a tab without a live session has nothing
    // to reload, stop or go back in.
    return livePages_->existingSession(*entry);
}

std::optional<BookmarkCommand> WindowState::bookmarkCommand(const SidebarEntry& entry) const
{
    // The store hands out a placeholder for a tab it does not hold: kept
    // here, as the address is read from it.
    auto tab = store_->tab(entry);
    auto& url = tab->url();
    if (!url)
        return std::nullopt;
    auto address = bookmarkAddress(*url);
    if (!address)
        return std::nullopt;
    // Looked up by the form bookmarkAddress returns, not by the tab's raw URL; an address without
    // such a form gets no command at all.
    return store_->bookmarkedAddresses().contains(*address) ? BookmarkCommand::remove : BookmarkCommand::add;
}

void WindowState::toggleBookmark(const SidebarEntry& entry)
{
    if (isClosed_ || !store_->hasEntry(entry))
        return;
    auto tab = store_->tab(entry);
    if (tab->url())
        store_->toggleBookmark(*tab->url(), tab->displayTitle());
}

void WindowState::editBookmark(int64_t bookmarkID)
{
    if (!isClosed_ && library.get() == LibrarySection::bookmarks)
        setEditingBookmarkID(bookmarkID);
}

void WindowState::endBookmarkEdit()
{
    if (isClosed_)
        return;
    if (editingBookmarkID.get())
        setEditingBookmarkID(std::nullopt);
    if (library.get())
        requestLibraryFocus();
}

std::shared_ptr<SidebarFolder> WindowState::newFolder()
{
    if (isClosed_)
        return nullptr;
    Uuid spaceID = validCurrentSpaceID();
    // The folder's row takes the new name in place, so the sidebar must show.
    revealSidebar();
    auto folder = store_->createFolder("New Folder", spaceID, true);
    setEditingFolderID(folder->id());
    return folder;
}

std::shared_ptr<SidebarFolder> WindowState::newFolderInSpace(const std::shared_ptr<Space>& space)
{
    if (isClosed_ || !space || !store_->hasSpace(*space))
        return nullptr;
    // newFolder works in the current space, so the switch has to come first or the folder would be
    // made in the space being left.
    if (space->id() != currentSpaceID.get())
        switchToSpace(space->id(), true);
    return newFolder();
}

void WindowState::finishFolderRename()
{
    if (isClosed_)
        return;
    // Focus is handed on even if no rename was under way. The Library comes first, and an open
    // command bar keeps the page from taking the keyboard.
    if (editingFolderID.get())
        setEditingFolderID(std::nullopt);
    if (library.get())
        requestLibraryFocus();
    else if (selectedEntryID.get() && !commandBar.get())
        requestPageFocus();
}

void WindowState::editSpace(const std::shared_ptr<Space>& space)
{
    if (isClosed_ || !space || !store_->hasSpace(*space))
        return;
    if (space->id() != currentSpaceID.get())
        switchToSpace(space->id(), true);
    setSpaceInEditor(space);
}

void WindowState::askToDeleteArchive()
{
    if (isClosed_ || library.get() != LibrarySection::archived || store_->launchReadFailed())
        return;
    if (!store_->archivedTabs("").empty())
        setIsConfirmingArchiveDeletion(true);
}

void WindowState::confirmArchiveDeletion()
{
    if (!isConfirmingArchiveDeletion)
        return;
    // Cleared before deleting, so a second confirmation returns at the test above. A closed window
    // still drops the question but deletes nothing.
    setIsConfirmingArchiveDeletion(false);
    if (!isClosed_)
        store_->deleteAllArchivedTabs();
}

void WindowState::presentLibrary(LibrarySection section, bool remembers, bool focuses)
{
    if (isClosed_)
        return;
    if (remembers)
        setLastLibrarySection(section);
    // Showing the same section again skips the setter, yet it is still remembered and focused when
    // asked.
    if (library.get() != section)
        setLibrary(section);
    if (focuses)
        requestLibraryFocus();
}

void WindowState::closeLibrary()
{
    if (!library.get())
        return;
    setLibrary(std::nullopt);
    if (selectedEntry())
        requestPageFocus();
}

void WindowState::interruptSetup()
{
    endSetup(SetupEnding::interrupted);
}

} // namespace tavro
