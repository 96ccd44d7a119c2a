// The tab row's context menu as drawn: one control per item, told apart by
// position; disabled items that do nothing; the chosen action reaching the
// window; and a copied link offered both as an address list and as text.
#include "SidebarFixture.h"
#include "support/PrivateDisplay.h"

#include "favicon/FaviconStore.h"
#include "sidebar/SpacePage.h"
#include "sidebar/TabMenuPopover.h"
#include "sidebar/TabRow.h"

#include <gdk/gdk.h>
#include <gio/gio.h>

namespace tavro::testing {
namespace {

// The tests read the menu from its model, not from drawn widgets: openMenuOf() maps the popover,
// named() picks controls by their place, and choose() fires the action the model gives them.
class TabMenuPopoverTest : public SidebarFixture {
protected:
    // Closes the window while the whole fixture still exists. The page is a managed widget, so its
    // pointer is not to be relied on afterwards.
    void TearDown() override { shown.reset(); }

    std::optional<ShownWindow> shown;
    SpacePage* page = nullptr;

    // The first call makes the page and shows it in a window; later calls reuse both. The row is
    // looked up by the entry's id each time, so after a tab has moved, call this again and use the
    // new reference.
    TabMenuPopover& openMenuOf(const std::shared_ptr<SidebarEntry>& entry)
    {
        if (!page) {
            page = Gtk::make_managed<SpacePage>(window, store->space(space), FaviconStore::inMemory());
            shown.emplace(show(*page, 300, 500));
        }
        auto* row = page->tabRow(entry->id());
        // The function returns a reference, so the ASSERT forms, which return no value, cannot be
        // used here.
        EXPECT_TRUE(row);
        auto& menu = row->menu();
        menu.open();
        EXPECT_TRUE(waitFor([&] { return menu.get_mapped(); }));
        return menu;
    }

    // One control of the drawn menu: its place ("Move to Folder/Reading"),
    // the action it fires and the target it fires it with.
    struct Control {
        // Labels joined by slashes. Two items with the same title have the same place, so it is
        // not a key.
        std::string place;
        std::string action;
        // Empty for the heading of a submenu; -1 for an item that carries no integer target.
        std::optional<int> target;
    };
    // Walks the model depth first, so the result is in menu order. A section adds nothing to the
    // place, while a submenu is listed itself and then lends its label as prefix: "Reading" under
    // "Move to Folder" becomes "Move to Folder/Reading".
    static std::vector<Control> controls(GMenuModel* model, const std::string& prefix = "")
    {
        std::vector<Control> found;
        for (int i = 0; i < g_menu_model_get_n_items(model); ++i) {
            // A link comes back as a new reference, so each branch that takes one has to release
            // it.
            if (GMenuModel* section = g_menu_model_get_item_link(model, i, G_MENU_LINK_SECTION)) {
                auto inner = controls(section, prefix);
                found.insert(found.end(), inner.begin(), inner.end());
                g_object_unref(section);
                continue;
            }
            char* label = nullptr;
            // The "s" format hands over a copy to be freed. Without a label the pointer stays null
            // and the place is only the prefix.
            g_menu_model_get_item_attribute(model, i, G_MENU_ATTRIBUTE_LABEL, "s", &label);
            std::string place = prefix + (label ? label : "");
            g_free(label);
            if (GMenuModel* submenu = g_menu_model_get_item_link(model, i, G_MENU_LINK_SUBMENU)) {
                // A heading has no action of its own kind to fire; the one that gates the submenu
                // stands in its place, so a test can see a submenu that is shut.
                char* gate = nullptr;
                g_menu_model_get_item_attribute(model, i, "submenu-action", "s", &gate);
                found.push_back({ place, gate ? gate : "", std::nullopt });
                g_free(gate);
                auto inner = controls(submenu, place + "/");
                found.insert(found.end(), inner.begin(), inner.end());
                g_object_unref(submenu);
                continue;
            }
            char* action = nullptr;
            int target = -1;
            g_menu_model_get_item_attribute(model, i, G_MENU_ATTRIBUTE_ACTION, "s", &action);
            // Leaves -1 in place when the item has no target or one that is not a 32-bit integer.
            g_menu_model_get_item_attribute(model, i, G_MENU_ATTRIBUTE_TARGET, "i", &target);
            found.push_back({ place, action ? action : "", target });
            g_free(action);
        }
        return found;
    }
    static std::vector<Control> controls(TabMenuPopover& menu) { return controls(menu.get_menu_model()->gobj()); }

    // Chooses a control as a click on it would: through its action, which
    // refuses when disabled. Whether it ran.
    static bool choose(TabMenuPopover& menu, const Control& control)
    {
        // The target is read without a check, so pass an item and not the heading of a submenu,
        // whose target is empty.
        return gtk_widget_activate_action(GTK_WIDGET(menu.gobj()), control.action.c_str(), "i", *control.target);
    }
    static std::vector<Control> named(TabMenuPopover& menu, const std::string& place)
    {
        auto all = controls(menu);
        // Erasing keeps the order of the rest, so index 0 is the upper of two controls with one
        // title.
        std::erase_if(all, [&](auto& control) { return control.place != place; });
        return all;
    }
};

} // namespace

TEST_F(TabMenuPopoverTest, SameTitledItemsAreTwoControlsAndDisabledOnesDoNothing)
{
    // An open popover menu holds the display's pointer and keyboard.
    TAVRO_ON_PRIVATE_DISPLAY();
    // The variables are named for their place in the menu, not for when they were made: the folder
    // created last, with true, comes up as reading[0], and this one as reading[1].
    auto second = store->createFolder("Reading", space, false);
    auto first = store->createFolder("Reading", space, true);
    auto tabs = looseTabs(space, { "a.example" });
    auto* menu = &openMenuOf(tabs[0]);

    auto reading = named(*menu, "Move to Folder/Reading");
    ASSERT_EQ(reading.size(), 2u);
    // With equal titles the target alone tells the folders apart.
    EXPECT_NE(reading[0].target, reading[1].target);
    EXPECT_TRUE(choose(*menu, reading[1]));
    EXPECT_TRUE(waitFor([&] { return tabs[0]->folderID() == std::optional(second->id()); }));

    // Built afresh: the folder it is in now is there, disabled, and
    // choosing it does nothing.
    menu = &openMenuOf(tabs[0]);
    reading = named(*menu, "Move to Folder/Reading");
    ASSERT_EQ(reading.size(), 2u);
    EXPECT_EQ(reading[1].action, "tabmenu.off");
    choose(*menu, reading[1]);
    // Gives a move that should not happen the time to happen, so that the checks below mean
    // something.
    turnMainLoop();
    EXPECT_EQ(tabs[0]->folderID(), std::optional(second->id()));
    EXPECT_EQ(store->entriesInFolder(second->id()).size(), 1u);
    EXPECT_TRUE(choose(*menu, reading[0]));
    EXPECT_TRUE(waitFor([&] { return tabs[0]->folderID() == std::optional(first->id()); }));

    // With one space, Move to Space is present, gated shut and empty.
    menu = &openMenuOf(tabs[0]);
    // A submenu's heading is listed even when nothing is under it, which is how an empty one can
    // be found here.
    auto spaces = named(*menu, "Move to Space");
    ASSERT_EQ(spaces.size(), 1u);
    EXPECT_EQ(spaces[0].action, "tabmenu.off");
    // rfind() from position 0 gives 0 only for a place that starts with the text. The closing
    // slash leaves out the heading itself.
    for (auto& control : controls(*menu))
        EXPECT_NE(control.place.rfind("Move to Space/", 0), 0u) << control.place;
}

TEST_F(TabMenuPopoverTest, CopyLinkOffersAnAddressListAndPlainText)
{
    TAVRO_ON_PRIVATE_DISPLAY();
    auto tabs = looseTabs(space, { "a.example" });
    auto& menu = openMenuOf(tabs[0]);
    auto copy = named(menu, "Copy Link");
    ASSERT_EQ(copy.size(), 1u);
    ASSERT_TRUE(choose(menu, copy[0]));

    GdkClipboard* clipboard = gdk_display_get_clipboard(gdk_display_get_default());
    // Waits for the clipboard to announce the address list before either read begins.
    ASSERT_TRUE(waitFor([&] {
        return gdk_content_formats_contain_mime_type(gdk_clipboard_get_formats(clipboard), "text/uri-list");
    }));
    // An empty optional means no answer yet. A failed read stores "(none)", so the wait below ends
    // and the comparison shows what went wrong.
    struct Read {
        std::optional<std::string> text;
        std::optional<std::string> uriList;
    } read;
    // The plus turns the lambda into a plain function pointer, which allows no captures; the
    // result therefore travels through the data pointer.
    gdk_clipboard_read_text_async(clipboard, nullptr, +[](GObject* source, GAsyncResult* result, gpointer data) {
        char* text = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, nullptr);
        static_cast<Read*>(data)->text = text ? text : "(none)";
        g_free(text);
    }, &read);
    // GDK takes the wanted types as an array ended by a null.
    const char* uriListType[] = { "text/uri-list", nullptr };
    gdk_clipboard_read_async(clipboard, uriListType, G_PRIORITY_DEFAULT, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
            auto* stream = gdk_clipboard_read_finish(GDK_CLIPBOARD(source), result, nullptr, nullptr);
            if (!stream) {
                static_cast<Read*>(data)->uriList = "(none)";
                return;
            }
            // The content is written as the main loop turns: it is read the same way.
            GOutputStream* memory = g_memory_output_stream_new_resizable();
            // The splice holds its own references while it runs, so the source stream can be
            // released right after this call. The memory stream's first reference is kept for the
            // callback, which drops it after copying the bytes.
            g_output_stream_splice_async(memory, stream,
                GOutputStreamSpliceFlags(G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE | G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET),
                G_PRIORITY_DEFAULT, nullptr, +[](GObject* target, GAsyncResult* result, gpointer data) {
                    g_output_stream_splice_finish(G_OUTPUT_STREAM(target), result, nullptr);
                    auto* memory = G_MEMORY_OUTPUT_STREAM(target);
                    // The size is passed because the buffer is not ended by a zero.
                    static_cast<Read*>(data)->uriList = std::string(
                        static_cast<const char*>(g_memory_output_stream_get_data(memory)),
                        g_memory_output_stream_get_data_size(memory));
                    g_object_unref(target);
                }, data);
            g_object_unref(stream);
        }, &read);
    ASSERT_TRUE(waitFor([&] { return read.text && read.uriList; }));
    EXPECT_EQ(*read.text, "https://a.example/");
    // The address list ends its line with CR LF, as that format asks; the plain text has no line
    // ending.
    EXPECT_EQ(*read.uriList, "https://a.example/\r\n");
}

TEST_F(TabMenuPopoverTest, CloseFromTheMenuOfTheSelectedTabClosesItAsItsButtonDoes)
{
    TAVRO_ON_PRIVATE_DISPLAY();
    // Three tabs with the middle one selected make the successor visible: after "b.example"
    // closes, the selection must go to "c.example" and not back to "a.example".
    auto tabs = looseTabs(space, { "a.example", "b.example", "c.example" });
    window->select(tabs[1]);
    auto& menu = openMenuOf(tabs[1]);
    auto close = named(menu, "Close Tab");
    ASSERT_EQ(close.size(), 1u);
    ASSERT_TRUE(choose(menu, close[0]));
    EXPECT_TRUE(waitFor([&] { return !store->hasEntry(*tabs[1]); }));
    EXPECT_EQ(selectedHost(*window), "c.example");
    EXPECT_EQ(store->recentlyClosed().size(), 1u) << "remembered for reopening";
}

} // namespace tavro::testing
