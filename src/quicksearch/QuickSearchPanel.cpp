#include "quicksearch/QuickSearchPanel.h"

#include <gtkmm/eventcontrollerkey.h>

#include <cmath>

// Xlib's macros (None, Bool, Status) clash with names of the C++ headers:
// it comes last.
#include <gdk/x11/gdkx.h>

namespace tavro {

namespace {

bool isX11(GdkDisplay* display)
{
    return display && GDK_IS_X11_DISPLAY(display);
}

// Asks a running window manager to add a state to a mapped window, the way
// EWMH wants it for windows already on screen.
void addWindowState(Display* xdisplay, Window window, const char* first, const char* second)
{
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(xdisplay, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 1; // _NET_WM_STATE_ADD
    event.xclient.data.l[1] = long(XInternAtom(xdisplay, first, False));
    event.xclient.data.l[2] = second ? long(XInternAtom(xdisplay, second, False)) : 0;
    event.xclient.data.l[3] = 2; // from a pager-like source: applied without questions
    XSendEvent(xdisplay, DefaultRootWindow(xdisplay), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

} // namespace

QuickSearchPanel::QuickSearchPanel(std::weak_ptr<Owner> owner)
    : owner_(std::move(owner))
{
    set_decorated(false);
    set_resizable(false);
    set_title("Quick Search");
    add_css_class("quick-search-panel");
    // Hidden, never destroyed: the controller orders the same panel in and
    // out for every show.
    set_hide_on_close(true);

    // Escape that no view inside took.
    auto keys = Gtk::EventControllerKey::create();
    keys->signal_key_pressed().connect([this](guint keyval, guint, Gdk::ModifierType) {
        if (keyval != GDK_KEY_Escape)
            return false;
        if (auto owner = owner_.lock())
            owner->escape();
        return true;
    }, false);
    add_controller(keys);

    property_is_active().signal_changed().connect(sigc::mem_fun(*this, &QuickSearchPanel::onActiveChanged));
    signal_realize().connect(sigc::mem_fun(*this, &QuickSearchPanel::applyX11Hints), false);
    signal_map().connect([this] {
        applyFrame();
        applyX11Hints();
    });
}

QuickSearchPanel::~QuickSearchPanel() = default;

void QuickSearchPanel::onActiveChanged()
{
    // The panel loses the keyboard only after it had it: the moment between
    // mapping and focusing is no loss.
    if (is_active()) {
        wasActive_ = true;
        return;
    }
    if (!std::exchange(wasActive_, false) || !get_visible())
        return;
    if (auto owner = owner_.lock())
        owner->hide();
}

void QuickSearchPanel::setFrame(const Rect& frame)
{
    frame_ = frame;
    int width = std::max(1, int(std::lround(frame.width)));
    int height = std::max(1, int(std::lround(frame.height)));
    set_default_size(width, height);
    if (auto* child = get_child())
        child->set_size_request(width, height);
    if (get_mapped())
        applyFrame();
}

void QuickSearchPanel::applyFrame()
{
    auto* surface = gtk_native_get_surface(GTK_NATIVE(gobj()));
    // Wayland places toplevels itself: the panel opens where the compositor
    // puts it, centred by most.
    if (!surface || !isX11(gdk_surface_get_display(surface)))
        return;
    Display* xdisplay = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
    int scale = gdk_surface_get_scale_factor(surface);
    int width = std::max(1, int(std::lround(frame_.width)) * scale);
    int height = std::max(1, int(std::lround(frame_.height)) * scale);
    XMoveResizeWindow(xdisplay, gdk_x11_surface_get_xid(surface), int(std::lround(frame_.x)) * scale,
        int(std::lround(frame_.y)) * scale, unsigned(width), unsigned(height));
}

void QuickSearchPanel::applyX11Hints()
{
    auto* surface = gtk_native_get_surface(GTK_NATIVE(gobj()));
    if (!surface || !isX11(gdk_surface_get_display(surface)))
        return;
    gdk_x11_surface_set_skip_taskbar_hint(surface, TRUE);
    gdk_x11_surface_set_skip_pager_hint(surface, TRUE);
    if (!get_mapped())
        return;
    // GTK 4 has no calls for these: a window manager hears them as EWMH
    // requests, and without one they mean nothing.
    Display* xdisplay = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
    ::Window window = gdk_x11_surface_get_xid(surface);
    addWindowState(xdisplay, window, "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_STICKY");
    addWindowState(xdisplay, window, "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER");
    gdk_x11_surface_move_to_desktop(surface, 0xFFFFFFFF);
}

void QuickSearchPanel::orderFront(uint32_t timestamp)
{
    auto* surface = gtk_native_get_surface(GTK_NATIVE(gobj()));
    // A window manager turns away a focus request without a time; the
    // server's present time is the best one a toggle from a command has.
    if (!timestamp && surface && isX11(gdk_surface_get_display(surface)))
        timestamp = gdk_x11_get_server_time(surface);
    gtk_window_present_with_time(gobj(), timestamp);
    // Present maps a hidden window without asking for the keyboard; with no
    // window manager to give it, the panel takes it itself.
    surface = gtk_native_get_surface(GTK_NATIVE(gobj()));
    if (surface && GDK_IS_TOPLEVEL(surface))
        gdk_toplevel_focus(GDK_TOPLEVEL(surface), timestamp);
}

void QuickSearchPanel::orderOut()
{
    wasActive_ = false;
    set_visible(false);
}

QuickSearchPanel::Rect QuickSearchPanel::screenFrameUnderPointer()
{
    static const Rect fallback { 0, 0, 1440, 900 };
    GdkDisplay* display = gdk_display_get_default();
    if (!display)
        return fallback;
    GListModel* monitors = gdk_display_get_monitors(display);
    unsigned count = g_list_model_get_n_items(monitors);
    if (count == 0)
        return fallback;

    auto workArea = [&](GdkMonitor* monitor) {
        GdkRectangle area {};
        if (isX11(display))
            gdk_x11_monitor_get_workarea(monitor, &area);
        else
            gdk_monitor_get_geometry(monitor, &area);
        return Rect { double(area.x), double(area.y), double(area.width), double(area.height) };
    };

    GdkMonitor* chosen = nullptr;
    if (isX11(display)) {
        Display* xdisplay = gdk_x11_display_get_xdisplay(display);
        ::Window root = DefaultRootWindow(xdisplay), child = 0;
        int rootX = 0, rootY = 0, x = 0, y = 0;
        unsigned mask = 0;
        if (XQueryPointer(xdisplay, root, &root, &child, &rootX, &rootY, &x, &y, &mask)) {
            // GDK on X11 scales every monitor alike.
            auto* first = GDK_MONITOR(g_list_model_get_item(monitors, 0));
            int scale = std::max(1, gdk_monitor_get_scale_factor(first));
            g_object_unref(first);
            int px = rootX / scale, py = rootY / scale;
            for (unsigned i = 0; i < count && !chosen; ++i) {
                auto* monitor = GDK_MONITOR(g_list_model_get_item(monitors, i));
                GdkRectangle geometry {};
                gdk_monitor_get_geometry(monitor, &geometry);
                if (px >= geometry.x && px < geometry.x + geometry.width && py >= geometry.y
                    && py < geometry.y + geometry.height)
                    chosen = monitor;
                else
                    g_object_unref(monitor);
            }
        }
    }
    if (!chosen)
        chosen = GDK_MONITOR(g_list_model_get_item(monitors, 0));
    Rect area = workArea(chosen);
    g_object_unref(chosen);
    return area;
}

} // namespace tavro
