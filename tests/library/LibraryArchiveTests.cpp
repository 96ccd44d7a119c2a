// The Library's Archived list: rows, restoring in front or behind, deleting
// one tab or all of them after a confirmation that says how many go.
#include "../browser/UiFixture.h"

#include "favicon/FaviconStore.h"
#include "library/LibraryArchiveList.h"
#include "library/LibraryFooterButton.h"
#include "library/LibraryScrollList.h"

#include <gtkmm/adjustment.h>
#include <gtkmm/label.h>

using namespace tavro;
using namespace tavro::testing;
using namespace std::chrono_literals;

namespace {

// The window is opened by a member initializer, so it exists before a test body starts and
// showList can hand it to each list it builds.
class LibraryArchiveTest : public UiFixture {
protected:
    std::shared_ptr<WindowState> window = openWindow();

    // Archives one tab per host, the first archived last (so listed first).
    void archive(std::initializer_list<const char*> hosts)
    {
        // The reverse walk lets a test write hosts in the order it expects the rows. For one, two,
        // three, the tab of three is archived at the starting time, two a minute later and one two
        // minutes later, so a list with the newest first reads one, two, three.
        auto tabs = looseTabs(space, hosts);
        for (auto tab = tabs.rbegin(); tab != tabs.rend(); ++tab) {
            store->archiveEntries({ *tab }, clock);
            // Distinct times keep the order from depending on how ties are broken.
            clock += 1min;
        }
    }

    static std::vector<std::string> hosts(const LibraryArchiveList& list)
    {
        // Reads the model and not the widgets, so the result is right at once, without the main
        // loop having built any cells.
        std::vector<std::string> result;
        for (auto& row : list.model()->rows())
            result.push_back(row.host);
        return result;
    }

    LibraryArchiveList* showList()
    {
        // The window has to be in the archived section first: tests later read window->library to
        // see whether a key closed the Library or left it open.
        window->presentLibrary(LibrarySection::archived, true, false);
        // A managed widget belongs to the container it is put in, so the raw pointer is good only
        // while the list stays in the widget tree.
        auto* list = Gtk::make_managed<LibraryArchiveList>(window, FaviconStore::inMemory());
        show(*list);
        return list;
    }
};

} // namespace

TEST_F(LibraryArchiveTest, FooterAndConfirmationTexts)
{
    EXPECT_EQ(LibraryArchiveList::footerSummary(0), "");
    EXPECT_EQ(LibraryArchiveList::footerSummary(1), "1 archived tab");
    EXPECT_EQ(LibraryArchiveList::footerSummary(12), "12 archived tabs");

    // The count appears only when a search hides some tabs. With 5 of 5 shown the text is the
    // plain one even while searching; with 5 and 2 it names both numbers. Only a single match
    // takes the singular, so 0 reads "the 0 that match".
    struct Case {
        size_t total, shown;
        bool searching;
        const char* message;
    } cases[] = {
        { 5, 5, false, "Every archived tab is deleted for good. This can’t be undone." },
        { 5, 5, true, "Every archived tab is deleted for good. This can’t be undone." },
        { 5, 2, true, "All 5 archived tabs are deleted for good, not only the 2 that match the search. This can’t be undone." },
        { 5, 1, true, "All 5 archived tabs are deleted for good, not only the one that matches the search. This can’t be undone." },
        { 3, 0, true, "All 3 archived tabs are deleted for good, not only the 0 that match the search. This can’t be undone." },
    };
    for (auto& c : cases)
        EXPECT_EQ(LibraryArchiveList::deletionMessage(c.total, c.shown, c.searching), c.message);
}

TEST_F(LibraryArchiveTest, RestoringBehindKeepsTheLibraryAndInFrontSelects)
{
    // This list is built over an empty archive and kept, so that it can show further down that it
    // picks up tabs archived after it was made.
    auto* empty = showList();
    EXPECT_EQ(empty->emptyLabel().get_text(), "No archived tabs");
    EXPECT_FALSE(empty->footer().get_visible());

    archive({ "one.example", "two.example", "three.example" });
    auto* list = showList();
    EXPECT_EQ(hosts(*list), (std::vector<std::string> { "one.example", "two.example", "three.example" }));
    EXPECT_EQ(list->footerLabel().get_text(), "3 archived tabs");
    EXPECT_EQ(hosts(*empty).size(), 3u) << "a shown list follows the archive";

    // No key has moved the highlight yet, so this acts on the first row, one.example. Its tab
    // leaves the archive and the highlight passes to the row that takes its place.
    list->handleKey({ LibraryKey::openInBackground, 1 });
    EXPECT_EQ(hosts(*list), (std::vector<std::string> { "two.example", "three.example" }));
    EXPECT_EQ(window->library.get(), LibrarySection::archived);
    EXPECT_EQ(list->model()->highlightedItem()->host, "two.example");

    // Now two.example is restored in front: the Library closes, which leaves window->library
    // empty, and the window selects the restored tab.
    list->handleKey({ LibraryKey::open, 2 });
    EXPECT_FALSE(window->library.get());
    EXPECT_EQ(selectedHost(*window), "two.example");
    EXPECT_EQ(hosts(*list), (std::vector<std::string> { "three.example" }));
    EXPECT_EQ(list->footerLabel().get_text(), "1 archived tab");
}

// Opened on a long archive, the list makes cells for the rows in view
// only, and a row scrolled to gets one.
TEST_F(LibraryArchiveTest, ALongArchiveOpensWithCellsForTheRowsInViewOnly)
{
    // Far more rows than fit in view. Each tab is archived a minute after the one before it, so
    // site199 is the newest and site0 the oldest.
    std::vector<std::string> names;
    for (int index = 0; index < 200; ++index)
        names.push_back("site" + std::to_string(index) + ".example");
    for (auto& name : names) {
        auto tab = store->openNewTab(*Url::parse("https://" + name + "/"), space);
        store->archiveEntries({ tab }, clock);
        clock += 1min;
    }
    auto* list = showList();
    ASSERT_EQ(list->model()->rows().size(), 200u);
    auto shownTitles = [&] {
        // Walks the widget tree with a stack of its own. Titles come out in no row order, so the
        // checks below use only their number and whether one is present.
        std::vector<std::string> titles;
        std::vector<Gtk::Widget*> toVisit { list };
        while (!toVisit.empty()) {
            auto* widget = toVisit.back();
            toVisit.pop_back();
            // A cell can stay in the tree while its parent keeps it from being drawn. Both the
            // label and its direct parent must be child-visible to count. The cast relies on this
            // CSS class being put on labels only.
            if (widget->has_css_class("library-row-title") && widget->get_child_visible() && widget->get_parent()->get_child_visible())
                titles.push_back(static_cast<Gtk::Label*>(widget)->get_text());
            for (auto* child = widget->get_first_child(); child; child = child->get_next_sibling())
                toVisit.push_back(child);
        }
        return titles;
    };
    // Cells appear while the main loop runs, so the first count has to wait for them. The 60
    // seconds are a limit and not a delay.
    ASSERT_TRUE(runMainLoopUntil([&] { return !shownTitles().empty(); }, 60s));
    // A list that built every cell would give 200 here, so 40 leaves room for different row
    // heights and still tells the two apart.
    EXPECT_LT(shownTitles().size(), 40u);

    auto adjustment = list->scrollList().scroller().get_vadjustment();
    // The largest value an adjustment takes is its upper bound less one page: with an upper bound
    // of 8000 and a page of 600 that is 7400, which puts the last row in view.
    adjustment->set_value(adjustment->get_upper() - adjustment->get_page_size());
    auto last = list->model()->rows().back().title;
    EXPECT_TRUE(runMainLoopUntil([&] {
        auto titles = shownTitles();
        return std::find(titles.begin(), titles.end(), last) != titles.end();
    }, 60s)) << last;
    // Counted again after the scroll, since a list that only ever added cells could pass the first
    // check.
    EXPECT_LT(shownTitles().size(), 40u);
}

TEST_F(LibraryArchiveTest, RemoveKeyDeletesOneTabForGood)
{
    archive({ "one.example", "two.example" });
    auto* list = showList();
    list->handleKey({ LibraryKey::remove, 1 });
    EXPECT_EQ(hosts(*list), (std::vector<std::string> { "two.example" }));
    // The store is asked as well as the list, so a row that was merely hidden would not pass.
    EXPECT_EQ(store->archivedTabs("").size(), 1u);
    EXPECT_EQ(list->model()->rows().front().host, "two.example");
    list->handleKey({ LibraryKey::rename, 2 });
    EXPECT_EQ(hosts(*list).size(), 1u) << "archived tabs have no rename";
}

TEST_F(LibraryArchiveTest, DeleteAllAsksAndSaysHowManyGoUnderASearch)
{
    archive({ "alpha.example", "beta.example", "gamma.example" });
    auto* list = showList();
    ASSERT_TRUE(list->deleteAllButton());

    list->setQuery("beta");
    EXPECT_EQ(hosts(*list), (std::vector<std::string> { "beta.example" }));
    // The signal runs its handlers before the call returns, so the flag and the dialog can be read
    // right away without the main loop.
    g_signal_emit_by_name(list->deleteAllButton()->gobj(), "clicked");
    EXPECT_TRUE(window->isConfirmingArchiveDeletion.get());
    auto* dialog = list->confirmation();
    ASSERT_TRUE(dialog);
    EXPECT_STREQ(adw_message_dialog_get_body(dialog),
        "All 3 archived tabs are deleted for good, not only the one that matches the search. This can’t be undone.");

    // Any answer ends the question and the list lets go of its dialog, so the pointer from before
    // is not used again and later steps ask for confirmation() anew.
    adw_message_dialog_response(dialog, "cancel");
    EXPECT_FALSE(window->isConfirmingArchiveDeletion.get());
    EXPECT_FALSE(list->confirmation());
    EXPECT_EQ(store->archivedTabs("").size(), 3u);

    // Leaving the section dismisses the question.
    g_signal_emit_by_name(list->deleteAllButton()->gobj(), "clicked");
    ASSERT_TRUE(list->confirmation());
    window->presentLibrary(LibrarySection::history, true, false);
    EXPECT_FALSE(list->confirmation());
    EXPECT_EQ(store->archivedTabs("").size(), 3u);

    // Coming back to the section does not bring the question back; the button has to be clicked
    // again.
    window->presentLibrary(LibrarySection::archived, true, false);
    g_signal_emit_by_name(list->deleteAllButton()->gobj(), "clicked");
    ASSERT_TRUE(list->confirmation());
    // The search for beta is still set, yet all three tabs go, as the message said.
    adw_message_dialog_response(list->confirmation(), "delete");
    EXPECT_TRUE(store->archivedTabs("").empty());
    list->setQuery("");
    EXPECT_EQ(list->emptyLabel().get_text(), "No archived tabs");
}

TEST_F(LibraryArchiveTest, AfterAFailedLaunchReadNothingIsDeleted)
{
    // Saved before the second store is made, so that the tab is there for it to read.
    archive({ "kept.example" });
    store->save();
    // Only bookmark reads fail, so the archived tab still loads and has a row, while the launch as
    // a whole counts as failed. The failure is lifted straight after makeStore so that later reads
    // work.
    container->mainContext()->setFetchFailureForTesting(ModelKind::bookmark);
    auto failedStore = makeStore();
    container->mainContext()->setFetchFailureForTesting(std::nullopt);
    ASSERT_TRUE(failedStore->launchReadFailed());
    // The fixture's window belongs to the healthy store, so the failed one needs pages, a registry
    // and a window of its own, and showList can't be used.
    auto failedPages = makeLivePages(failedStore);
    auto failedRegistry = WindowRegistry::make(failedStore, failedPages, defaults, false, nullptr, registryEnvironment());
    auto failedWindow = failedRegistry->makeWindow(WindowState::SceneSelection { failedStore->spaces()[0]->id(), std::nullopt });
    failedWindow->presentLibrary(LibrarySection::archived, true, false);
    auto* list = Gtk::make_managed<LibraryArchiveList>(failedWindow, FaviconStore::inMemory());
    show(*list);
    ASSERT_EQ(list->model()->rows().size(), 1u);

    EXPECT_FALSE(list->deleteAllButton());
    int reveals = 0;
    list->model()->revealRequestChanged.connect([&] { ++reveals; });
    // The key is not ignored outright: the tab stays, but its row is asked to be revealed, which
    // the counter sees once.
    list->handleKey({ LibraryKey::remove, 1 });
    EXPECT_EQ(list->model()->rows().size(), 1u);
    EXPECT_EQ(reveals, 1);
    for (auto* button : withClass(*list, "library-remove-button"))
        EXPECT_FALSE(gtk_widget_get_visible(button));
}
