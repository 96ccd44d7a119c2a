/*
 * Answers the window state's questions by reading GTK and GDK at the moment of asking, without
 * storing positions. Pointer queries go from the surface to window coordinates and from there to
 * the sidebar's own. Each answer needs the sidebar to be in a window, except the search for open
 * menus, which only walks its descendants.
 */
#include "browser/SidebarPeekWatcher.h"

#include "window/WindowState.h"

#include <gtk/gtk.h>

#include <vector>
#include <gtkmm/root.h>

namespace tavro {

// The closures share a small heap cell holding this pointer. Only self_ owns it, so locking fails
// once the watcher is destroyed. Installing them replaces the closures set before.
SidebarPeekWatcher::SidebarPeekWatcher(std::shared_ptr<WindowState> window, Gtk::Widget& sidebar)
    : window_(std::move(window))
    , sidebar_(sidebar)
    , self_(std::make_shared<SidebarPeekWatcher*>(this))
{
    std::weak_ptr<SidebarPeekWatcher*> weak = self_;
    window_->peekPointerProbe = [weak] {
        auto self = weak.lock();
        return self && ((*self)->pointerIsOverSidebar() || (*self)->hasOpenMenu());
    };
    window_->peekWindowPointer = [weak]() -> std::optional<WindowPoint> {
        auto self = weak.lock();
        return self ? (*self)->pointerInWindow() : std::nullopt;
    };
    window_->peekWindowWidth = [weak]() -> std::optional<double> {
        auto self = weak.lock();
        return self ? (*self)->windowWidth() : std::nullopt;
    };
}

SidebarPeekWatcher::~SidebarPeekWatcher() = default;

// Gives no point without a window, a surface or a pointer, or when the pointer is outside the
// window.
std::optional<WindowPoint> SidebarPeekWatcher::pointerInWindow() const
{
    // The pointer is read outside the event stream, from the window's surface.
    auto* root = sidebar_.get_root();
    if (!root)
        return std::nullopt;
    auto* window = GTK_WIDGET(root->gobj());
    auto* surface = gtk_native_get_surface(GTK_NATIVE(window));
    auto* seat = surface ? gdk_display_get_default_seat(gdk_surface_get_display(surface)) : nullptr;
    auto* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    double x = 0, y = 0;
    if (!pointer || !gdk_surface_get_device_position(surface, pointer, &x, &y, nullptr))
        return std::nullopt;
    // Surface coordinates include the window's shadow around its content.
    double shadowX = 0, shadowY = 0;
    // With a shadow 20 wide, a surface x of 25 is window x 5, while 15 gives -5 and counts as
    // outside.
    gtk_native_get_surface_transform(GTK_NATIVE(window), &shadowX, &shadowY);
    WindowPoint point { x - shadowX, y - shadowY };
    if (point.x < 0 || point.y < 0 || point.x > gtk_widget_get_width(window) || point.y > gtk_widget_get_height(window))
        return std::nullopt;
    return point;
}

std::optional<double> SidebarPeekWatcher::windowWidth() const
{
    auto* root = sidebar_.get_root();
    return root ? std::optional(double(gtk_widget_get_width(GTK_WIDGET(root->gobj())))) : std::nullopt;
}

// The conversion follows the widgets' transforms, so a sidebar halfway through its slide is tested
// where it is drawn.
bool SidebarPeekWatcher::pointerIsOverSidebar() const
{
    auto point = pointerInWindow();
    auto* root = sidebar_.get_root();
    if (!point || !root)
        return false;
    graphene_point_t inWindow = GRAPHENE_POINT_INIT(float(point->x), float(point->y));
    graphene_point_t inSidebar;
    if (!gtk_widget_compute_point(GTK_WIDGET(root->gobj()), GTK_WIDGET(sidebar_.gobj()), &inWindow, &inSidebar))
        return false;
    return gtk_widget_contains(GTK_WIDGET(sidebar_.gobj()), inSidebar.x, inSidebar.y);
}

// Walks the tree with an explicit stack. Invisible children are skipped with everything below
// them, which keeps closed popovers out of the search.
bool SidebarPeekWatcher::hasOpenMenu() const
{
    // Popovers are children of the widget that opened them, so an open menu
    // of a row is a mapped popover somewhere below the sidebar.
    std::vector<GtkWidget*> pending { GTK_WIDGET(sidebar_.gobj()) };
    while (!pending.empty()) {
        auto* widget = pending.back();
        pending.pop_back();
        if (GTK_IS_POPOVER(widget) && gtk_widget_get_mapped(widget))
            return true;
        for (auto* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
            if (gtk_widget_get_visible(child))
                pending.push_back(child);
        }
    }
    return false;
}

} // namespace tavro
