// The kit's list row (Library lists, and any list of clickable rows): a
// full-width button of a fixed height with a rounded fill that answers hover,
// press and selection, and an optional group of trailing controls over its
// trailing end that may stay hidden until the row is hovered or one of them
// has keyboard focus. The content gives way under the trailing controls so
// that text never runs beneath them (labels ellipsize at the edge; GTK 4.8
// has no masks to fade them).
//
// Owners build the content and trailing widgets once and restyle them from
// `hoverChanged` / `revealChanged`, reading `isHovered()` / `isRevealed()`.
#pragma once

#include <vector>

#include "design/PointerHover.h"
#include "design/SpringValue.h"
#include "platform/Uuid.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/eventcontrollerfocus.h>
#include <gtkmm/widget.h>

#include <functional>
#include <memory>
#include <optional>

namespace tavro {

class ControlSurface;

class HoverRow : public Gtk::Widget {
public:
    static constexpr double padding = 8; // leading and trailing, around content and trailing controls
    static constexpr double fadeWidth = 12; // what the content gives up beyond the reserve

    HoverRow(double height, std::function<void()> action);
    ~HoverRow() override;

    // The row's content; the row takes it as a child of its button.
    void setContent(Gtk::Widget* content);
    // Trailing controls, or none. They sit over the content's trailing end.
    void setTrailing(Gtk::Widget* trailing);

    void setAction(std::function<void()> action);
    void setSelected(bool);
    bool isSelected() const { return selected_; }
    // The identity under which the row reports itself to a selection layer.
    void setSelectionID(std::optional<Uuid>);
    const std::optional<Uuid>& selectionID() const { return selectionID_; }
    // Shown as hovered whatever the pointer does (a keyboard highlight).
    void setForcedHover(bool);
    // Points kept clear for trailing content while the controls are hidden.
    void setRestingTrailingWidth(double);

    // Pointer inside (after a real move) or forced.
    bool isHovered() const;
    // Hovered, or keyboard focus inside the trailing controls.
    bool isRevealed() const;
    bool isPressed() const { return pressed_; }

    sigc::signal<void()> hoverChanged;
    sigc::signal<void()> revealChanged;

    // The bounds a selection layer highlights, in `relativeTo`'s coordinates;
    // none while the row has no selection id or is not laid out.
    std::optional<Gdk::Rectangle> selectionBounds(const Gtk::Widget& relativeTo) const;

    Gtk::Button& button() { return *button_; }

    // The trailing reserve (points kept clear at the content's trailing end)
    // for the measured width of the trailing controls (none: the row has none),
    // the resting width, and whether the controls are revealed.
    static double trailingReserve(std::optional<double> measuredTrailing, double restingWidth, bool revealed);
    // How much of a content area `width` wide stays visible under a reserve.
    static double visibleContentWidth(double width, double reserve);

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void on_map() override;

private:
    class ContentClip;

    void releaseChildren();
    bool isReleased() const;
    void updateState();
    void updateReserve(bool animate);
    double currentReserve() const;
    void updateEnvironment();
    void onPressedChanged();
    void onTrailingFocusChanged();

    double height_;
    std::function<void()> action_;
    bool selected_ = false;
    std::optional<Uuid> selectionID_;
    bool forcedHover_ = false;
    double restingTrailingWidth_ = 0;
    bool pressed_ = false;
    bool trailingFocused_ = false;
    bool lastHovered_ = false;
    bool lastRevealed_ = false;
    bool lastFillByLayer_ = false;
    double measuredTrailingWidth_ = 0;

    // Children, back to front; GTK owns them as our children.
    ControlSurface* selectedFill_ = nullptr;
    Gtk::Box* stateLayer_ = nullptr;
    Gtk::Button* button_ = nullptr;
    ContentClip* contentClip_ = nullptr;
    Gtk::Box* trailingBox_ = nullptr;
    Gtk::Widget* trailing_ = nullptr;

    Glib::RefPtr<Gtk::EventControllerFocus> trailingFocus_;
    std::unique_ptr<PointerHover> pointer_;
    std::unique_ptr<SpringValue> reserve_;
    std::unique_ptr<SpringValue> selectedOpacity_;
    std::string hoverFillClass_;
    sigc::connection environmentConnection_;
    sigc::connection fillFollowConnection_;
    sigc::connection destroyConnection_;
    std::vector<sigc::connection> buttonConnections_;
};

} // namespace tavro
