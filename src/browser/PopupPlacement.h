// Places the pop-up card in the space over its tab's page: sized to what the
// page asked for within that space, centred. It also plays the card's
// arrival (a fade, with a grow from 0.96 about the centre unless Reduce
// Motion is on) and its departure (a fade). Only the card takes clicks; the
// rest of the space lets them through to the scrim beneath.
#pragma once

#include "design/SpringValue.h"
#include "store/SharedAnimations.h"

#include <gtkmm/widget.h>

#include <functional>
#include <optional>

namespace tavro {

class PopupPlacement : public Gtk::Widget {
public:
    struct Size {
        double width;
        double height;
        bool operator==(const Size&) const = default;
    };
    static constexpr Size defaultSize { 480, 640 };
    static constexpr Size minimumSize { 320, 240 };
    // Kept free around the card, split between its two sides.
    static constexpr double spaceAround = 48;

    // The card's size for the page's request (none, or a dimension that is
    // not a finite positive number: the default) in the space available. The
    // space wins over the minimum, so a small window gets a smaller card.
    static Size fittedSize(std::optional<Size> requested, Size available);

    // How the card enters and leaves: from this opacity and scale to full,
    // with this spring.
    struct Motion {
        double scaleFrom;
        SharedAnimations::Spring spring;
    };
    struct Transition {
        Motion insertion;
        Motion removal;
    };
    static Transition popupCardTransition(bool reduceMotion);

    PopupPlacement();
    ~PopupPlacement() override;

    void setCard(Gtk::Widget*);
    Gtk::Widget* card() const { return card_; }
    void setRequested(std::optional<Size>);
    // The card's size at the last layout.
    std::optional<Size> fitted() const { return fitted_; }

    void appear();
    // Fades the card out, then calls `done` (at once under Reduce Motion's jump).
    void disappear(std::function<void()> done);
    bool isDeparting() const { return departing_; }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    bool contains_vfunc(double x, double y) const override;

private:
    void onArrival(double);

    Gtk::Widget* card_ = nullptr; // a child of this widget; its owner keeps it
    std::optional<Size> requested_;
    std::optional<Size> fitted_;
    SpringValue arrival_;
    double scaleFrom_ = 1;
    bool departing_ = false;
    std::function<void()> onGone_;
    // GTK wants the card unparented while it disposes of us, before our
    // destructor runs.
    sigc::connection disposal_;
};

} // namespace tavro
