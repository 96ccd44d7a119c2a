// A space page's rows: they appear for the space's entries, select, close,
// open and close folders, rename them in place, and read their page's notes
// from live pages only.
#include "SidebarFixture.h"
#include "engine/PageSessionTesting.h"

#include "design/IconButton.h"
#include "engine/PageSession.h"
#include "favicon/FaviconStore.h"
#include "sidebar/BlockedNoteSlot.h"
#include "sidebar/FolderChevron.h"
#include "sidebar/FolderNameField.h"
#include "sidebar/FolderRow.h"
#include "sidebar/NewTabRow.h"
#include "sidebar/PinnedGrid.h"
#include "sidebar/PinnedTile.h"
#include "sidebar/SpacePage.h"
#include "sidebar/SpaceTitleRow.h"
#include "sidebar/TabRow.h"

#include <functional>

namespace tavro::testing {
namespace {

// Every page a test builds here stands over the same window and the same space, so a page made
// early and one made late read one shared model. Most checks look at the page right after a change
// with no turn of the main loop between, which means the rows have to follow the model within the
// call that changed it.
class SpacePageTest : public SidebarFixture {
protected:
    // The caller owns the page. Row pointers taken from it are borrowed, and hold only while the
    // page lives and keeps that row.
    std::unique_ptr<SpacePage> makePage()
    {
        return std::make_unique<SpacePage>(window, store->space(space), FaviconStore::inMemory());
    }

    // Keeps the order of the entries, so comparing the result with a list's keys checks the order
    // as well as the members.
    static std::vector<Uuid> ids(const std::vector<std::shared_ptr<SidebarEntry>>& entries)
    {
        std::vector<Uuid> list;
        for (auto& entry : entries)
            list.push_back(entry->id());
        return list;
    }
};

TEST_F(SpacePageTest, RowsAppearForTheSpacesEntriesInSidebarOrder)
{
    auto loose = looseTabs(space, { "a.example", "b.example" });
    auto page = makePage();
    // The keys hold the fixed rows too, so this one comparison also proves that there is no
    // divider while the space has no folder.
    EXPECT_EQ(page->list().keys(),
        (std::vector { SpacePage::titleKey, SpacePage::newTabKey, loose[0]->id(), loose[1]->id() }));
    EXPECT_TRUE(page->titleRow());
    EXPECT_EQ(page->tabRow(loose[1]->id())->title(), "b.example");

    // The first folder brings the divider; rows are keyed and kept.
    auto* kept = page->tabRow(loose[0]->id());
    auto [folder, inFolder] = folderWith(space, { "c.example" });
    EXPECT_EQ(page->list().keys(),
        (std::vector { SpacePage::titleKey, folder->id(), SpacePage::dividerKey, SpacePage::newTabKey, loose[0]->id(),
            loose[1]->id() }));
    // Comparing pointers shows that the widget itself outlived the insertion; a fresh row under
    // the same key would fail here.
    EXPECT_EQ(page->tabRow(loose[0]->id()), kept);
    // A folder's tabs are keyed in the folder row's own list and not in the page's, yet the page's
    // tabRow() finds them as well.
    EXPECT_EQ(page->folderRow(folder->id())->rows().keys(), ids(inFolder));
    EXPECT_TRUE(page->tabRow(inFolder[0]->id()));

    // Another space's tabs never show here.
    auto other = addSpace("Other");
    looseTabs(other->id(), { "d.example" });
    // Still the six from above: title, folder, divider, new tab row and two loose tabs.
    EXPECT_EQ(page->list().keys().size(), 6u);
}

TEST_F(SpacePageTest, AClickOnARowSelectsItsTabAndEndsWhatWasOpen)
{
    auto loose = looseTabs(space, { "a.example", "b.example" });
    auto [folder, inFolder] = folderWith(space, { "c.example" });
    auto page = makePage();
    // Both a rename and the command bar are opened first, so that the one click below has
    // something to end besides moving the selection.
    window->setEditingFolderID(folder->id());
    window->openCommandBar(CommandBarMode::newTab);

    click(page->tabRow(loose[1]->id())->button());
    EXPECT_EQ(window->selectedEntryID.get(), loose[1]->id());
    EXPECT_FALSE(window->editingFolderID.get());
    EXPECT_FALSE(window->commandBar.get());
    EXPECT_TRUE(page->tabRow(loose[1]->id())->isSelected());
    EXPECT_FALSE(page->tabRow(loose[0]->id())->isSelected());
}

TEST_F(SpacePageTest, TheCloseButtonClosesTheTabAndKeepsItForReopening)
{
    auto loose = looseTabs(space, { "a.example", "b.example" });
    auto page = makePage();
    click(page->tabRow(loose[0]->id())->closeButton());
    // The test's shared pointer keeps the entry object alive after the close, so the store can
    // still be asked about it.
    EXPECT_FALSE(store->hasEntry(*loose[0]));
    ASSERT_FALSE(store->recentlyClosed().empty());
    EXPECT_EQ(page->list().keys(), (std::vector { SpacePage::titleKey, SpacePage::newTabKey, loose[1]->id() }));
}

TEST_F(SpacePageTest, APinnedTabLeavesThePagesForTheGridAndUnpinningBringsItBack)
{
    auto loose = looseTabs(space, { "a.example", "b.example" });
    auto other = addSpace("Other");
    auto page = makePage();
    // A second page over another space shows that pinning and unpinning touch only the page of the
    // tab's own space.
    auto otherPage = std::make_unique<SpacePage>(window, other, FaviconStore::inMemory());
    PinnedGrid grid(window, FaviconStore::inMemory());
    window->select(loose[1]);

    // Ctrl+D on the selected tab: it stands in the grid every space shows,
    // no longer among the page's rows.
    window->togglePin(loose[1]);
    ASSERT_TRUE(loose[1]->isPinned());
    EXPECT_EQ(page->list().keys(), (std::vector { SpacePage::titleKey, SpacePage::newTabKey, loose[0]->id() }));
    EXPECT_EQ(otherPage->list().keys(), (std::vector { SpacePage::titleKey, SpacePage::newTabKey }));
    EXPECT_FALSE(page->tabRow(loose[1]->id()));
    auto* tile = grid.tile(loose[1]->id());
    ASSERT_TRUE(tile);
    EXPECT_TRUE(tile->isSelected());

    // It is reached with a click from another tab, and unpinning brings it
    // back among the loose tabs.
    click(page->tabRow(loose[0]->id())->button());
    // The click before this one moved the selection to the other tab. Without it the tab would
    // still be selected from the start, and the next check would pass even if the tile ignored
    // clicks.
    click(tile->button());
    EXPECT_EQ(window->selectedEntryID.get(), loose[1]->id());
    window->togglePin(loose[1]);
    // The unpinned tab comes back at the top of the loose tabs, ahead of loose[0], although it
    // stood below it before it was pinned.
    EXPECT_EQ(page->list().keys(), (std::vector { SpacePage::titleKey, SpacePage::newTabKey, loose[1]->id(), loose[0]->id() }));
    EXPECT_EQ(otherPage->list().keys(), (std::vector { SpacePage::titleKey, SpacePage::newTabKey }));
    EXPECT_TRUE(grid.tiles().empty());
}

TEST_F(SpacePageTest, TheNewTabRowOpensTheCommandBarForANewTab)
{
    auto page = makePage();
    click(page->newTabRow()->button());
    EXPECT_EQ(window->commandBar.get(), CommandBarMode::newTab);
}

TEST_F(SpacePageTest, AClickOnAFolderOpensOrClosesItAndSavesAtOnce)
{
    // The last argument makes the folder closed, so its row starts with no rows for its tabs.
    auto [folder, inFolder] = folderWith(space, { "a.example", "b.example" }, false);
    auto page = makePage();
    auto* row = page->folderRow(folder->id());
    EXPECT_TRUE(row->rows().keys().empty());

    row->handleClick(1, false);
    EXPECT_TRUE(folder->isExpanded());
    // Asked straight after the click, so the save has to happen inside the click and not on a
    // later turn of the main loop.
    EXPECT_FALSE(store->modelContext()->hasChanges());
    EXPECT_EQ(row->rows().keys(), ids(inFolder));
    EXPECT_EQ(row->chevron().angle(), 90);
    // Its tabs now count as rows of the page for the selection.
    EXPECT_TRUE(page->shape().presentKeys().contains({ inFolder[0]->id(), folder->id() }));

    // The second argument says whether the click fell on the name. A single click there toggles
    // the folder just as one elsewhere on the header does; only the second click of a pair tells
    // the two apart.
    row->handleClick(1, true);
    EXPECT_FALSE(folder->isExpanded());
    EXPECT_TRUE(row->rows().keys().empty());
    EXPECT_EQ(row->chevron().angle(), 0);
}

TEST_F(SpacePageTest, AClickOnTheRowOfAFolderDeletedElsewhereChangesNothing)
{
    auto [folder, inFolder] = folderWith(space, { "a.example" }, false);
    // The row is made on its own, because a page would drop its row as soon as the folder is
    // deleted and leave nothing to click.
    FolderRow row(folder, window, true, {});
    store->deleteFolder(folder);
    row.handleClick(1, false);
    EXPECT_FALSE(folder->isExpanded());
    // A double click on its name still starts a rename, which the store
    // then ignores.
    row.handleClick(2, true);
    // The rename is held by the window as a folder's id, so it can start although the store no
    // longer has the folder.
    EXPECT_EQ(window->editingFolderID.get(), folder->id());
    row.nameField()->set_text("Gone");
    // Return has to end the rename even when the name cannot be stored; otherwise the window would
    // go on editing a folder that is gone.
    pressReturn(*row.nameField());
    EXPECT_EQ(folder->name(), "Folder");
    EXPECT_FALSE(window->editingFolderID.get());
}

TEST_F(SpacePageTest, ADoubleClickOnTheNameRenamesInPlaceAndLeavesTheFolderAsItWas)
{
    auto [folder, inFolder] = folderWith(space, { "a.example" });
    folder->setName("Work");
    auto page = makePage();
    auto* row = page->folderRow(folder->id());

    // A double click elsewhere on the header only toggles twice.
    row->handleClick(1, false);
    // The first click closes the open folder and the second opens it again, so two toggles leave
    // it as it began.
    row->handleClick(2, false);
    EXPECT_TRUE(folder->isExpanded());
    EXPECT_FALSE(row->nameField());

    row->handleClick(1, true);
    // On the name the pair does the same two toggles and also starts the rename, which is why the
    // folder is open again below while its name is being edited.
    row->handleClick(2, true);
    EXPECT_TRUE(folder->isExpanded());
    EXPECT_EQ(window->editingFolderID.get(), folder->id());
    ASSERT_TRUE(row->nameField());
    EXPECT_EQ(row->nameField()->get_text(), "Work");

    // White space around the name is trimmed, the newline included, while the space between the
    // words stays.
    row->nameField()->set_text("  Reading list \n");
    pressReturn(*row->nameField());
    EXPECT_EQ(folder->name(), "Reading list");
    EXPECT_FALSE(window->editingFolderID.get());
    // The field exists only during a rename; at other times nameField() gives null, so callers
    // must check it first.
    EXPECT_FALSE(row->nameField());
}

TEST_F(SpacePageTest, EscapeOrABlankNameKeepsTheOldName)
{
    auto [folder, inFolder] = folderWith(space, {});
    folder->setName("Work");
    auto page = makePage();
    auto* row = page->folderRow(folder->id());

    row->beginRename();
    row->nameField()->set_text("Play");
    // Cancelling throws the typed text away but still has to clear the window's editing folder, or
    // the row could not leave its rename.
    row->nameField()->cancel();
    EXPECT_EQ(folder->name(), "Work");
    EXPECT_FALSE(window->editingFolderID.get());

    row->beginRename();
    row->nameField()->set_text("   ");
    // A name of nothing but spaces is blank once trimmed. Committing it ends the rename like any
    // other commit and leaves the stored name alone.
    row->nameField()->commit();
    EXPECT_EQ(folder->name(), "Work");
    EXPECT_FALSE(window->editingFolderID.get());
}

TEST_F(SpacePageTest, ARenameTakenOverByAnotherFolderCommitsTheFirstName)
{
    auto [first, none1] = folderWith(space, {});
    auto [second, none2] = folderWith(space, {});
    auto page = makePage();
    auto* firstRow = page->folderRow(first->id());
    auto* secondRow = page->folderRow(second->id());

    firstRow->beginRename();
    firstRow->nameField()->set_text("Typed");
    // Nobody presses Return in the first field: the clicks on the other folder's name are what
    // commit "Typed". The order matters, since the first row's commit must not clear the editing
    // id once it names the second folder.
    secondRow->handleClick(1, true);
    secondRow->handleClick(2, true);
    EXPECT_EQ(first->name(), "Typed");
    EXPECT_FALSE(firstRow->nameField());
    // The first folder's commit did not end the second one's rename.
    EXPECT_EQ(window->editingFolderID.get(), second->id());
    EXPECT_TRUE(secondRow->nameField());

    // A single click on another header clears the rename and toggles it.
    bool wasExpanded = first->isExpanded();
    secondRow->nameField()->set_text("Second");
    firstRow->handleClick(1, false);
    EXPECT_EQ(second->name(), "Second");
    EXPECT_FALSE(window->editingFolderID.get());
    // Compared with the state noted before the click, so the check does not depend on whether the
    // folder began open or closed.
    EXPECT_NE(first->isExpanded(), wasExpanded);
}

TEST_F(SpacePageTest, DeletingAFolderMakesItsTabsLooseTabsOfTheSpace)
{
    auto [folder, inFolder] = folderWith(space, { "a.example" });
    auto page = makePage();
    page->folderRow(folder->id())->deleteFolder();
    EXPECT_FALSE(page->folderRow(folder->id()));
    EXPECT_TRUE(page->tabRow(inFolder[0]->id()));
    // With its only folder gone the space loses its divider too, and the freed tab stands below
    // the new tab row with the loose tabs.
    EXPECT_EQ(page->list().keys(), (std::vector { SpacePage::titleKey, SpacePage::newTabKey, inFolder[0]->id() }));
}

TEST_F(SpacePageTest, DrawingRowsStartsNoPageAndANotedBlockShowsOnItsRow)
{
    auto loose = looseTabs(space, { "a.example", "b.example" });
    auto page = makePage();
    window->setSelectedEntryID(loose[0]->id());
    // Gives work put off by the selection a chance to run, so that a page started a little later
    // would be caught as well.
    turnMainLoop();
    // A tab without a live page has blocked nothing, and drawing its row does
    // not make one.
    EXPECT_TRUE(pages->sessions().empty());
    EXPECT_FALSE(page->tabRow(loose[1]->id())->blockedNote().get_visible());

    // Asking for the session is what makes the live page; until here the list of sessions was
    // empty.
    auto session = pages->session(*loose[1]);
    store->tab(*loose[1])->setTitle("B");
    PageNotes notes;
    notes.blockedCount = 120;
    // The notes are set on the session directly, without loading a page that blocks anything. The
    // row must show them at once, as no turn of the main loop follows.
    PageSessionTesting::assign(session->pageNotes, notes);
    auto& note = page->tabRow(loose[1]->id())->blockedNote();
    EXPECT_TRUE(note.get_visible());
    EXPECT_EQ(note.count(), 120);
    EXPECT_EQ(note.get_tooltip_text(), "120 pop-ups or redirects blocked");

    // Empty notes hide the slot again while the session itself lives on.
    PageSessionTesting::assign(session->pageNotes, PageNotes());
    EXPECT_FALSE(note.get_visible());
}

TEST_F(SpacePageTest, AWideRowSpellsTheBlockedCountOutANarrowOneShowsTheHand)
{
    auto loose = looseTabs(space, { "a.example" });
    // The session and its count exist before either page is made, so each new row has to read
    // notes that are already there and not wait for a change.
    auto session = pages->session(*loose[0]);
    PageNotes notes;
    notes.blockedCount = 3;
    PageSessionTesting::assign(session->pageNotes, notes);

    auto wide = makePage();
    auto wideWindow = show(*wide, 420);
    turnMainLoop();
    auto* row = wide->tabRow(loose[0]->id());
    EXPECT_EQ(row->noteForm(), BlockedNoteLayout::Form::words);
    EXPECT_EQ(row->blockedNote().shownText(), "3 blocked");
    // Checked against the note's own measured width, so the sum holds whatever font the words are
    // drawn in.
    EXPECT_EQ(row->restingTrailingWidth(), row->blockedNote().widths().words + 4 + 20);

    auto narrow = makePage();
    auto narrowWindow = show(*narrow, 150);
    turnMainLoop();
    row = narrow->tabRow(loose[0]->id());
    EXPECT_EQ(row->noteForm(), BlockedNoteLayout::Form::compact);
    EXPECT_EQ(row->blockedNote().shownText(), "3");
    // The narrow form only makes sense if it takes less room than the words, so that is checked as
    // well.
    EXPECT_LT(row->blockedNote().widths().compact, row->blockedNote().widths().words);
}

// Under Reduce Motion no row moves: a change of the page's outline (a tab
// closed, a folder closed) replaces the whole list, its rows fading out in
// place while fresh ones fade in (at once, the desktop's animations being
// off). With animations, rows are kept and move on their own.
TEST_F(SpacePageTest, UnderReduceMotionAChangeOfTheOutlineReplacesTheWholeListInsteadOfMovingRows)
{
    // The setting is shared by the whole process. Tying it to a scope turns animations on again
    // even when a failed ASSERT leaves the test early.
    struct Animations {
        explicit Animations(bool on) { g_object_set(gtk_settings_get_default(), "gtk-enable-animations", gboolean(on), nullptr); }
        ~Animations() { g_object_set(gtk_settings_get_default(), "gtk-enable-animations", TRUE, nullptr); }
    };
    struct Row {
        const char* name;
        bool animations;
        bool replaces;
    } rows[] = {
        { "Reduce Motion", false, true },
        { "animations on", true, false },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Declared before the page and its window, so it is destroyed after them and the setting
        // holds for as long as they live.
        Animations animations(row.animations);
        auto shownSpace = addSpace(row.name);
        auto loose = looseTabs(shownSpace->id(), { "a.example", "b.example", "c.example" });
        auto [folder, inFolder] = folderWith(shownSpace->id(), { "e.example" });
        SpacePage page(window, shownSpace, FaviconStore::inMemory());
        auto shown = show(page);
        turnMainLoop();
        // Looks the rows up afresh on each call. It lists only rows that outlast both changes: the
        // tab closed by the first and the tab hidden by the second are left out, so a null always
        // means a lost row.
        auto rowsNow = [&] {
            return std::vector<Gtk::Widget*> { page.titleRow(), page.folderRow(folder->id()), page.newTabRow(),
                page.tabRow(loose[0]->id()), page.tabRow(loose[2]->id()) };
        };
        // Counts the widgets really in the list, among them old rows still fading out, which the
        // list's keys would not show.
        auto drawnRows = [&] {
            int children = 0;
            for (auto* child = page.list().get_first_child(); child; child = child->get_next_sibling())
                ++children;
            return children;
        };

        // The changes run one after the other on the same page, so the second starts from the
        // outline the first one left.
        for (auto& change : std::vector<std::function<void()>> { [&] { window->closeEntry(loose[1], true); },
                 [&] { folder->setIsExpanded(false); } }) {
            auto before = rowsNow();
            change();
            auto after = rowsNow();
            // The pointers from before the change are compared and never followed, because a
            // replaced row may already be freed.
            for (size_t index = 0; index < before.size(); ++index) {
                ASSERT_TRUE(after[index]);
                EXPECT_EQ(after[index] != before[index], row.replaces) << "row " << index;
            }
            if (row.replaces) {
                EXPECT_FALSE(page.list().isAnimating()) << "nothing moves";
                EXPECT_EQ(drawnRows(), int(page.list().keys().size())) << "the old list has gone";
            }
            // Lets the kept rows finish moving, so that the next change starts from a list at
            // rest.
            EXPECT_TRUE(waitFor([&] { return !page.list().isAnimating(); }));
        }
    }
}

// Rows made while the page is in a window are styled knowing their
// ancestors: a change of hover above them (the pointer passing between any
// two widgets of the window) does not style them again.
TEST_F(SpacePageTest, RowsMadeInAWindowDependOnNoAncestorsHover)
{
    auto page = makePage();
    auto shown = show(*page);
    // The tabs are opened only after the page is shown. Made the other way round, the rows would
    // exist before they had a window, which is not the case meant here.
    auto loose = looseTabs(space, { "a.example", "b.example", "c.example" });
    turnMainLoop();
    for (auto& entry : loose) {
        auto* row = page->tabRow(entry->id());
        ASSERT_TRUE(row);
        // GTK has deprecated style contexts, but their printed form tells which changes a widget's
        // style depends on. The recursive flag takes in the row's children too.
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        char* described = gtk_style_context_to_string(gtk_widget_get_style_context(GTK_WIDGET(row->gobj())),
            GtkStyleContextPrintFlags(GTK_STYLE_CONTEXT_PRINT_RECURSE | GTK_STYLE_CONTEXT_PRINT_SHOW_CHANGE));
        G_GNUC_END_IGNORE_DEPRECATIONS
        std::string text = described;
        // The string belongs to the caller; it is freed only after its text has been copied.
        g_free(described);
        EXPECT_EQ(text.find("parent-hover"), std::string::npos) << text;
    }
}

TEST_F(SpacePageTest, TheTitleShowsTheSpacesSymbolInItsColour)
{
    auto held = store->space(space);
    held->setSymbol("leaf");
    // The symbol's class takes the first colour's name alone: "sage+teal@80" gives
    // space-accent-sage, and "rose@50" below gives space-accent-rose.
    held->setColorName("sage+teal@80");
    auto page = makePage();
    auto* title = page->titleRow();
    EXPECT_EQ(title->nameLabel().get_text().raw(), held->name());
    EXPECT_EQ(title->symbol().get_icon_name(), "emoji-nature-symbolic");
    EXPECT_TRUE(title->symbol().has_css_class("space-accent-sage"));

    // The page already stands, so the title row has to follow the space by itself. It must also
    // take the old accent class off, or two of them would apply at once.
    held->setColorName("rose@50");
    held->setName("Home");
    EXPECT_TRUE(title->symbol().has_css_class("space-accent-rose"));
    EXPECT_FALSE(title->symbol().has_css_class("space-accent-sage"));
    EXPECT_EQ(title->nameLabel().get_text(), "Home");
}

} // namespace
} // namespace tavro::testing
