// The Library over a browser window, saved as pictures for people to look
// at (build/screenshots/library-SECTION-SCHEME.png): History, Bookmarks and
// Archived, and a bookmark being renamed, each under a light and a dark
// desktop.
// It proves nothing a test could check, so the suite leaves it out: run it
// with --gtest_also_run_disabled_tests --gtest_filter='*Screenshot*'.
#include "support/ScreenshotFile.h"
#include "../browser/UiFixture.h"

#include "browser/BrowserWindow.h"
#include "favicon/FaviconStore.h"
#include "library/LibraryPanel.h"
#include "store/Calendar.h"
#include "store/HistoryEntry.h"
#include "store/LibraryBookmark.h"

#include <adwaita.h>
#include <gtk/gtk.h>

#include <filesystem>

using namespace tavro;
using namespace tavro::testing;
using namespace std::chrono_literals;

namespace {

// Fills the fixture's store with visits, bookmarks and archived tabs, puts one browser window over
// it and saves that window as pictures. The window state picks the section and the view follows
// it, with settle() run between a change and its picture so the new state is on screen. The data
// is saved before the view is made, and the view is attached to its toplevel before the Library is
// presented and detached at the end. Two schemes by three sections and one rename make eight
// files.
class LibraryScreenshotTest : public UiFixture {
protected:
    std::shared_ptr<WindowState> window = openWindow();
};

} // namespace

TEST_F(LibraryScreenshotTest, DISABLED_SavesEachSectionLightAndDark)
{
    const char* pages[][2] = { { "https://www.gnome.org/", "GNOME" }, { "https://docs.gtk.org/gtk4/", "GTK 4 Reference" },
        { "https://en.wikipedia.org/wiki/Crème_brûlée", "Crème brûlée - Wikipedia" },
        { "https://lwn.net/", "LWN.net" }, { "https://news.example/today", "Morning News: the long read" } };
    int minutes = 1;
    // Minutes run 1, 38, 75, 112, 149. A page gets one visit that long before the clock and
    // another the same stretch before yesterday's time, so five pages make ten visits in two
    // groups a day apart.
    for (auto& page : pages) {
        store->modelContext()->insert(std::make_shared<HistoryEntry>(url(page[0]), page[1], clock - std::chrono::minutes(minutes)));
        store->modelContext()->insert(std::make_shared<HistoryEntry>(url(page[0]), page[1],
            *Calendar::current().addingDays(-1, clock) - std::chrono::minutes(minutes)));
        minutes += 37;
    }
    store->toggleBookmark(url("https://docs.gtk.org/gtk4/"), "GTK 4 Reference");
    // The fixture's clock moves on a second between toggles, so no two bookmarks are made at the
    // same reading of it.
    clock += 1s;
    store->toggleBookmark(url("https://blog.example/"), "");
    clock += 1s;
    store->toggleBookmark(url("https://www.gnome.org/"), "GNOME");
    auto tabs = looseTabs(space, { "lwn.net", "news.example", "calendar.example" });
    store->tab(*tabs[0])->setTitle("LWN.net");
    store->tab(*tabs[1])->setTitle("Morning News: the long read");
    // The third tab, calendar.example, is left out and stays unarchived.
    store->archiveEntries({ tabs[0], tabs[1] }, clock - 2h);
    store->save();

    auto* view = Gtk::make_managed<BrowserWindow>(window, FaviconStore::inMemory());
    auto& toplevel = show(*view, 1200, 760);
    view->attach(toplevel.gobj());
    settle();
    auto* manager = adw_style_manager_get_default();
    const std::pair<AdwColorScheme, const char*> schemes[] = { { ADW_COLOR_SCHEME_FORCE_LIGHT, "light" },
        { ADW_COLOR_SCHEME_FORCE_DARK, "dark" } };
    const std::pair<LibrarySection, const char*> sections[] = { { LibrarySection::history, "history" },
        { LibrarySection::bookmarks, "bookmarks" }, { LibrarySection::archived, "archived" } };
    for (auto [scheme, schemeName] : schemes) {
        adw_style_manager_set_color_scheme(manager, scheme);
        for (auto [section, sectionName] : sections) {
            window->presentLibrary(section, true, true);
            settle();
            ASSERT_TRUE(view->libraryPanel());
            settle();
            auto file = screenshotFolder() / (std::string("library-") + sectionName + "-" + schemeName + ".png");
            ASSERT_TRUE(savePicture(GTK_WIDGET(toplevel.gobj()), file)) << file;
        }
        // A bookmark's name being typed.
        window->presentLibrary(LibrarySection::bookmarks, true, true);
        settle();
        // Index 1 is there because three bookmarks were added above.
        window->editBookmark(store->bookmarkRows()[1].id);
        settle();
        auto file = screenshotFolder() / (std::string("library-renaming-") + schemeName + ".png");
        ASSERT_TRUE(savePicture(GTK_WIDGET(toplevel.gobj()), file)) << file;
        // The edit ends before the Library closes, so the dark round does not start with a name
        // still being typed.
        window->endBookmarkEdit();
        window->closeLibrary();
        settle();
    }
    // The style manager serves the whole process, so a forced scheme would carry over into
    // whatever is drawn next.
    adw_style_manager_set_color_scheme(manager, ADW_COLOR_SCHEME_DEFAULT);
    view->detach();
}
