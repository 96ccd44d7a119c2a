// The Library's Bookmarks list: rows, footer, opening, removing, renaming a
// bookmark in place, and nothing changed after a failed launch read.
#include "../browser/UiFixture.h"

#include "favicon/FaviconStore.h"
#include "library/LibraryBookmarkList.h"
#include "library/LibraryRenameDraft.h"
#include "store/Bookmark.h"

#include <gtkmm/entry.h>

using namespace tavro;
using namespace tavro::testing;
using namespace std::chrono_literals;

namespace {

// Tests build their own lists over this window, some before and some after adding bookmarks, so
// that following the store is tested too.
class LibraryBookmarkTest : public UiFixture {
protected:
    std::shared_ptr<WindowState> window = openWindow();

    void bookmark(const char* address, const char* title)
    {
        // The store call toggles, so each test passes an address only once; a second call would
        // not add another row.
        store->toggleBookmark(url(address), title);
        clock += 1s; // newest first needs distinct times
    }

    static std::vector<std::string> titles(const LibraryBookmarkList& list)
    {
        std::vector<std::string> result;
        // An untitled row comes out as its host in brackets, such as "(untitled.example)", which
        // tells it apart from a row whose title happens to be its host.
        for (auto& row : list.model()->rows())
            result.push_back(row.title.empty() ? "(" + row.host + ")" : row.title);
        return result;
    }

    // The name field of the row being edited, once it is shown and focused.
    static Gtk::Entry* focusedField(LibraryBookmarkList& list)
    {
        // Returns null until some field is both mapped and focused, so callers poll it from the
        // main loop. Focus is looked up on the widget's root, and an unmapped field is skipped
        // before that lookup.
        for (auto* widget : withClass(list, "library-rename-field")) {
            // An entry's focus sits on its inner text widget.
            auto* focus = gtk_widget_get_mapped(widget) ? gtk_root_get_focus(gtk_widget_get_root(widget)) : nullptr;
            // The first argument is the descendant: this asks whether the focused widget lies
            // inside the entry.
            if (focus && gtk_widget_is_ancestor(focus, widget))
                return dynamic_cast<Gtk::Entry*>(Glib::wrap(widget));
        }
        return nullptr;
    }

    static bool anyFieldShown(LibraryBookmarkList& list)
    {
        // Focus is left out on purpose here: a field that lost focus but stayed on screen must
        // still count as shown.
        for (auto* widget : withClass(list, "library-rename-field")) {
            if (gtk_widget_get_mapped(widget))
                return true;
        }
        return false;
    }

    std::string storedTitle(const char* host)
    {
        // Asks the store and not the list, so a name that changed on screen only is not taken for
        // a saved one. "(gone)" keeps a missing bookmark apart from one with an empty title.
        for (auto& row : store->bookmarkRows()) {
            if (row.host == host)
                return row.title;
        }
        return "(gone)";
    }
};

} // namespace

TEST(LibraryRenameDraftTest, AnEditEndsOnceWithTheTextAsTyped)
{
    using Kind = LibraryRenameDraft::Outcome::Kind;
    // Every draft starts from "News". The comparison is exact, so " News " is a rename although
    // trimming would give the old name back, and cancelling yields unchanged whatever was typed.
    struct Case {
        const char* name;
        const char* typed;
        bool cancelled;
        Kind kind;
    } cases[] = {
        { "unchanged text", "News", false, Kind::unchanged },
        { "typed and returned", "Daily news", false, Kind::rename },
        { "typed then escaped", "Daily news", true, Kind::unchanged },
        { "spaces are the store's to trim", " News ", false, Kind::rename },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new draft for each case, because a draft can be ended only once.
        LibraryRenameDraft draft { "News", c.typed, false };
        auto outcome = draft.end(c.cancelled);
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->kind, c.kind);
        // The text has a meaning only for a rename, so it is not compared for the other outcome.
        if (c.kind == Kind::rename) {
            EXPECT_EQ(outcome->text, c.typed);
        }
        // Return ends the edit, and the field then loses focus and ends it again. The second call
        // gives no outcome, so one edit can't be stored twice.
        EXPECT_FALSE(draft.end(false)) << "the focus loss after Return does nothing more";
    }
}

TEST_F(LibraryBookmarkTest, RowsFooterSearchAndOpening)
{
    EXPECT_EQ(LibraryBookmarkList::footerSummary(0), "");
    EXPECT_EQ(LibraryBookmarkList::footerSummary(1), "1 bookmark");
    EXPECT_EQ(LibraryBookmarkList::footerSummary(12), "12 bookmarks");

    // The list is made while there are no bookmarks, so the rows checked below can only come from
    // its following the store.
    window->presentLibrary(LibrarySection::bookmarks, true, false);
    auto* list = Gtk::make_managed<LibraryBookmarkList>(window, FaviconStore::inMemory());
    show(*list);
    EXPECT_TRUE(list->emptyLabel().get_visible());
    EXPECT_EQ(list->emptyLabel().get_text(), "No bookmarks yet");
    EXPECT_FALSE(list->footer().get_visible());

    bookmark("https://old.example/", "Old Page");
    bookmark("https://untitled.example/", "");
    bookmark("https://new.example/", "Crème Page");
    EXPECT_EQ(titles(*list), (std::vector<std::string> { "Crème Page", "(untitled.example)", "Old Page" }))
        << "the list follows the store, newest first";
    EXPECT_EQ(list->footerLabel().get_text(), "3 bookmarks");

    // The search ignores both case and accents: "CREME" finds "Crème Page".
    list->setQuery("CREME");
    EXPECT_EQ(titles(*list), (std::vector<std::string> { "Crème Page" }));
    list->setQuery("nothing at all");
    // The empty label has two texts: this one when a search finds nothing, the earlier one when
    // there are no bookmarks at all.
    EXPECT_EQ(list->emptyLabel().get_text(), "No matches");
    EXPECT_FALSE(list->footer().get_visible());
    // All three rows have to be back before the keys below, which count on the untitled bookmark
    // being second.
    list->setQuery("");

    // Ctrl+Return opens behind and keeps the Library; Return opens in front.
    auto before = store->allEntries().size();
    list->handleKey({ LibraryKey::down, 1 });
    // Opening leaves the bookmark and its highlight in place, so both open keys act on
    // untitled.example and each adds one tab: before + 1, then before + 2.
    list->handleKey({ LibraryKey::openInBackground, 2 });
    EXPECT_EQ(store->allEntries().size(), before + 1);
    EXPECT_EQ(window->library.get(), LibrarySection::bookmarks);
    list->handleKey({ LibraryKey::open, 3 });
    EXPECT_EQ(store->allEntries().size(), before + 2);
    EXPECT_FALSE(window->library.get());
    EXPECT_EQ(selectedHost(*window), "untitled.example");
    EXPECT_EQ(store->bookmarkRows().size(), 3u) << "opening removes nothing";
}

TEST_F(LibraryBookmarkTest, RemoveKeyRemovesTheHighlightedBookmarkAndRevealsTheNext)
{
    bookmark("https://a.example/", "A");
    bookmark("https://b.example/", "B");
    bookmark("https://c.example/", "C");
    auto* list = Gtk::make_managed<LibraryBookmarkList>(window, FaviconStore::inMemory());
    show(*list);
    int reveals = 0;
    // Connected before the first key, so that the count covers both keys: one reveal for the move
    // down to B and one for the removal.
    list->model()->revealRequestChanged.connect([&] { ++reveals; });

    list->handleKey({ LibraryKey::down, 1 }); // C is first; B is highlighted
    list->handleKey({ LibraryKey::remove, 2 });
    EXPECT_EQ(titles(*list), (std::vector<std::string> { "C", "A" }));
    // A moves up into B's place and takes the highlight, so pressing the key again would go on
    // down the list.
    EXPECT_EQ(list->model()->highlightedItem()->title, "A");
    EXPECT_EQ(reveals, 2);
    EXPECT_EQ(store->bookmarkRows().size(), 2u);
}

TEST_F(LibraryBookmarkTest, RenamingInPlace)
{
    // News is added first and is therefore the older: the untitled blog is row 0 and gets the
    // first edit, and News is row 1, where its id is read further down.
    bookmark("https://news.example/", "News");
    bookmark("https://blog.example/", "");
    window->presentLibrary(LibrarySection::bookmarks, true, false);
    auto* list = Gtk::make_managed<LibraryBookmarkList>(window, FaviconStore::inMemory());
    show(*list);

    // The rename key edits the highlighted row; an untitled one starts with its host.
    list->handleKey({ LibraryKey::rename, 1 });
    Gtk::Entry* field = nullptr;
    // The assignment inside the condition is meant: it keeps the field that was found. Each edit
    // looks the field up afresh instead of relying on the widget of an earlier one.
    ASSERT_TRUE(runMainLoopUntil([&] { return (field = focusedField(*list)); }));
    EXPECT_EQ(field->get_text(), "blog.example");
    field->set_text("  My Blog \n");
    // An entry emits this signal when Return is pressed, so the test needs no real key event.
    g_signal_emit_by_name(field->gobj(), "activate");
    EXPECT_EQ(storedTitle("blog.example"), "My Blog") << "stored trimmed";
    EXPECT_FALSE(window->editingBookmarkID.get());
    // The store and the window's editing id change at once, but the field leaves the screen only
    // when the main loop has run.
    settle();
    EXPECT_FALSE(anyFieldShown(*list));

    // Escape after typing keeps the name.
    auto newsID = store->bookmarkRows()[1].id;
    // Starts the edit through the window this time and not by a key in the list, so the highlight
    // has to follow the edited bookmark.
    window->editBookmark(newsID);
    ASSERT_TRUE(runMainLoopUntil([&] { return (field = focusedField(*list)); }));
    EXPECT_EQ(list->model()->highlightedItem()->id, newsID) << "the edited row takes the highlight";
    field->set_text("Changed");
    // Escape in the field cancels.
    auto* keys = [&]() -> GtkEventController* {
        // The entry's key controller is looked up so that the test can send it Escape. The call
        // returns a new list model that the caller must release.
        auto controllers = gtk_widget_observe_controllers(GTK_WIDGET(field->gobj()));
        GtkEventController* found = nullptr;
        for (guint index = 0; index < g_list_model_get_n_items(controllers) && !found; ++index) {
            auto* controller = GTK_EVENT_CONTROLLER(g_list_model_get_item(controllers, index));
            if (GTK_IS_EVENT_CONTROLLER_KEY(controller))
                found = controller;
            // Getting an item adds a reference, which is dropped here. The widget holds its own,
            // so the controller found stays valid after this.
            g_object_unref(controller);
        }
        g_object_unref(controllers);
        return found;
    }();
    ASSERT_TRUE(keys);
    gboolean handled = FALSE;
    // The signal returns a boolean, so the last argument is where the answer is written. True
    // means the field took Escape and the key goes no further.
    g_signal_emit_by_name(keys, "key-pressed", GDK_KEY_Escape, 9u, GdkModifierType(0), &handled);
    EXPECT_TRUE(handled);
    EXPECT_EQ(storedTitle("news.example"), "News");
    EXPECT_FALSE(window->editingBookmarkID.get());

    // Leaving the section while typing commits what was typed.
    window->editBookmark(newsID);
    ASSERT_TRUE(runMainLoopUntil([&] { return (field = focusedField(*list)); }));
    field->set_text("Morning News");
    // Leaving differs from Escape: the typed text is kept. The stored title is read before the
    // main loop runs again, so the commit has to happen within this call.
    window->presentLibrary(LibrarySection::history, true, false);
    EXPECT_EQ(storedTitle("news.example"), "Morning News");
    settle();
    EXPECT_FALSE(anyFieldShown(*list));

    // A name of spaces only leaves the title.
    window->presentLibrary(LibrarySection::bookmarks, true, false);
    window->editBookmark(newsID);
    ASSERT_TRUE(runMainLoopUntil([&] { return (field = focusedField(*list)); }));
    // Three spaces differ from "Morning News", so the comparison alone would not stop this. The
    // edit still ends normally and the stored title stays as it was.
    field->set_text("   ");
    g_signal_emit_by_name(field->gobj(), "activate");
    EXPECT_EQ(storedTitle("news.example"), "Morning News");
    EXPECT_FALSE(window->editingBookmarkID.get());
}

TEST_F(LibraryBookmarkTest, AfterAFailedLaunchReadBookmarksAreNotChanged)
{
    bookmark("https://kept.example/", "Kept");
    store->save();
    // Tabs are the kind that fails here, so the bookmark itself is read and has a row. This shows
    // that one failed kind is enough to stop changes to the others.
    container->mainContext()->setFetchFailureForTesting(ModelKind::tab);
    auto failedStore = makeStore();
    container->mainContext()->setFetchFailureForTesting(std::nullopt);
    ASSERT_TRUE(failedStore->launchReadFailed());
    auto failedPages = makeLivePages(failedStore);
    auto failedRegistry = WindowRegistry::make(failedStore, failedPages, defaults, false, nullptr, registryEnvironment());
    auto failedWindow = failedRegistry->makeWindow(WindowState::SceneSelection { failedStore->spaces()[0]->id(), std::nullopt });
    failedWindow->presentLibrary(LibrarySection::bookmarks, true, false);
    auto* list = Gtk::make_managed<LibraryBookmarkList>(failedWindow, FaviconStore::inMemory());
    show(*list);
    ASSERT_EQ(list->model()->rows().size(), 1u);

    int reveals = 0;
    list->model()->revealRequestChanged.connect([&] { ++reveals; });
    // The key leaves the bookmark alone and only asks for its row to be revealed.
    list->handleKey({ LibraryKey::remove, 1 });
    EXPECT_EQ(list->model()->rows().size(), 1u) << "a removal could not be saved";
    EXPECT_EQ(reveals, 1);
    list->handleKey({ LibraryKey::rename, 2 });
    // The edit never begins, so nobody can type a name that would then be lost.
    EXPECT_FALSE(failedWindow->editingBookmarkID.get());
    for (auto* button : withClass(*list, "library-remove-button"))
        EXPECT_FALSE(gtk_widget_get_visible(button)) << "no pencil, no remove button";
    // Opening still works: it changes no bookmark.
    list->handleKey({ LibraryKey::open, 3 });
    EXPECT_FALSE(failedWindow->library.get());
}
