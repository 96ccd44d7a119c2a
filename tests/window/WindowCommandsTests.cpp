// Menu and keyboard commands of a window: Ctrl+W, Escape, bookmarks,
// folders, the Library and the archive's deletion.
#include "WindowFixture.h"
#include "engine/PageSessionTesting.h"

#include "engine/PageSession.h"
#include "store/BookmarkAddress.h"

using namespace tavro;
using namespace tavro::testing;

namespace {

// Checks what a window's commands decide and what they then do. Two table tests pass hand-made
// facts to the static rules closeTargetFor and escapeActionFor; a fixture test then shows that a
// real window gathers the same facts from its own state and its page's session. The remaining
// tests run bookmark, folder, Library and archive commands on a window and read the results from
// the window, the store and the defaults.
class WindowCommandsTest : public WindowFixture { };

using Close = WindowState::CloseTarget;
using Escape = WindowState::EscapeAction;

} // namespace

TEST(WindowCommandRules, CtrlWClosesTheFrontmostThing)
{
    // Rows run from the frontmost thing to the window itself, and the first ones also set facts
    // that belong further back, to prove the precedence. With the bar, the Library and a tab all
    // present, the bar is the one to close. Facts left out of a row are false.
    struct Row {
        const char* name;
        WindowState::CloseFacts facts;
        Close expected;
    } rows[] = {
        { "bar over the Library", { .commandBarOpen = true, .libraryOpen = true, .hasSelectedEntry = true }, Close::commandBar },
        { "the Library over a tab", { .libraryOpen = true, .hasSelectedEntry = true, .selectedEntryHasPopup = true }, Close::library },
        { "a pop-up over its tab", { .hasSelectedEntry = true, .selectedEntryHasPopup = true }, Close::popup },
        { "the tab", { .hasSelectedEntry = true }, Close::tab },
        { "nothing selected: the window", {}, Close::window },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(WindowState::closeTargetFor(row.facts), row.expected);
    }
}

TEST(WindowCommandRules, EscapeStopsALoadClosesTheLibraryOrPassesOn)
{
    using Facts = WindowState::EscapeFacts;
    // Outside the Library, the rows that expect passOn for a special reason also mark the page as
    // stoppable, so passing on proves that the reason outranks stopping the load. Inside the
    // Library the text fields matter: a bookmark's name field keeps Escape for itself, but with a
    // folder edit open as well the Library closes. Composing text passes Escape on in either
    // place, as the input method needs the key.
    struct Row {
        const char* name;
        EscapeFocus focus;
        Facts facts;
        Escape expected;
    } rows[] = {
        { "a loading page, nothing open", {}, { .pageIsStoppable = true }, Escape::stopLoading },
        { "a page not loading", {}, {}, Escape::passOn },
        { "focus inside the page", { .page = true }, { .pageIsStoppable = true }, Escape::passOn },
        { "composing outside the Library", { .composing = true }, { .pageIsStoppable = true }, Escape::passOn },
        { "the command bar open", {}, { .commandBarOpen = true, .pageIsStoppable = true }, Escape::passOn },
        { "a folder name in edit", {}, { .editingFolder = true, .pageIsStoppable = true }, Escape::passOn },
        { "a space sheet up", {}, { .spaceSheetUp = true, .pageIsStoppable = true }, Escape::passOn },
        { "Library, its search field", { .textField = true, .librarySearch = true }, { .libraryOpen = true }, Escape::passOn },
        { "Library, a bookmark's name field", { .textField = true }, { .libraryOpen = true, .editingBookmark = true }, Escape::passOn },
        { "Library, folder and bookmark edits", { .textField = true }, { .libraryOpen = true, .editingFolder = true, .editingBookmark = true }, Escape::closeLibrary },
        { "Library, another text field", { .textField = true }, { .libraryOpen = true }, Escape::closeLibrary },
        { "Library, composing in a field", { .textField = true, .composing = true }, { .libraryOpen = true }, Escape::passOn },
        { "Library, composing elsewhere", { .composing = true }, { .libraryOpen = true }, Escape::passOn },
        { "Library, no text field", { .page = true }, { .libraryOpen = true, .pageIsStoppable = true }, Escape::closeLibrary },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(WindowState::escapeActionFor(row.focus, row.facts), row.expected);
    }
}

TEST_F(WindowCommandsTest, TheWindowGathersTheFactsItsRulesDecideOn)
{
    auto tabs = looseTabs(space, { "a.example" });
    // A new window starts with its bar open, so commandBar is the first answer. Clearing the bar
    // with no tab selected leaves only the window to close; selecting a tab and opening the
    // Library then each put something in front.
    auto window = openWindow();
    EXPECT_EQ(window->closeTarget(), Close::commandBar);
    window->setCommandBar(std::nullopt);
    EXPECT_EQ(window->closeTarget(), Close::window);
    window->select(tabs[0]);
    EXPECT_EQ(window->closeTarget(), Close::tab);
    window->setLibrary(LibrarySection::history);
    EXPECT_EQ(window->closeTarget(), Close::library);

    // Escape stops the front page's load only while it loads, trusted and
    // without a fraud warning; never while the Library is open.
    EXPECT_EQ(window->handleEscape({}), Escape::closeLibrary);
    window->closeLibrary();
    EXPECT_EQ(window->handleEscape({}), Escape::passOn) << "a tab without a live page has nothing to stop";
    // Asking for the session gives the tab a live page, but one that isn't loading, so Escape
    // still passes on.
    auto session = pages->session(*tabs[0]);
    EXPECT_EQ(window->handleEscape({}), Escape::passOn);
    // The value is set directly because the store is asleep and no web view is there to report a
    // load.
    PageSessionTesting::set(session->loadingAsRead, true);
    EXPECT_EQ(window->handleEscape({}), Escape::stopLoading);
    PageSessionTesting::set(session->fraudWarning, FraudWarning { true, false });
    EXPECT_EQ(window->handleEscape({}), Escape::passOn);
    // Clearing the warning leaves the page loading and stoppable again, so the last passOn can
    // come only from the folder being edited. A random ID will do: what counts is that one is set.
    PageSessionTesting::set(session->fraudWarning, FraudWarning {});
    window->setEditingFolderID(Uuid::random());
    EXPECT_EQ(window->handleEscape({}), Escape::passOn);
}

TEST_F(WindowCommandsTest, TheBookmarkCommandFollowsTheStoredBookmarks)
{
    auto tabs = looseTabs(space, { "a.example" });
    // A tab without an address, which the looseTabs helper can't make.
    auto blank = store->addTab(std::make_shared<Tab>(Uuid::random(), std::nullopt, "", std::nullopt, clock, clock, false), space);
    auto window = openWindow();
    EXPECT_EQ(window->bookmarkCommand(*blank), std::nullopt) << "no address, no command";
    EXPECT_EQ(window->bookmarkCommand(*tabs[0]), BookmarkCommand::add);
    window->toggleBookmark(*tabs[0]);
    EXPECT_EQ(window->bookmarkCommand(*tabs[0]), BookmarkCommand::remove);
    // Bookmarks are looked up by their bookmark address rather than the raw URL, so the test
    // converts the URL the same way before asking the store.
    auto bookmark = store->bookmarkForAddress(*bookmarkAddress(url("https://a.example/")));
    ASSERT_TRUE(bookmark);
    EXPECT_EQ(bookmark->title(), "a.example") << "the display title of a tab without a title";
    window->toggleBookmark(*tabs[0]);
    EXPECT_EQ(window->bookmarkCommand(*tabs[0]), BookmarkCommand::add);
}

TEST_F(WindowCommandsTest, NewFoldersGoToTheTopAndOpenForRenaming)
{
    auto other = addSpace("Other");
    auto window = openWindow();
    // Hides the sidebar, without which the peek checked below would have no reason to happen.
    window->toggleSidebar();
    auto first = window->newFolder();
    // Two folders are made so that the order can be seen: the second must land above the first and
    // also take over the rename.
    auto second = window->newFolder();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(store->folders(space).front(), second);
    EXPECT_EQ(second->name(), "New Folder");
    EXPECT_EQ(window->editingFolderID.get(), second->id());
    EXPECT_TRUE(window->isSidebarPeeking.get()) << "the hidden sidebar peeks for the rename";

    // Making a folder in another space moves the window there, and the move is stored as the last
    // used space.
    auto elsewhere = window->newFolderInSpace(other);
    EXPECT_EQ(window->currentSpaceID.get(), other->id());
    EXPECT_EQ(defaults->stringForKey("mac.lastSpaceID"), other->id().string());
    EXPECT_EQ(store->folders(other->id()).front(), elsewhere);

    window->setLibrary(LibrarySection::history);
    // Read after the Library has opened, so that only the focus requested by the end of the rename
    // is counted. With the Library open, that focus goes to the Library.
    int libraryFocus = window->libraryFocusRequest;
    window->setEditingFolderID(elsewhere->id());
    window->finishFolderRename();
    EXPECT_FALSE(window->editingFolderID.get());
    EXPECT_EQ(window->libraryFocusRequest.get(), libraryFocus + 1);
}

TEST_F(WindowCommandsTest, BookmarkEditsAndTheArchiveConfirmationBelongToTheirSections)
{
    auto window = openWindow();
    window->setLibrary(LibrarySection::history);
    // Ignored, because the Library shows the history and not the bookmarks. The same call takes
    // effect once the section is right.
    window->editBookmark(3);
    EXPECT_FALSE(window->editingBookmarkID.get());
    window->presentLibrary(LibrarySection::bookmarks, true, true);
    EXPECT_EQ(window->lastLibrarySection.get(), LibrarySection::bookmarks);
    window->editBookmark(3);
    EXPECT_EQ(window->editingBookmarkID.get(), 3);
    window->endBookmarkEdit();
    EXPECT_FALSE(window->editingBookmarkID.get());

    // With both flags false the section is shown but not remembered, so the last section is still
    // bookmarks.
    window->presentLibrary(LibrarySection::archived, false, false);
    EXPECT_EQ(window->lastLibrarySection.get(), LibrarySection::bookmarks);
    window->askToDeleteArchive();
    EXPECT_FALSE(window->isConfirmingArchiveDeletion.get()) << "nothing archived: nothing to confirm";

    auto tabs = looseTabs(space, { "old.example" });
    // The confirmation opens only when there is something to delete, so a tab is archived before
    // asking again.
    store->archiveEntries({ tabs[0] }, clock);
    window->askToDeleteArchive();
    ASSERT_TRUE(window->isConfirmingArchiveDeletion.get());
    // Confirming does two things: it ends the question and empties the archive.
    window->confirmArchiveDeletion();
    EXPECT_FALSE(window->isConfirmingArchiveDeletion.get());
    EXPECT_TRUE(store->archivedTabs("").empty());

    window->askToDeleteArchive();
    window->setLibrary(LibrarySection::history);
    EXPECT_FALSE(window->isConfirmingArchiveDeletion.get()) << "another section ends the confirmation";
}

TEST_F(WindowCommandsTest, ClosingTheLibraryGivesThePageTheFocusBack)
{
    auto tabs = looseTabs(space, { "a.example" });
    auto window = openWindow();
    window->presentLibrary(LibrarySection::downloads, true, false);
    int focus = window->pageFocusRequest;
    window->closeLibrary();
    EXPECT_EQ(window->pageFocusRequest.get(), focus) << "no tab selected";
    window->select(tabs[0]);
    window->presentLibrary(LibrarySection::downloads, true, false);
    // Read again after the Library is presented, so that the difference comes from closing it
    // alone.
    focus = window->pageFocusRequest;
    window->closeLibrary();
    EXPECT_EQ(window->pageFocusRequest.get(), focus + 1);
    // A second close finds no Library open and must not pull the focus to the page again.
    window->closeLibrary();
    EXPECT_EQ(window->pageFocusRequest.get(), focus + 1);
}
