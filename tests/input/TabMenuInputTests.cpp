// The tab row's context menu under real input through the X server
// (xdotool): a secondary click opens it, the Menu key and Shift+F10 open it
// for the row with keyboard focus, and a click on an item does its work:
// copying the link, duplicating, closing the other tabs and pinning.
#include "SidebarInputFixture.h"

#include "favicon/FaviconStore.h"
#include "sidebar/SpacePage.h"
#include "sidebar/TabMenuPopover.h"
#include "sidebar/TabRow.h"
#include "support/RealInput.h"

#include <gdk/x11/gdkx.h>
#include <glibmm/main.h>

namespace tavro::testing {
namespace {

class TabMenuInputTest : public SidebarInputFixture {
protected:
    SpacePage* page = nullptr;

    void showPage()
    {
        page = Gtk::make_managed<SpacePage>(window, store->space(space), FaviconStore::inMemory());
        showFocused(*page, 300, 500);
        settle();
    }

    // The centre once the widget stops moving: rows slide as others come
    // and go. Each turn paints every window once, so the loop never waits
    // on windows with nothing left to do.
    std::pair<int, int> restingCentreOf(Gtk::Widget& widget)
    {
        auto last = centreOf(widget);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            turnMainLoop();
            auto now = centreOf(widget);
            if (now == last)
                return now;
            last = now;
        }
        ADD_FAILURE() << "the widget never came to rest";
        return last;
    }

    // Rows take their hover only from a real move inside them: the pointer
    // comes to the point in steps. Under load the X server now and then loses
    // a made-up event; one lost step still leaves a move.
    void moveTo(std::pair<int, int> point)
    {
        for (int dx : { -4, 4, 0 }) {
            runWhileLooping("xdotool mousemove --window " + std::to_string(xid()) + " "
                + std::to_string(point.first + dx) + " " + std::to_string(point.second));
            settle();
        }
    }
    void clickAt(std::pair<int, int> point, int button = 1)
    {
        moveTo(point);
        runWhileLooping("xdotool click " + std::to_string(button));
        settle();
    }
    void pressKey(const std::string& key)
    {
        runWhileLooping("xdotool key " + key);
        settle();
    }

    void settle()
    {
        gdk_display_sync(gdk_display_get_default());
        bool turned = false;
        Glib::signal_idle().connect_once([&] { turned = true; }, Glib::PRIORITY_LOW);
        ASSERT_TRUE(runMainLoopUntil([&] { return turned; }, std::chrono::seconds(60)));
    }

    // The menu's control with the label, once the menu shows it.
    static Gtk::Widget* controlLabelled(Gtk::Widget& root, const std::string& label)
    {
        for (auto* child = root.get_first_child(); child; child = child->get_next_sibling()) {
            // The menu's item buttons carry their label as "text".
            if (g_object_class_find_property(G_OBJECT_GET_CLASS(child->gobj()), "text")) {
                char* text = nullptr;
                g_object_get(child->gobj(), "text", &text, nullptr);
                bool matches = text && label == text;
                g_free(text);
                if (matches && child->get_mapped())
                    return child;
            }
            if (auto* found = controlLabelled(*child, label))
                return found;
        }
        return nullptr;
    }
};

} // namespace

TEST_F(TabMenuInputTest, ASecondaryClickOpensTheMenuOfTheRowUnderThePointer)
{
    auto tabs = looseTabs(space, { "a.example", "b.example", "c.example" });
    showPage();
    auto* row = page->tabRow(tabs[1]->id());
    clickAt(centreOf(*row), 3);
    EXPECT_TRUE(waitFor([&] { return row->menu().get_mapped(); }));
    EXPECT_FALSE(page->tabRow(tabs[0]->id())->menu().get_visible());
    EXPECT_EQ(window->selectedEntryID.get(), std::nullopt) << "opening the menu selects nothing";
    pressKey("Escape");
    EXPECT_TRUE(waitFor([&] { return !row->menu().get_visible(); }));
}

// GTK can hand a press to a row that is no longer under the pointer (after a
// menu closed and a row was added beneath it). Told of a press at another
// row's place, a row's right button opens the menu of the row that is there;
// a press over no row opens none.
TEST_F(TabMenuInputTest, APressHandedToTheWrongRowOpensTheMenuOfTheRowUnderIt)
{
    auto tabs = looseTabs(space, { "a.example", "b.example", "c.example" });
    showPage();
    auto* handed = page->tabRow(tabs[0]->id());
    auto* under = page->tabRow(tabs[2]->id());
    GtkGesture* secondary = nullptr;
    auto controllers = handed->observe_controllers();
    for (guint index = 0; index < g_list_model_get_n_items(controllers->gobj()); ++index) {
        auto* controller = static_cast<GObject*>(g_list_model_get_item(controllers->gobj(), index));
        if (GTK_IS_GESTURE_CLICK(controller)
            && gtk_gesture_single_get_button(GTK_GESTURE_SINGLE(controller)) == GDK_BUTTON_SECONDARY)
            secondary = GTK_GESTURE(controller);
        g_object_unref(controller);
    }
    ASSERT_TRUE(secondary);
    auto pressAt = [&](Gtk::Widget& target, double x, double y) {
        graphene_point_t inTarget = GRAPHENE_POINT_INIT(float(x), float(y)), inHanded;
        ASSERT_TRUE(gtk_widget_compute_point(target.gobj(), handed->gobj(), &inTarget, &inHanded));
        g_signal_emit_by_name(secondary, "pressed", 1, double(inHanded.x), double(inHanded.y));
        settle();
    };

    pressAt(*under, under->get_width() / 2.0, under->get_height() / 2.0);
    EXPECT_TRUE(waitFor([&] { return under->menu().get_mapped(); }));
    EXPECT_FALSE(handed->menu().get_visible()) << "the row the press was handed to keeps its menu closed";
    pressKey("Escape");
    ASSERT_TRUE(waitFor([&] { return !under->menu().get_visible(); }));

    // Far below the last row: the page's empty part.
    pressAt(*page, page->get_width() / 2.0, page->get_height() - 4.0);
    settle();
    EXPECT_FALSE(handed->menu().get_visible());
    EXPECT_FALSE(under->menu().get_visible());
    EXPECT_FALSE(page->tabRow(tabs[1]->id())->menu().get_visible());
}

// The menu closed with the pointer elsewhere (it went into the menu, or
// clicked beside it): the row shows no hover it no longer has.
TEST_F(TabMenuInputTest, ARowKeepsNoHoverAfterItsMenuClosedWithThePointerElsewhere)
{
    auto tabs = looseTabs(space, { "a.example", "b.example", "c.example" });
    showPage();
    auto* row = page->tabRow(tabs[0]->id());
    enum class Way { escapeInTheMenu, clickBeside, clickAnItem };
    for (auto way : { Way::escapeInTheMenu, Way::clickBeside, Way::clickAnItem }) {
        SCOPED_TRACE(int(way));
        moveTo(restingCentreOf(*row));
        ASSERT_TRUE(waitFor([&] { return row->isHovered(); }));
        runWhileLooping("xdotool click 3");
        ASSERT_TRUE(waitFor([&] { return row->menu().get_mapped(); }));
        if (way == Way::escapeInTheMenu) {
            auto* inside = row->menu().get_child();
            ASSERT_TRUE(inside);
            moveTo(surfacePoint(inside->gobj(), inside->get_width() / 2.0, inside->get_height() - 8.0));
            pressKey("Escape");
        } else if (way == Way::clickBeside) {
            clickAt(surfacePoint(page->gobj(), 6, page->get_height() - 6.0));
        } else {
            Gtk::Widget* control = nullptr;
            ASSERT_TRUE(waitFor([&] { return (control = controlLabelled(row->menu(), "Copy Link")) != nullptr; }));
            clickAt(restingCentreOf(*control));
        }
        ASSERT_TRUE(waitFor([&] { return !row->menu().get_visible(); }));
        settle();
        EXPECT_TRUE(waitFor([&] { return !row->isHovered(); })) << "the row kept its hover";
        EXPECT_TRUE(waitFor([&] { return !(gtk_widget_get_state_flags(GTK_WIDGET(row->button().gobj())) & GTK_STATE_FLAG_PRELIGHT); }))
            << "the row's button kept its hover";
    }
}

TEST_F(TabMenuInputTest, TheMenuKeyAndShiftF10OpenTheMenuOfTheFocusedRow)
{
    auto tabs = looseTabs(space, { "a.example", "b.example" });
    showPage();
    for (const char* key : { "Menu", "shift+F10" }) {
        SCOPED_TRACE(key);
        auto* row = page->tabRow(tabs[1]->id());
        ASSERT_TRUE(row->button().grab_focus());
        pressKey(key);
        EXPECT_TRUE(waitFor([&] { return row->menu().get_mapped(); }));
        EXPECT_FALSE(page->tabRow(tabs[0]->id())->menu().get_visible());
        pressKey("Escape");
        EXPECT_TRUE(waitFor([&] { return !row->menu().get_visible(); }));
    }
}

// Each menu opens after the one before has done its work: after Duplicate a
// row has been added under the closed menu, and the next right click still
// opens the menu of the row it lands on. While a closed menu kept its hidden
// surface, GTK could take that menu for the widget under the pointer, and
// the right click after Duplicate or Pin Tab was lost (about one run in four).
TEST_F(TabMenuInputTest, ClickingAnItemDoesItsWork)
{
    auto tabs = looseTabs(space, { "a.example", "b.example", "c.example" });
    showPage();
    struct Row {
        const char* item;
        int tab;
        std::function<bool()> done;
    } rows[] = {
        { "Copy Link", 2, [&] {
             GdkClipboard* clipboard = gdk_display_get_clipboard(gdk_display_get_default());
             return gdk_content_formats_contain_mime_type(gdk_clipboard_get_formats(clipboard), "text/uri-list");
         } },
        { "Duplicate", 0, [&] { return store->looseEntries(space).size() == 4; } },
        { "Close Other Tabs", 1, [&] { return store->looseEntries(space).size() == 1; } },
        { "Pin Tab", 1, [&] { return tabs[1]->isPinned(); } },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.item);
        auto* tabRow = page->tabRow(tabs[row.tab]->id());
        ASSERT_TRUE(tabRow);
        clickAt(restingCentreOf(*tabRow), 3);
        ASSERT_TRUE(waitFor([&] { return tabRow->menu().get_mapped(); })) << "the right click opens the row's menu";
        Gtk::Widget* control = nullptr;
        ASSERT_TRUE(waitFor([&] { return (control = controlLabelled(tabRow->menu(), row.item)) != nullptr; }))
            << "the menu shows the item";
        clickAt(restingCentreOf(*control));
        EXPECT_TRUE(waitFor(row.done)) << "the item's work is done";
    }
}

} // namespace tavro::testing
