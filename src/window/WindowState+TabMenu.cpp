// The context menu of a sidebar tab: which items it has for the tab as the
// store holds it now, and what each chosen item does. The menu is rebuilt
// each time it opens, so a choice may arrive for a tab that changed since:
// every action checks the tab again and a stale one does nothing.
#include "window/WindowState.h"

#include "host/LivePages.h"
#include "store/BrowserStore.h"
#include "store/SidebarEntry.h"
#include "store/SidebarFolder.h"
#include "store/Space.h"
#include "store/Tab.h"
#include "window/Pasteboard.h"

#include <algorithm>

namespace tavro {

using Kind = TabMenuAction::Kind;

// A pinned tab returns early with a short list; any other tab gets the long one with two submenus.
// The conditions passed here only reflect the moment of building, so applyTabMenuAction tests the
// entry again. The entry must have a tab in the store, because the result of the lookup is used
// without a check.
std::vector<TabMenuItem> WindowState::tabMenuItems(const SidebarEntry& entry) const
{
    bool hasAddress = store_->tab(entry)->url().has_value();
    auto copy = TabMenuItem::button("Copy Link", "link", TabMenuAction::of(Kind::copyLink), hasAddress);
    // The command is optional: remove picks the first form, any other command the second, and no
    // command leaves Add Bookmark in the menu but disabled.
    auto command = bookmarkCommand(entry);
    auto bookmark = command == BookmarkCommand::remove
        ? TabMenuItem::button("Remove Bookmark", "star.slash", TabMenuAction::of(Kind::toggleBookmark), true)
        : TabMenuItem::button("Add Bookmark", "star", TabMenuAction::of(Kind::toggleBookmark), command.has_value());

    if (entry.isPinned()) {
        return {
            copy,
            bookmark,
            TabMenuItem::divider(),
            TabMenuItem::button("Unpin Tab", "pin.slash", TabMenuAction::of(Kind::unpin), true),
            TabMenuItem::button("Reset to Pinned Address", "arrow.uturn.backward",
                TabMenuAction::of(Kind::resetToPinnedAddress), store_->canResetToPinnedAddress(entry)),
        };
    }

    // A tab that names no space is treated as being in the window's current one. This id decides
    // both which folders are listed and which space is left out below.
    Uuid spaceID = entry.spaceID().value_or(currentSpaceID.get());
    std::vector<TabMenuItem> folderItems;
    for (auto& folder : store_->folders(spaceID)) {
        // The folder the tab is already in stays listed but disabled. With folders A and B and the
        // tab in A, A gets false and B gets true.
        folderItems.push_back(TabMenuItem::button(folder->name(), "folder", TabMenuAction::moveToFolder(folder->id()),
            entry.folderID() != std::optional(folder->id())));
    }
    if (!folderItems.empty())
        folderItems.push_back(TabMenuItem::divider());
    folderItems.push_back(
        TabMenuItem::button("New Folder", "folder.badge.plus", TabMenuAction::of(Kind::moveToNewFolder), true));

    std::vector<TabMenuItem> spaceItems;
    for (auto& space : store_->spaces()) {
        if (space->id() != spaceID)
            spaceItems.push_back(
                TabMenuItem::button(space->name(), space->symbol(), TabMenuAction::moveToSpace(space->id()), true));
    }
    // Worked out before the list is moved into its submenu, since a moved-from vector could read
    // as empty. With a single space the list is empty and the submenu is disabled.
    bool canMoveToSpace = !spaceItems.empty();

    std::vector<TabMenuItem> items {
        copy,
        bookmark,
        TabMenuItem::button("Duplicate", "plus.square.on.square", TabMenuAction::of(Kind::duplicate), hasAddress),
        TabMenuItem::button("Pin Tab", "pin", TabMenuAction::of(Kind::pin), true),
        TabMenuItem::divider(),
        TabMenuItem::submenu("Move to Folder", "folder", std::move(folderItems), true),
        TabMenuItem::submenu("Move to Space", "square.stack", std::move(spaceItems), canMoveToSpace),
        TabMenuItem::divider(),
    };
    // A tab inside a folder gets no archive item at all, while a loose one gets an item that
    // canArchive may disable. The archiveEntry method asks canArchive again.
    if (!entry.folderID()) {
        items.push_back(TabMenuItem::button("Archive Tab", "archivebox", TabMenuAction::of(Kind::archive),
            store_->canArchive(entry)));
    }
    items.push_back(TabMenuItem::button("Close Tab", "xmark", TabMenuAction::of(Kind::close), true));
    items.push_back(TabMenuItem::button("Close Other Tabs", "xmark.square", TabMenuAction::of(Kind::closeOthers),
        !store_->otherLooseEntries(entry).empty()));
    return items;
}

void WindowState::writeLinkToPasteboard(const Url& url, Pasteboard& pasteboard)
{
    pasteboard.writeLink(url);
}

void WindowState::applyTabMenuAction(
    const TabMenuAction& action, const std::shared_ptr<SidebarEntry>& entry, Pasteboard& pasteboard)
{
    if (isClosed_ || !entry || !store_->hasEntry(*entry))
        return;
    switch (action.kind) {
    case Kind::moveToFolder: {
        // The folder may have been deleted while the menu was open.
        if (!store_->folder(action.target))
            return;
        auto inFolder = store_->entriesInFolder(action.target);
        // The tab goes to the end of the folder, and the index is counted without the tab itself.
        // In a folder holding A, B and C, moving B gives 2, after A and C; a tab from elsewhere
        // gives 3.
        auto others = std::count_if(
            inFolder.begin(), inFolder.end(), [&](auto& candidate) { return candidate->id() != entry->id(); });
        moveEntry(entry, SidebarDestination::folder(action.target, int(others)));
        return;
    }
    case Kind::moveToSpace:
        // The move goes through moveEntry and not straight to the store, so that windows showing
        // the tab in a different space choose another selection first.
        if (store_->space(action.target))
            moveEntry(entry, SidebarDestination::loose(action.target, 0));
        return;
    case Kind::copyLink:
        if (auto tab = store_->tab(*entry); tab->url())
            writeLinkToPasteboard(*tab->url(), pasteboard);
        return;
    case Kind::toggleBookmark:
        toggleBookmark(*entry);
        return;
    case Kind::duplicate:
        // The selection moves to the copy only if the store made one; otherwise it stays where it
        // was.
        if (auto copy = store_->duplicateEntry(entry))
            select(copy);
        return;
    case Kind::pin:
        // togglePin flips whatever state the tab has now. Without this test, choosing Pin for a
        // tab pinned in the meantime would unpin it; the unpin case is guarded the same way.
        if (!entry->isPinned())
            togglePin(entry);
        return;
    case Kind::unpin:
        if (entry->isPinned())
            togglePin(entry);
        return;
    case Kind::resetToPinnedAddress:
        livePages_->resetToPinnedAddress(*entry);
        return;
    case Kind::moveToNewFolder:
        moveEntryToNewFolder(entry);
        return;
    case Kind::archive:
        archiveEntry(entry);
        return;
    case Kind::close:
        closeEntry(entry, true);
        return;
    case Kind::closeOthers:
        closeOtherTabs(entry);
        return;
    }
}

} // namespace tavro
