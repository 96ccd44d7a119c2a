#include "design/PointerHover.h"

#include <gtk/gtk.h>

namespace tavro {

PointerHover::PointerHover(Gtk::Widget& widget) : widget_(widget), motion_(Gtk::EventControllerMotion::create())
{
    motion_->signal_enter().connect(sigc::mem_fun(*this, &PointerHover::onEnter));
    motion_->signal_motion().connect(sigc::mem_fun(*this, &PointerHover::onMotion));
    motion_->signal_leave().connect(sigc::mem_fun(*this, &PointerHover::onLeave));
    widget_.add_controller(motion_);
}

std::optional<PointerHover::Point> PointerHover::inRoot(double x, double y) const
{
    // Root coordinates stay put when the widget is rebuilt or moved under a
    // resting pointer, which is exactly what tells such events from a move.
    GtkRoot* root = gtk_widget_get_root(const_cast<GtkWidget*>(widget_.gobj()));
    if (!root)
        return std::nullopt;
    graphene_point_t local = GRAPHENE_POINT_INIT(static_cast<float>(x), static_cast<float>(y));
    graphene_point_t inRoot;
    if (!gtk_widget_compute_point(const_cast<GtkWidget*>(widget_.gobj()), GTK_WIDGET(root), &local, &inRoot))
        return std::nullopt;
    return Point { inRoot.x, inRoot.y };
}

void PointerHover::onEnter(double x, double y)
{
    entry_ = inRoot(x, y);
}

void PointerHover::onMotion(double x, double y)
{
    if (hovered_)
        return;
    std::optional<Point> point = inRoot(x, y);
    if (!point)
        return;
    if (!entry_) {
        // Motion without an enter we saw (the controller was added under the
        // pointer): this event is where the pointer is; wait for it to move.
        entry_ = point;
        return;
    }
    if (isRealMove(entry_, *point))
        setHovered(true);
}

void PointerHover::onLeave()
{
    entry_.reset();
    setHovered(false);
}

void PointerHover::setHovered(bool hovered)
{
    if (hovered_ == hovered)
        return;
    hovered_ = hovered;
    hoverChanged.emit();
}

} // namespace tavro
