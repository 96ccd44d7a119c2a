// The Downloads section inside the Library panel of a window whose browser
// store holds a download store, as the program's does; and the section saved
// as pictures for people to look at (build/screenshots/library-downloads-
// light.png and -dark.png), which proves nothing a test could check, so the
// suite leaves it out: scripts/screenshots runs it with the other pictures.
#include "support/ScreenshotFile.h"
#include "LibraryDownloadsFixture.h"

#include "favicon/FaviconStore.h"
#include "library/LibraryPanel.h"
#include "store/BrowserStore.h"

#include <adwaita.h>

#include <filesystem>

using namespace tavro;
using namespace tavro::testing;
using namespace std::chrono_literals;

namespace {

class LibraryDownloadsPanelTest : public LibraryDownloadsTest {
protected:
    std::shared_ptr<WindowState> window;

    LibraryDownloadsPanelTest()
    {
        registry.reset();
        keepAsleep.disconnect();
        pages.reset();
        store.reset();
        container = ModelContainer::inMemory();
        store = BrowserStore::make(container, defaults, downloads, environment());
        store->setWindows(windows);
        pages = makeLivePages(store);
        keepAsleep = keepStoreAsleep();
        registry = makeRegistry();
        space = store->spaces()[0]->id();
        window = openWindow();
    }

    // A key press as the search field's key controllers hear it; whether
    // one took it.
    static bool press(LibraryPanel& panel, guint keyval, GdkModifierType state)
    {
        GListModel* controllers = gtk_widget_observe_controllers(GTK_WIDGET(panel.searchField().gobj()));
        gboolean handled = false;
        for (guint index = 0; index < g_list_model_get_n_items(controllers); ++index) {
            auto* controller = static_cast<GObject*>(g_list_model_get_item(controllers, index));
            if (GTK_IS_EVENT_CONTROLLER_KEY(controller) && !handled)
                g_signal_emit_by_name(controller, "key-pressed", keyval, 0u, state, &handled);
            g_object_unref(controller);
        }
        g_object_unref(controllers);
        return handled;
    }

    LibraryDownloadsList* listIn(LibraryPanel& panel)
    {
        auto found = withClass(panel, "library-downloads-list");
        return found.empty() ? nullptr : dynamic_cast<LibraryDownloadsList*>(Glib::wrap(found[0]));
    }
};

} // namespace

TEST_F(LibraryDownloadsPanelTest, TheDownloadsSectionListsTheWindowsDownloadsAndTakesTheSearch)
{
    auto done = start("quarterly-report.pdf");
    finish(done);
    start("dataset.csv", "data.example");
    window->presentLibrary(LibrarySection::downloads, true, false);
    auto* panel = Gtk::make_managed<LibraryPanel>(window, FaviconStore::inMemory());
    show(*panel);
    auto* list = listIn(*panel);
    ASSERT_TRUE(list) << "the Downloads section shows the download list";
    EXPECT_EQ(list->footerLabel().get_text(), "2 downloads · 1 in progress");

    panel->searchField().set_text("DATA");
    EXPECT_TRUE(runMainLoopUntil([&] { return list->model()->rows().size() == 1; }, 60s));
    EXPECT_EQ(list->model()->rows()[0].filename, "dataset.csv");

    // With the search field focused, Ctrl+Backspace is the field's own and
    // removes nothing; Shift+Delete cancels the running download, then
    // removes it.
    auto running = list->model()->highlightedItem()->id;
    panel->searchField().grab_focus();
    EXPECT_FALSE(press(*panel, GDK_KEY_BackSpace, GDK_CONTROL_MASK));
    EXPECT_FALSE(press(*panel, GDK_KEY_Delete, GdkModifierType(0))) << "plain Delete edits the text";
    EXPECT_EQ(itemOf(running).state, DownloadStore::State::inProgress());
    EXPECT_TRUE(press(*panel, GDK_KEY_Delete, GDK_SHIFT_MASK));
    EXPECT_EQ(itemOf(running).state, DownloadStore::State::cancelled());
    EXPECT_TRUE(press(*panel, GDK_KEY_Delete, GDK_SHIFT_MASK));
    EXPECT_EQ(downloads->items.get().size(), 1u);

    // Another section takes the list away; coming back makes it again.
    window->presentLibrary(LibrarySection::history, true, false);
    settle();
    EXPECT_FALSE(listIn(*panel));
    window->presentLibrary(LibrarySection::downloads, true, false);
    settle();
    EXPECT_TRUE(listIn(*panel));
}

TEST_F(LibraryDownloadsPanelTest, DISABLED_SavesTheDownloadsSectionLightAndDark)
{
    auto finished = start("Annual Report 2026 – final version with appendices.pdf", "reports.example");
    progress(finished, 0.5, 3'400'000);
    progress(finished, 1.0, 3'400'000);
    finish(finished);
    failed("installer-x86_64.tar.gz", "The server answered 404 Not Found");
    auto cancelled = start("holiday-photos.zip", "photos.example");
    downloads->cancel(cancelled);
    auto unknown = start("live-stream-recording.mkv", "video.example");
    (void)unknown;
    auto running = start("ubuntu-24.04-desktop-amd64.iso", "releases.example");
    progress(running, 0.42, 5'900'000'000);

    for (auto scheme : { ADW_COLOR_SCHEME_FORCE_LIGHT, ADW_COLOR_SCHEME_FORCE_DARK }) {
        adw_style_manager_set_color_scheme(adw_style_manager_get_default(), scheme);
        window->presentLibrary(LibrarySection::downloads, true, false);
        auto* panel = Gtk::make_managed<LibraryPanel>(window, FaviconStore::inMemory());
        auto& toplevel = show(*panel, 900, 600);
        auto* list = listIn(*panel);
        ASSERT_TRUE(list);
        // The pointer over the finished row shows its buttons.
        auto rows = list->rows();
        ASSERT_EQ(rows.size(), 5u);
        list->model()->highlight(rows[1]->listed()->id);
        settle();
        auto name = scheme == ADW_COLOR_SCHEME_FORCE_DARK ? "library-downloads-dark.png" : "library-downloads-light.png";
        EXPECT_TRUE(savePicture(GTK_WIDGET(toplevel.gobj()), screenshotFolder() / name));
        gtk_window_destroy(toplevel.gobj());
        toplevels.clear();
        settle();
    }
    adw_style_manager_set_color_scheme(adw_style_manager_get_default(), ADW_COLOR_SCHEME_DEFAULT);
}
