// The Library under real keys (xdotool): Shift+Tab takes the keyboard to the
// section bar, where Left and Right change the section and typing goes on
// with the search; Tab walks the search field, the list and its footer
// button, each wearing the Library's focus ring while it has the keyboard;
// and while an input method composes in the search field, Return and Escape
// are the input method's and never open a row or close the Library.
#include "../browser/UiFixture.h"

#include "browser/BrowserWindow.h"
#include "favicon/FaviconStore.h"
#include "library/LibraryFooterButton.h"
#include "library/LibraryHistoryList.h"
#include "library/LibraryPanel.h"
#include "library/LibraryScrollList.h"
#include "library/LibrarySectionBar.h"
#include "store/HistoryEntry.h"
#include "store/LibraryListModel.h"
#include "support/RealInput.h"
#include "support/RenderedWindow.h"

#include <adwaita.h>
#include <gdk/x11/gdkx.h>

using namespace tavro;
using namespace tavro::testing;
using namespace std::chrono_literals;

namespace {

class LibraryKeyboardInputTest : public UiFixture {
protected:
    std::shared_ptr<WindowState> window;
    BrowserWindow* view = nullptr;
    Gtk::Window* toplevel = nullptr;

    void SetUp() override
    {
        UiFixture::SetUp();
        if (IsSkipped())
            return;
        if (!realInputAvailable() || !GDK_IS_X11_DISPLAY(gdk_display_get_default()))
            GTEST_SKIP() << "needs an X display and xdotool";
        // The desktop's accent colour, which the focus ring takes, comes with
        // libadwaita's style sheet, as in the program.
        adw_init();
        // The input method every desktop has: Ctrl+Shift+U starts composing
        // a character by its code.
        g_object_set(gtk_settings_get_default(), "gtk-im-module", "gtk-im-context-simple", nullptr);
        for (int index = 0; index < 3; ++index) {
            auto address = "https://site" + std::to_string(index) + ".example/";
            store->modelContext()->insert(std::make_shared<HistoryEntry>(
                url(address.c_str()), "Visit " + std::to_string(index), clock - std::chrono::minutes(index + 1)));
        }
        store->save();
        window = openWindow();
        // The pointer rests away from the card: a row under it would take
        // the highlight from the keys.
        runWhileLooping("xdotool mousemove 1590 990");
        view = Gtk::make_managed<BrowserWindow>(window, FaviconStore::inMemory());
        toplevel = &show(*view, 1200, 760);
        view->attach(toplevel->gobj());
        auto xid = gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(toplevel->gobj())));
        runWhileLooping("xdotool windowfocus --sync " + std::to_string(xid));
        ASSERT_TRUE(runMainLoopUntil([&] { return toplevel->is_active(); }, 60s));
        window->presentLibrary(LibrarySection::history, true, true);
        ASSERT_TRUE(panel());
        ASSERT_TRUE(runMainLoopUntil([&] { return focusIn(panel()->searchField()); }, 60s));
        settleRealInput();
    }

    void TearDown() override
    {
        if (view)
            view->detach();
        UiFixture::TearDown();
    }

    LibraryPanel* panel() { return view->libraryPanel(); }
    LibrarySearchField& field() { return panel()->searchField(); }
    bool focusIn(Gtk::Widget& widget)
    {
        auto* focused = toplevel->get_focus();
        return focused && (focused == &widget || focused->is_ancestor(widget));
    }
    std::string highlightedTitle()
    {
        auto item = panel()->historyList()->model()->highlightedItem();
        return item ? item->title : "";
    }

    // Sends keys and waits until the window has handled them.
    void keys(const std::string& names, const std::function<bool()>& handled)
    {
        runWhileLooping("xdotool key --clearmodifiers --delay 40 " + names);
        EXPECT_TRUE(runMainLoopUntil(handled, 60s)) << names;
        settleRealInput();
    }

    // The colours just outside the widget's leading edge, where the ring lies.
    std::vector<GdkRGBA> besideLeadingEdge(Gtk::Widget& widget)
    {
        std::vector<GdkRGBA> colours;
        auto rendered = renderWindow(*toplevel);
        auto bounds = boundsInWindow(widget);
        for (int x = int(bounds[0]) - 3; rendered && x < int(bounds[0]); ++x)
            colours.push_back(rendered->at(x, int(bounds[1] + bounds[3] / 2)));
        return colours;
    }
    static bool isAccent(const GdkRGBA& colour) { return colour.blue > colour.red + 0.2; }
    // Whether the accent-coloured ring shows around the widget, waiting out
    // its fade in or out.
    bool wearsRing(Gtk::Widget& widget, bool shown = true)
    {
        return runMainLoopUntil([&] {
            auto colours = besideLeadingEdge(widget);
            return !colours.empty() && std::any_of(colours.begin(), colours.end(), isAccent) == shown;
        }, 60s);
    }
    bool wearsNoRing(Gtk::Widget& widget) { return wearsRing(widget, false); }

    // The row widget of the highlighted visit.
    Gtk::Widget* highlightedRow()
    {
        auto lit = withClass(*panel()->historyList(), "highlighted");
        return lit.size() == 1 ? Glib::wrap(lit[0]) : nullptr;
    }
};

} // namespace

TEST_F(LibraryKeyboardInputTest, TheSectionBarTakesLeftAndRightAndTypingGoesOnWithTheSearch)
{
    auto& bar = panel()->sectionBar();
    EXPECT_TRUE(wearsNoRing(bar.button(LibrarySection::history)));
    keys("shift+Tab", [&] { return toplevel->get_focus() == &bar; });
    EXPECT_TRUE(wearsRing(bar.button(LibrarySection::history))) << "the current section wears the ring";

    keys("Right", [&] { return window->library.get() == LibrarySection::bookmarks; });
    EXPECT_EQ(toplevel->get_focus(), &bar) << "the keyboard stays on the bar";
    EXPECT_TRUE(wearsRing(bar.button(LibrarySection::bookmarks)));
    keys("Right Right", [&] { return window->library.get() == LibrarySection::archived; });
    keys("Right", [] { return true; });
    EXPECT_EQ(window->library.get(), LibrarySection::archived) << "no wrapping past the last section";
    keys("Left", [&] { return window->library.get() == LibrarySection::downloads; });

    // A letter typed at the bar starts the search, in the field.
    keys("q", [&] { return field().get_text() == "q" && focusIn(field()); });
    EXPECT_EQ(window->library.get(), LibrarySection::downloads);
    keys("u", [&] { return field().get_text() == "qu"; });
    EXPECT_TRUE(wearsNoRing(bar.button(LibrarySection::downloads)));
}

TEST_F(LibraryKeyboardInputTest, TabWalksTheStopsAndTheHighlightedRowWearsTheRing)
{
    auto* list = panel()->historyList();
    ASSERT_TRUE(list);
    keys("Tab", [&] { return focusIn(list->scrollList()); });
    ASSERT_TRUE(highlightedRow());
    EXPECT_TRUE(wearsRing(*highlightedRow())) << "the list has the keyboard: its highlighted row wears the ring";

    keys("Down", [&] { return highlightedTitle() == "Visit 1"; });
    EXPECT_TRUE(focusIn(list->scrollList()));
    EXPECT_TRUE(wearsRing(*highlightedRow()));

    // Typing at the list goes on with the search, in the field.
    keys("v", [&] { return field().get_text() == "v" && focusIn(field()); });
    EXPECT_EQ(list->model()->query(), "v");
    EXPECT_TRUE(wearsNoRing(*highlightedRow())) << "the ring leaves with the keyboard";

    // Search, list, footer, and round to the section bar.
    keys("Tab Tab", [&] { return focusIn(list->footerButton()); });
    EXPECT_TRUE(wearsRing(list->footerButton()));
    keys("Tab", [&] { return toplevel->get_focus() == &panel()->sectionBar(); });
    keys("shift+Tab", [&] { return focusIn(list->footerButton()); });

    keys("Escape", [&] { return !window->library.get(); });
}

TEST_F(LibraryKeyboardInputTest, ReturnAndEscapeWhileComposingAreTheInputMethods)
{
    auto entries = store->allEntries().size();
    keys("ctrl+shift+u 4 1", [&] { return field().isComposing(); });
    keys("Return", [&] { return !field().isComposing(); });
    EXPECT_EQ(field().get_text(), "A") << "the input method took Return to finish the character";
    EXPECT_EQ(window->library.get(), LibrarySection::history);
    EXPECT_EQ(store->allEntries().size(), entries) << "no row was opened";

    keys("ctrl+shift+u 4 2", [&] { return field().isComposing(); });
    keys("Escape", [&] { return !field().isComposing(); });
    EXPECT_EQ(window->library.get(), LibrarySection::history) << "Escape cancelled the character, not the Library";
    EXPECT_EQ(field().get_text(), "A");

    keys("ctrl+shift+u 4 3 Down", [&] { return field().isComposing(); });
    EXPECT_EQ(highlightedTitle(), "Visit 0") << "the arrows were the input method's too";
    keys("Escape", [&] { return !field().isComposing(); });

    // Not composing, Return opens the highlighted visit.
    keys("Return", [&] { return !window->library.get(); });
    EXPECT_EQ(store->allEntries().size(), entries + 1);
}
