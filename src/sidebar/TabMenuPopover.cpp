#include "sidebar/TabMenuPopover.h"

#include "design/ClosedPopoverSurface.h"
#include "design/IconCatalogue.h"
#include "platform/Url.h"
#include "store/SharedAnimations.h"
#include "window/Pasteboard.h"
#include "window/WindowState.h"

#include <gdk/gdk.h>
#include <gdkmm/clipboard.h>
#include <glibmm/main.h>
#include <giomm/menu.h>
#include <giomm/menuitem.h>
#include <giomm/themedicon.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/shortcutcontroller.h>

namespace tavro {

namespace {

// The display's clipboard. A link goes on it twice over: as an address list
// for programs that take links (a file manager, a mail composer) and as plain
// text for everything else.
class ClipboardPasteboard : public Pasteboard {
public:
    explicit ClipboardPasteboard(GdkClipboard* clipboard) : clipboard_(clipboard) {}

    void writeLink(const Url& url) override
    {
        std::string uriList = url.string() + "\r\n";
        GBytes* bytes = g_bytes_new(uriList.data(), uriList.size());
        GdkContentProvider* parts[] = {
            gdk_content_provider_new_for_bytes("text/uri-list", bytes),
            gdk_content_provider_new_typed(G_TYPE_STRING, url.string().c_str()),
        };
        g_bytes_unref(bytes);
        GdkContentProvider* both = gdk_content_provider_new_union(parts, G_N_ELEMENTS(parts));
        gdk_clipboard_set_content(clipboard_, both);
        g_object_unref(both);
    }

private:
    GdkClipboard* clipboard_;
};

constexpr const char* groupName = "tabmenu";

// The widget a menu is attached to carries what its menu is made of, and
// the menu once made, under this key, so that a press can find the menu of
// whatever row or tile lies under it.
constexpr const char* menuKey = "tavro-tab-menu";

struct AttachedMenu {
    std::shared_ptr<SidebarEntry> entry;
    std::shared_ptr<WindowState> window;
    TabMenuPopover* menu = nullptr; // managed, parented to the row once made
};

AttachedMenu* attachedTo(const Gtk::Widget& widget)
{
    return static_cast<AttachedMenu*>(g_object_get_data(G_OBJECT(widget.gobj()), menuKey));
}

TabMenuPopover* menuOf(Gtk::Widget& widget)
{
    return attachedTo(widget) ? &TabMenuPopover::of(widget) : nullptr;
}

// The menu of the row or tile under a point of `widget` (in its own
// coordinates), and the point in that row's coordinates. GTK may hand a press
// to a row that is no longer under the pointer: after a popover has closed
// and a row was added beneath it, the toolkit can keep the added row as the
// pointer's target. The window's own picture of what lies under the point
// settles it.
std::optional<std::pair<TabMenuPopover*, Gdk::Rectangle>> menuUnder(Gtk::Widget& widget, double x, double y)
{
    auto* native = widget.get_native();
    auto* top = native ? dynamic_cast<Gtk::Widget*>(native) : nullptr;
    if (!top)
        return std::nullopt;
    graphene_point_t inWidget = GRAPHENE_POINT_INIT(float(x), float(y)), inTop;
    if (!gtk_widget_compute_point(widget.gobj(), top->gobj(), &inWidget, &inTop))
        return std::nullopt;
    for (auto* picked = top->pick(inTop.x, inTop.y, Gtk::PickFlags::DEFAULT); picked; picked = picked->get_parent()) {
        auto* menu = menuOf(*picked);
        if (!menu)
            continue;
        graphene_point_t inRow;
        if (!gtk_widget_compute_point(top->gobj(), picked->gobj(), &inTop, &inRow))
            return std::nullopt;
        return std::pair { menu, Gdk::Rectangle(int(inRow.x), int(inRow.y), 1, 1) };
    }
    return std::nullopt;
}

} // namespace

TabMenuPopover::TabMenuPopover(std::shared_ptr<SidebarEntry> entry, std::shared_ptr<WindowState> window)
    : entry_(std::move(entry))
    , window_(std::move(window))
    , group_(Gio::SimpleActionGroup::create())
{
    add_css_class("tab-menu");
    set_has_arrow(false);
    auto run = Gio::SimpleAction::create("run", Glib::VARIANT_TYPE_INT32);
    run->signal_activate().connect([this](const Glib::VariantBase& target) {
        this->run(Glib::VariantBase::cast_dynamic<Glib::Variant<gint32>>(target).get());
    });
    group_->add_action(run);
    // Disabled items point at this action, which is never enabled: a
    // disabled button does nothing and a disabled submenu does not open.
    auto off = Gio::SimpleAction::create("off", Glib::VARIANT_TYPE_INT32);
    off->set_enabled(false);
    group_->add_action(off);
    insert_action_group(groupName, group_);
    releaseSurfaceWhenClosed(*this);
}

TabMenuPopover& TabMenuPopover::of(Gtk::Widget& row)
{
    auto* attached = attachedTo(row);
    g_assert(attached);
    if (!attached->menu) {
        auto* menu = Gtk::make_managed<TabMenuPopover>(attached->entry, attached->window);
        menu->set_parent(row);
        attached->menu = menu;
        menu->signal_destroy().connect([&row] {
            if (auto* attached = attachedTo(row))
                attached->menu = nullptr;
        });
        row.signal_destroy().connect(sigc::track_obj([menu] { menu->unparent(); }, *menu));
    }
    return *attached->menu;
}

TabMenuPopover* TabMenuPopover::madeFor(const Gtk::Widget& row)
{
    auto* attached = attachedTo(row);
    return attached ? attached->menu : nullptr;
}

void TabMenuPopover::attach(
    Gtk::Widget& row, std::shared_ptr<SidebarEntry> entry, std::shared_ptr<WindowState> window)
{
    g_object_set_data_full(G_OBJECT(row.gobj()), menuKey, new AttachedMenu { std::move(entry), std::move(window) },
        [](gpointer data) { delete static_cast<AttachedMenu*>(data); });
    row.signal_destroy().connect([&row] { g_object_set_data(G_OBJECT(row.gobj()), menuKey, nullptr); });

    auto secondary = Gtk::GestureClick::create();
    secondary->set_button(GDK_BUTTON_SECONDARY);
    secondary->signal_pressed().connect([&row, gesture = secondary.get()](int, double x, double y) {
        gesture->set_state(Gtk::EventSequenceState::CLAIMED);
        auto under = menuUnder(row, x, y);
        if (!under)
            return;
        auto [target, point] = *under;
        auto* menu = madeFor(row);
        if (target == menu) {
            menu->open(point);
            return;
        }
        // The press was handed to the wrong row. The right one opens its
        // menu once this press has been dealt with.
        Glib::signal_idle().connect_once(sigc::track_obj([target, point] { target->open(point); }, *target));
    });
    row.add_controller(secondary);

    auto keys = Gtk::ShortcutController::create();
    auto openAtRow = Gtk::CallbackAction::create([&row](Gtk::Widget&, const Glib::VariantBase&) {
        of(row).open();
        return true;
    });
    keys->add_shortcut(Gtk::Shortcut::create(Gtk::ShortcutTrigger::parse_string("Menu|<Shift>F10"), openAtRow));
    row.add_controller(keys);
}

void TabMenuPopover::open(std::optional<Gdk::Rectangle> pointingTo)
{
    items_ = window_->tabMenuItems(*entry_);
    actions_.clear();
    set_menu_model(buildModel(items_));
    if (pointingTo)
        set_pointing_to(*pointingTo);
    else if (auto* parent = get_parent())
        set_pointing_to(Gdk::Rectangle(0, 0, parent->get_width(), parent->get_height()));
    popup();
}

Glib::RefPtr<Gio::Menu> TabMenuPopover::buildModel(const std::vector<TabMenuItem>& items)
{
    // Dividers split the list into sections, as a popover menu draws them.
    auto model = Gio::Menu::create();
    auto section = Gio::Menu::create();
    auto closeSection = [&] {
        if (section->get_n_items() > 0)
            model->append_section(section);
        section = Gio::Menu::create();
    };
    for (auto& item : items) {
        switch (item.kind) {
        case TabMenuItem::Kind::divider:
            closeSection();
            break;
        case TabMenuItem::Kind::button: {
            int index = int(actions_.size());
            actions_.push_back(item.action);
            auto button = Gio::MenuItem::create(item.title, "");
            button->set_action_and_target(std::string(groupName) + (item.isEnabled ? ".run" : ".off"),
                Glib::Variant<gint32>::create(index));
            button->set_icon(Gio::ThemedIcon::create(iconNameForSymbol(item.symbol)));
            section->append_item(button);
            break;
        }
        case TabMenuItem::Kind::submenu: {
            auto submenu = Gio::MenuItem::create(item.title, buildModel(item.items));
            submenu->set_icon(Gio::ThemedIcon::create(iconNameForSymbol(item.symbol)));
            if (!item.isEnabled)
                submenu->set_attribute_value("submenu-action", Glib::Variant<Glib::ustring>::create(
                    std::string(groupName) + ".off"));
            section->append_item(submenu);
            break;
        }
        }
    }
    closeSection();
    return model;
}

void TabMenuPopover::run(int index)
{
    if (index < 0 || index >= int(actions_.size()))
        return;
    // The action runs once the menu has finished with the click: closing a
    // tab takes its row away, and the menu with it.
    Glib::signal_idle().connect_once(
        [action = actions_[index], window = window_, entry = entry_, clipboard = get_clipboard()] {
            ClipboardPasteboard pasteboard(clipboard->gobj());
            window->withAnimation(SharedAnimations::quickSpring, [&] {
                if (action.kind == TabMenuAction::Kind::close)
                    window->closeEntry(entry, true);
                else
                    window->applyTabMenuAction(action, entry, pasteboard);
            });
        });
}

} // namespace tavro
