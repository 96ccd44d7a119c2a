// Hover that follows the person's hand, not the layout: a widget counts as
// hovered only after the pointer has really moved inside it. Rows built or
// moved under a resting pointer receive crossing events too, and would
// otherwise steal the highlight (a command bar's rows are rebuilt on every
// key press under a pointer that rests somewhere over the list).
#pragma once

#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/widget.h>
#include <sigc++/signal.h>

#include <optional>

namespace tavro {

struct WindowPointer;

class PointerHover {
public:
    // Attaches a motion controller to `widget`, which must outlive this.
    explicit PointerHover(Gtk::Widget& widget);
    ~PointerHover();
    PointerHover(const PointerHover&) = delete;
    PointerHover& operator=(const PointerHover&) = delete;

    bool isHovered() const { return hovered_; }
    sigc::signal<void()> hoverChanged;

    // The decision on its own, in the root's coordinates: a motion to `point`
    // makes the widget hovered when the pointer was somewhere else before it
    // (where it entered the widget, or where the window last saw it).
    struct Point {
        double x;
        double y;
        bool operator==(const Point&) const = default;
    };
    static bool isRealMove(const std::optional<Point>& before, const Point& point);

private:
    void onEnter(double x, double y);
    void onMotion(double x, double y);
    void onLeave();
    std::optional<Point> inRoot(double x, double y) const;
    // Where the window last saw the pointer before its motion to `point`;
    // none when unknown or when the window has not seen that motion.
    std::optional<Point> pointerBeforeMotionAt(const Point& point) const;
    // The record of the widget's window, kept from the first call on; none
    // while the widget is in no window.
    const WindowPointer* windowPointer() const;
    void setHovered(bool);

    Gtk::Widget& widget_; // not owned: the widget owns this helper
    Glib::RefPtr<Gtk::EventControllerMotion> motion_;
    std::optional<Point> entry_;
    bool hovered_ = false;
    sigc::connection mapConnection_;
};

} // namespace tavro
