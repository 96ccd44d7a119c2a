// A window-like harness around the sidebar, saved as a picture for people to
// look at (build/screenshots/sidebar.png): folders open and closed, loose
// tabs, pinned tiles, a selected tab, a blocked note and mark and a
// plain-HTTP page in the pill.
// It proves nothing a test could check, so the suite leaves it out:
// scripts/screenshots runs it with the other pictures.
#include "support/ScreenshotFile.h"
#include "SidebarFixture.h"
#include "engine/PageSessionTesting.h"

#include "design/KitColor.h"
#include "engine/PageSession.h"
#include "favicon/FaviconStore.h"
#include "sidebar/SidebarView.h"
#include "sidebar/SpacePage.h"

#include <gtk/gtk.h>
#include <gtkmm/box.h>

#include <filesystem>

namespace tavro::testing {
namespace {

class SidebarScreenshotTest : public SidebarFixture {};

TEST_F(SidebarScreenshotTest, DISABLED_SavesASidebarWithTabsAndFolders)
{
    auto held = store->space(space);
    held->setName("Personal");
    held->setSymbol("leaf");
    held->setColorName("sage+teal@80");
    auto [reading, inReading] = folderWith(space, { "en.wikipedia.org", "arxiv.org", "lwn.net" });
    reading->setName("Reading");
    auto [work, inWork] = folderWith(space, { "calendar.example" }, false);
    work->setName("Work");
    auto loose = looseTabs(space, { "news.example", "www.gnome.org", "mail.example", "docs.gtk.org" });
    store->tab(*inReading[0])->setTitle("GTK - Wikipedia");
    store->tab(*inReading[1])->setTitle("arXiv.org e-Print archive");
    store->tab(*loose[0])->setTitle("Morning News: the long read on a slow Tuesday");
    store->tab(*loose[1])->setTitle("GNOME");
    store->tab(*loose[3])->setTitle("GTK Documentation");

    auto news = pages->session(*loose[0]);
    PageSessionTesting::set(news->url, url("http://news.example/today"));
    PageSessionTesting::set(news->committedPage, url("http://news.example/today"));
    PageNotes notes;
    notes.blockedCount = 3;
    PageSessionTesting::assign(news->pageNotes, notes);
    // Pinned tabs, one selected before and one whose page blocked pop-ups.
    auto mail = pinnedTab("mail.example");
    pinnedTab("calendar.example");
    pinnedTab("music.example");
    pinnedTab("chat.example");
    auto notesTab = pinnedTab("notes.example");
    auto mailPage = pages->session(*mail);
    PageSessionTesting::assign(mailPage->pageNotes, notes);
    window->select(notesTab);
    window->select(loose[0]);

    // The browser window draws the space's backdrop behind its sidebar; the
    // harness stands in with the dark floor.
    auto* harness = Gtk::make_managed<Gtk::Box>();
    harness->add_css_class(KitColor::Fill::floor);
    auto* view = Gtk::make_managed<SidebarView>(window, FaviconStore::inMemory());
    view->set_hexpand(true);
    harness->append(*view);
    auto shown = show(*harness, 260, 560);
    auto* page = view->currentPage();
    ASSERT_TRUE(page);
    EXPECT_TRUE(waitFor([&] { return !page->list().isAnimating(); }));
    turnMainLoop();

    auto file = screenshotFolder() / "sidebar.png";
    ASSERT_TRUE(savePicture(GTK_WIDGET(shown.window->gobj()), file));
}

} // namespace
} // namespace tavro::testing
