// The context menu of a sidebar tab: the items it offers for the tab as the
// store holds it, and what each chosen item does to the sidebar, the window's
// selection and the clipboard.
#include "WindowFixture.h"

#include "platform/Url.h"
#include "window/Pasteboard.h"

using namespace tavro;
using namespace tavro::testing;

namespace {

using Kind = TabMenuAction::Kind;

// Keeps the written links in order, so a test can check the text and also that nothing was written
// at all.
class RecordingPasteboard : public Pasteboard {
public:
    void writeLink(const Url& url) override { links.push_back(url.string()); }
    std::vector<std::string> links;
};

class WindowTabMenuTest : public WindowFixture {
protected:
    // The menu in one line: titles in order, "(off)" after a disabled item,
    // a submenu's items in brackets, "-" for a divider.
    static std::string describe(const std::vector<TabMenuItem>& items)
    {
        std::string text;
        for (auto& item : items) {
            if (!text.empty())
                text += ", ";
            // Dividers have no title and take no "(off)", whatever their enabled flag says.
            text += item.kind == TabMenuItem::Kind::divider ? "-" : item.title;
            if (item.kind != TabMenuItem::Kind::divider && !item.isEnabled)
                text += "(off)";
            // Submenus are described by the same function, and the brackets appear even when there
            // are no items: a disabled, empty submenu reads "Move to Space(off)[]".
            if (item.kind == TabMenuItem::Kind::submenu)
                text += "[" + describe(item.items) + "]";
        }
        return text;
    }

    // The space's sidebar below the pinned grid: each folder's tabs in
    // parentheses, then the loose tabs; hosts without ".example".
    std::string sidebar(const Uuid& spaceID)
    {
        // "a.example" becomes "a". Without a dot, find returns npos and substr keeps the whole
        // text, so an empty host stays empty.
        auto shortHost = [&](const std::shared_ptr<SidebarEntry>& entry) {
            auto host = hostOf(entry);
            return host.substr(0, host.find('.'));
        };
        std::string text;
        // Every name is written with a space after it, which is then trimmed. With f and g in
        // Folder and a and c loose, the text grows from "Folder(f g " to "Folder(f g) " to
        // "Folder(f g) a c " and ends as "Folder(f g) a c".
        for (auto& folder : store->folders(spaceID)) {
            text += folder->name() + "(";
            for (auto& entry : store->entriesInFolder(folder->id()))
                text += shortHost(entry) + " ";
            // An empty folder leaves the text ending in its opening parenthesis, which must stay,
            // so it reads "Older()".
            if (text.back() == ' ')
                text.pop_back();
            text += ") ";
        }
        for (auto& entry : store->looseEntries(spaceID))
            text += shortHost(entry) + " ";
        // A space with neither folders nor loose tabs gives an empty string, on which pop_back
        // would be undefined.
        if (!text.empty())
            text.pop_back();
        return text;
    }

    RecordingPasteboard pasteboard;
};

} // namespace

TEST_F(WindowTabMenuTest, TheItemsFollowTheTabAndTheStore)
{
    // The shared ending for a loose tab that has other tabs beside it to close.
    const std::string looseEnd = "-, Archive Tab, Close Tab, Close Other Tabs";
    // Each row carries a function instead of a finished entry, because the loop clears the store
    // before every row; entries made with the table would be gone by the time they are used.
    struct Row {
        const char* name;
        std::function<std::shared_ptr<SidebarEntry>()> make;
        std::string expected;
    } rows[] = {
        { "pinned, still at its pinned address",
            [&] { return pinnedTab("p.example"); },
            "Copy Link, Add Bookmark, -, Unpin Tab, Reset to Pinned Address(off)" },
        { "pinned, moved on from its pinned address",
            [&] {
                auto entry = pinnedTab("p.example");
                // Resetting is offered as soon as the current address differs from the pinned one,
                // even on the same host.
                store->tab(*entry)->setURL(url("https://p.example/elsewhere"));
                return entry;
            },
            "Copy Link, Add Bookmark, -, Unpin Tab, Reset to Pinned Address" },
        { "the only tab of the only space: no folders, nowhere to move, nothing else to close",
            [&] { return looseTabs(space, { "a.example" })[0]; },
            "Copy Link, Add Bookmark, Duplicate, Pin Tab, -, Move to Folder[New Folder], Move to Space(off)[], "
            "-, Archive Tab, Close Tab, Close Other Tabs(off)" },
        { "last tab, inside a folder: its folder is shown disabled and there is no Archive",
            [&] {
                // The loose tab gives "Close Other Tabs" something to close; the tab under test
                // lives in the folder.
                looseTabs(space, { "a.example" });
                auto [folder, inside] = folderWith(space, { "f.example", "g.example" });
                return inside.back();
            },
            "Copy Link, Add Bookmark, Duplicate, Pin Tab, -, Move to Folder[Folder(off), -, New Folder], "
            "Move to Space(off)[], -, Close Tab, Close Other Tabs" },
        { "a tab without an address",
            [&] {
                looseTabs(space, { "a.example" });
                return store->addTab(
                    std::make_shared<Tab>(Uuid::random(), std::nullopt, "", std::nullopt, clock, clock, false), space);
            },
            "Copy Link(off), Add Bookmark(off), Duplicate(off), Pin Tab, -, Move to Folder[New Folder], "
            "Move to Space(off)[], " + looseEnd },
        { "an entry whose tab the store lost still gets a menu",
            [&] {
                // Built by hand and not added to the store, so its tab id, the second random one,
                // finds no tab. Whatever needs the tab is disabled, but closing the entry stays
                // possible.
                return std::make_shared<SidebarEntry>(
                    Uuid::random(), Uuid::random(), false, std::optional(space), std::nullopt, 0);
            },
            "Copy Link(off), Add Bookmark(off), Duplicate(off), Pin Tab, -, Move to Folder[New Folder], "
            "Move to Space(off)[], -, Archive Tab(off), Close Tab, Close Other Tabs(off)" },
        // Last: the other space it makes stays.
        { "first of two loose tabs, bookmarked, with folders and another space",
            [&] {
                addSpace("Work");
                // Two folders with the same name must appear as two items, not be merged by title.
                store->createFolder("Reading", space, false);
                store->createFolder("Reading", space, false);
                auto tabs = looseTabs(space, { "a.example", "b.example" });
                store->toggleBookmark(url("https://a.example/"), "A");
                return tabs[0];
            },
            "Copy Link, Remove Bookmark, Duplicate, Pin Tab, -, "
            "Move to Folder[Reading, Reading, -, New Folder], Move to Space[Work], " + looseEnd },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Closing an entry changes the store's list, so the loop walks a copy. The folders below
        // are copied for the same reason.
        for (auto& entry : std::vector(store->allEntries()))
            store->closeEntry(entry, false);
        for (auto& folder : std::vector(store->folders(space)))
            store->deleteFolder(folder);
        auto window = openWindow();
        // The entry is made after the window has opened, so the menu has to read the store at the
        // time of the call. The temporary pointer lives until the statement ends, which keeps an
        // entry the store does not hold alive while its menu is built.
        EXPECT_EQ(describe(window->tabMenuItems(*row.make())), row.expected);
        // Closed so that no window from an earlier row is still listed when the next row changes
        // the store.
        registry->windowClosed(*window);
    }
}

TEST_F(WindowTabMenuTest, MovesGoToTheEndOfAFolderAndTheTopOfASpace)
{
    auto work = addSpace("Work");
    looseTabs(work->id(), { "w.example" });
    auto [folder, inside] = folderWith(space, { "f.example", "g.example" });
    auto tabs = looseTabs(space, { "a.example", "b.example", "c.example" });
    auto window = openWindow();
    auto items = window->tabMenuItems(*tabs[1]);

    // The tab b stands between a and c; it leaves that place and follows f and g in the folder.
    window->applyTabMenuAction(TabMenuAction::moveToFolder(folder->id()), tabs[1], pasteboard);
    EXPECT_EQ(sidebar(space), "Folder(f g b) a c");

    window->applyTabMenuAction(TabMenuAction::moveToFolder(folder->id()), inside[0], pasteboard);
    EXPECT_EQ(sidebar(space), "Folder(g b f) a c") << "a tab already in the folder goes to its end";

    // In the other space the moved tab goes in front of the loose tab already there, whereas a
    // folder takes it at the end.
    window->applyTabMenuAction(TabMenuAction::moveToSpace(work->id()), tabs[2], pasteboard);
    EXPECT_EQ(sidebar(work->id()), "c w");
    EXPECT_EQ(sidebar(space), "Folder(g b f) a");
}

TEST_F(WindowTabMenuTest, CopyLinkWritesTheAddressAndNothingWithoutOne)
{
    auto tabs = looseTabs(space, { "a.example" });
    auto blank = store->addTab(std::make_shared<Tab>(Uuid::random(), std::nullopt, "", std::nullopt, clock, clock, false), space);
    auto window = openWindow();
    // The tab without an address comes first, while the pasteboard is still empty, so any write at
    // all would show.
    window->applyTabMenuAction(TabMenuAction::of(Kind::copyLink), blank, pasteboard);
    EXPECT_TRUE(pasteboard.links.empty());
    window->applyTabMenuAction(TabMenuAction::of(Kind::copyLink), tabs[0], pasteboard);
    EXPECT_EQ(pasteboard.links, std::vector<std::string> { "https://a.example/" });
}

TEST_F(WindowTabMenuTest, DuplicateSelectsTheCopyAndBookmarkToggles)
{
    auto tabs = looseTabs(space, { "a.example", "b.example" });
    auto window = openWindow();
    window->select(tabs[1]);
    // The copy appears beside its original. Both have the same host, so the selection is checked
    // twice: an id other than the original's, and the host a.example, which rules out b staying
    // selected.
    window->applyTabMenuAction(TabMenuAction::of(Kind::duplicate), tabs[0], pasteboard);
    EXPECT_EQ(sidebar(space), "a a b");
    EXPECT_NE(window->selectedEntryID.get(), std::optional(tabs[0]->id()));
    EXPECT_EQ(selectedHost(*window), "a.example");

    // The choice toggles, so the check asks which command the window would offer next: removing
    // the bookmark means it has been added.
    window->applyTabMenuAction(TabMenuAction::of(Kind::toggleBookmark), tabs[1], pasteboard);
    EXPECT_EQ(window->bookmarkCommand(*tabs[1]), BookmarkCommand::remove);
}

TEST_F(WindowTabMenuTest, PinAndUnpinFromAStaleMenuNeverInvertTheState)
{
    auto tabs = looseTabs(space, { "a.example" });
    auto window = openWindow();
    // Each choice names the state it wants. Unpinning a loose tab and pinning a pinned one must
    // therefore change nothing, as happens when the tab changed after its menu was opened.
    window->applyTabMenuAction(TabMenuAction::of(Kind::unpin), tabs[0], pasteboard);
    EXPECT_FALSE(tabs[0]->isPinned());
    window->applyTabMenuAction(TabMenuAction::of(Kind::pin), tabs[0], pasteboard);
    EXPECT_TRUE(tabs[0]->isPinned());
    window->applyTabMenuAction(TabMenuAction::of(Kind::pin), tabs[0], pasteboard);
    EXPECT_TRUE(tabs[0]->isPinned());
    window->applyTabMenuAction(TabMenuAction::of(Kind::unpin), tabs[0], pasteboard);
    EXPECT_FALSE(tabs[0]->isPinned());
}

TEST_F(WindowTabMenuTest, ArchiveAndCloseRemoveTheTabAndCloseIsRemembered)
{
    auto tabs = looseTabs(space, { "a.example", "b.example", "c.example" });
    auto window = openWindow();
    window->select(tabs[0]);
    // The selected tab is the one being closed, so the window has to move its selection on, here
    // to the next tab.
    window->applyTabMenuAction(TabMenuAction::of(Kind::close), tabs[0], pasteboard);
    EXPECT_EQ(sidebar(space), "b c");
    EXPECT_EQ(selectedHost(*window), "b.example") << "closed as its close button closes it";
    ASSERT_EQ(store->recentlyClosed().size(), 1u);

    // Archiving takes the tab out of the sidebar too, but the list of recently closed tabs stays
    // at the one closed above.
    window->applyTabMenuAction(TabMenuAction::of(Kind::archive), tabs[2], pasteboard);
    EXPECT_EQ(sidebar(space), "b");
    EXPECT_EQ(store->recentlyClosed().size(), 1u);
}

TEST_F(WindowTabMenuTest, MoveToNewFolderRenamesOnlyInTheShownSpace)
{
    auto work = addSpace("Work");
    auto workTabs = looseTabs(work->id(), { "w.example", "x.example" });
    store->createFolder("Older", space, false);
    auto tabs = looseTabs(space, { "a.example", "b.example" });
    auto pinned = pinnedTab("p.example");
    auto window = openWindow();

    // The tab lies in the space on screen, so the new folder goes straight into renaming, and it
    // is expanded so that the moved tab stays visible.
    window->applyTabMenuAction(TabMenuAction::of(Kind::moveToNewFolder), tabs[1], pasteboard);
    EXPECT_EQ(sidebar(space), "New Folder(b) Older() a") << "the new folder comes first";
    EXPECT_EQ(window->editingFolderID.get(), std::optional(store->folders(space)[0]->id()));
    EXPECT_TRUE(store->folders(space)[0]->isExpanded());

    // Cleared so that a rename started by the next choice could not be mistaken for this one.
    window->setEditingFolderID(std::nullopt);
    // This tab's space is not the one shown. The folder is still made there, but the window
    // neither starts a rename nor leaves its own space.
    window->applyTabMenuAction(TabMenuAction::of(Kind::moveToNewFolder), workTabs[0], pasteboard);
    EXPECT_EQ(sidebar(work->id()), "New Folder(w) x");
    EXPECT_EQ(window->editingFolderID.get(), std::nullopt);
    EXPECT_EQ(window->currentSpaceID.get(), space);

    // A pinned tab belongs to no space, so there is nowhere to make a folder: it stays pinned and
    // the count stays at New Folder and Older.
    window->applyTabMenuAction(TabMenuAction::of(Kind::moveToNewFolder), pinned, pasteboard);
    EXPECT_TRUE(pinned->isPinned());
    EXPECT_EQ(store->folders(space).size(), 2u);
}

TEST_F(WindowTabMenuTest, CloseOtherTabsKeepsFoldersPinsAndSelectsTheMenusTab)
{
    auto work = addSpace("Work");
    looseTabs(work->id(), { "w.example" });
    auto pinned = pinnedTab("p.example");
    auto [folder, inside] = folderWith(space, { "f.example" });
    auto tabs = looseTabs(space, { "a.example", "b.example", "c.example" });
    auto window = openWindow();
    // The selected tab is among those about to be closed, so the selection has to move to the tab
    // the menu belongs to.
    window->select(tabs[0]);

    window->applyTabMenuAction(TabMenuAction::of(Kind::closeOthers), tabs[2], pasteboard);
    EXPECT_EQ(sidebar(space), "Folder(f) c");
    EXPECT_EQ(sidebar(work->id()), "w");
    EXPECT_TRUE(store->hasEntry(*pinned));
    EXPECT_EQ(selectedHost(*window), "c.example");
    // Only a and b were closed; the tab in the folder, the pinned one and the one in Work remain.
    EXPECT_EQ(store->recentlyClosed().size(), 2u);

    // Only tabs of its own space count, so a folder tab's menu closes loose ones.
    looseTabs(space, { "d.example" });
    window->select(inside[0]);
    window->applyTabMenuAction(TabMenuAction::of(Kind::closeOthers), inside[0], pasteboard);
    EXPECT_EQ(sidebar(space), "Folder(f)");
    EXPECT_EQ(selectedHost(*window), "f.example");
}

TEST_F(WindowTabMenuTest, AChoiceForAGoneTabOrInAClosedWindowDoesNothing)
{
    auto tabs = looseTabs(space, { "a.example", "b.example" });
    auto work = addSpace("Work");
    auto window = openWindow();
    // Deduced as an initializer list whose array lives as long as this variable, so the same
    // actions can be applied in both loops.
    auto actions = { TabMenuAction::of(Kind::copyLink), TabMenuAction::of(Kind::duplicate),
        TabMenuAction::of(Kind::pin), TabMenuAction::of(Kind::moveToNewFolder),
        TabMenuAction::of(Kind::closeOthers), TabMenuAction::moveToSpace(work->id()) };

    // The first loop pairs a closed tab with an open window. Closing the others would be the
    // visible mistake there, since it would take b along.
    store->closeEntry(tabs[0], false);
    for (auto& action : actions)
        window->applyTabMenuAction(action, tabs[0], pasteboard);
    // The second loop turns this round: b is still in the store, but the window is closed.
    registry->windowClosed(*window);
    for (auto& action : actions)
        window->applyTabMenuAction(action, tabs[1], pasteboard);

    // A lone b rules out a duplicate, a new folder and a closed tab at once; the checks below
    // cover the move, the pin and the copied link.
    EXPECT_EQ(sidebar(space), "b");
    EXPECT_EQ(sidebar(work->id()), "");
    EXPECT_TRUE(store->pinnedEntries().empty());
    EXPECT_TRUE(pasteboard.links.empty());
}
