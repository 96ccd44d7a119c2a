// The kit's on/off switch, as the settings, the setup screens, the shortcut
// recorder and the site menu show it: a small capsule track, tinted while on,
// with a round knob that slides to the trailing end with a spring (or, under
// Reduce Motion, cross-fades between two knobs, one at each end). It is a
// button whose click, Space and Return flip it, drawn at 0.4 opacity while
// disabled (itself or any ancestor); assistive technologies see a switch with
// its label and checked state. The label is not drawn: the caller places its
// own text beside the switch.
#pragma once

#include "design/SpringValue.h"

#include <gtkmm/button.h>
#include <sigc++/signal.h>

#include <memory>
#include <string>

namespace tavro {

class TavroSwitch : public Gtk::Button {
public:
    static constexpr double trackWidth = 30;
    static constexpr double trackHeight = 17;
    static constexpr double knobInset = 2;
    static constexpr double knobDiameter = 13;
    static constexpr double disabledOpacity = 0.4;

    explicit TavroSwitch(const std::string& label, bool isOn = false);
    ~TavroSwitch() override;

    bool isOn() const { return isOn_; }
    // Sets the state as the owner's binding does; tells no one.
    void setOn(bool);
    void setLabel(const std::string&);

    // The person flipped the switch (click, Space, Return, or an assistive
    // technology's action), with the new state.
    sigc::signal<void(bool)> toggled;

    // Where the drawn knob is, for tests: 0 at the leading end, 1 at the
    // trailing end. Under Reduce Motion it stays at 0 and the two end knobs
    // carry the state: the trailing one's opacity (the leading one's is its
    // complement).
    double knobPosition() const { return position_.value(); }
    double trailingKnobOpacity() const { return fade_.value(); }
    bool movesKnob() const { return !reducesMotion_; }

private:
    class Drawing;

    void flip();
    void follow(bool animated);
    void updateEnabledLook(bool animated);
    void onStateFlagsChanged(Gtk::StateFlags previous);

    bool isOn_;
    bool isEnabled_ = true;
    bool reducesMotion_ = false;
    Drawing* drawing_ = nullptr; // owned by GTK as the button's child
    SpringValue position_;
    SpringValue fade_;
    SpringValue tint_; // 0 off colour … 1 tint
    SpringValue enabledOpacity_;
};

} // namespace tavro
