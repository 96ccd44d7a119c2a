/*
 * Fades a full-size layer in and out with one spring whose value is the widget's opacity, and
 * swallows presses on it. The callback of fadeOut() waits in onGone_ until that value is almost 0.
 */
#include "browser/PopupScrim.h"

#include "design/AccessibleState.h"
#include "design/KitColor.h"
#include "store/SharedAnimations.h"

#include <utility>

namespace tavro {

PopupScrim::PopupScrim()
    : shown_(*this, 0, [this](double value) {
        set_opacity(value);
        if (value <= 0.001 && onGone_)
            std::exchange(onGone_, nullptr)();
    })
{
    add_css_class("popup-scrim");
    add_css_class(KitColor::Fill::scrim);
    set_hexpand(true);
    set_vexpand(true);
    set_opacity(0);
    setHiddenFromAccessibility(*this, true);
    // Claiming the press keeps it from the page beneath; the click itself
    // means nothing.
    click_ = Gtk::GestureClick::create();
    // Button 0 means any button; the gesture would otherwise listen to the primary one only.
    click_->set_button(0);
    click_->signal_pressed().connect([this](int, double, double) {
        click_->set_state(Gtk::EventSequenceState::CLAIMED);
    });
    add_controller(click_);
}

PopupScrim::~PopupScrim() = default;

void PopupScrim::fadeIn()
{
    // Forgets a pending fade-out, so its callback cannot fire for a scrim that is shown again.
    onGone_ = nullptr;
    shown_.animateTo(1, SharedAnimations::settleSpring);
}

void PopupScrim::fadeOut(std::function<void()> done)
{
    onGone_ = std::move(done);
    shown_.animateTo(0, SharedAnimations::settleSpring);
    // Handles a scrim that was already transparent and has nothing to animate.
    if (!shown_.isAnimating() && shown_.value() <= 0.001 && onGone_)
        std::exchange(onGone_, nullptr)();
}

} // namespace tavro
