// The button of the program's other quiet controls (site menu buttons, the
// sidebar's Library button, the space switcher's symbols, the space editor's
// buttons): a rounded fill that shows on hover and press. The owner tracks
// hover and passes it in; the label learns whether the control is pressed
// from `isPressed()` / `pressedChanged` (or `isPressedAround` for a label
// that only knows itself).
#pragma once

#include <gtkmm/button.h>

namespace tavro {

class QuietControl : public Gtk::Button {
public:
    explicit QuietControl(double cornerRadius);

    void setHovered(bool);
    bool isHovered() const { return hovered_; }
    bool isPressed() const { return pressed_; }
    sigc::signal<void()> pressedChanged;

    // Whether the nearest QuietControl around `widget` is pressed (false
    // outside any).
    static bool isPressedAround(const Gtk::Widget& widget);

private:
    void onStateFlagsChanged(Gtk::StateFlags previous);

    bool hovered_ = false;
    bool pressed_ = false;
};

} // namespace tavro
