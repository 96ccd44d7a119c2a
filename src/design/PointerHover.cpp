#include "design/PointerHover.h"

#include <gtk/gtk.h>

#include <cmath>

namespace tavro {

// The pointer's last two positions in its window, in the root's coordinates,
// from the window's motion events; none until they came. The root's
// controller sees each motion before any widget below it does. (A pointer
// that left the window and came back did move: nothing is forgotten on a
// leave, which GTK also reports to the root when the pointer only crosses
// from one of its widgets to another.)
struct WindowPointer {
    std::optional<PointerHover::Point> last;
    std::optional<PointerHover::Point> previous;
};

namespace {

constexpr const char* windowPointerKey = "tavro-window-pointer";

void windowPointerMoved(GtkEventControllerMotion*, double x, double y, gpointer data)
{
    auto* pointer = static_cast<WindowPointer*>(data);
    pointer->previous = pointer->last;
    pointer->last = PointerHover::Point { x, y };
}

// The root's record, made with the controller that keeps it on first use.
WindowPointer& windowPointerOf(GtkRoot* root)
{
    auto* controller = static_cast<GtkEventController*>(g_object_get_data(G_OBJECT(root), windowPointerKey));
    if (!controller) {
        controller = gtk_event_controller_motion_new();
        gtk_event_controller_set_propagation_phase(controller, GTK_PHASE_CAPTURE);
        auto* record = new WindowPointer;
        g_object_set_data_full(G_OBJECT(controller), windowPointerKey, record,
            [](gpointer data) { delete static_cast<WindowPointer*>(data); });
        g_signal_connect(controller, "motion", G_CALLBACK(windowPointerMoved), record);
        // The root's own reference serves the look-ups; its list of
        // controllers owns the one made here.
        g_object_set_data_full(G_OBJECT(root), windowPointerKey, g_object_ref(controller), g_object_unref);
        gtk_widget_add_controller(GTK_WIDGET(root), controller);
    }
    return *static_cast<WindowPointer*>(g_object_get_data(G_OBJECT(controller), windowPointerKey));
}

} // namespace

bool PointerHover::isRealMove(const std::optional<Point>& before, const Point& point)
{
    // Root coordinates of the same spot, reached through different widgets,
    // may differ in their last bits.
    constexpr double sameSpot = 0.01;
    return before && (std::abs(before->x - point.x) > sameSpot || std::abs(before->y - point.y) > sameSpot);
}

PointerHover::PointerHover(Gtk::Widget& widget) : widget_(widget), motion_(Gtk::EventControllerMotion::create())
{
    motion_->signal_enter().connect(sigc::mem_fun(*this, &PointerHover::onEnter));
    motion_->signal_motion().connect(sigc::mem_fun(*this, &PointerHover::onMotion));
    motion_->signal_leave().connect(sigc::mem_fun(*this, &PointerHover::onLeave));
    widget_.add_controller(motion_);
    // The window follows the pointer from before it first reaches the widget.
    mapConnection_ = widget_.signal_map().connect([this] { windowPointer(); });
}

PointerHover::~PointerHover()
{
    mapConnection_.disconnect();
}

const WindowPointer* PointerHover::windowPointer() const
{
    GtkRoot* root = gtk_widget_get_root(const_cast<GtkWidget*>(widget_.gobj()));
    return root ? &windowPointerOf(root) : nullptr;
}

std::optional<PointerHover::Point> PointerHover::pointerBeforeMotionAt(const Point& point) const
{
    auto* pointer = windowPointer();
    // Only when the window saw this very motion.
    if (!pointer || !pointer->last || isRealMove(pointer->last, point))
        return std::nullopt;
    return pointer->previous;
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
    // Rows that moved under a resting pointer get no crossing until the
    // pointer moves; the crossing then comes with that move, at the same
    // place as its motion. Where the pointer was before the motion tells.
    if (isRealMove(pointerBeforeMotionAt(*point), *point)) {
        setHovered(true);
        return;
    }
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
