// The theme strength slider between "Quiet" and "Vivid". It shows the
// strength the owner passes in and hands back each new whole number; the
// owner's editing-ended call comes when the person lets go of the slider
// (the end of the click or drag on it), and after every keyboard or scroll
// step, each of which is a change and an end.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/scale.h>

#include <functional>

namespace tavro {

class StrengthSlider : public Gtk::Box {
public:
    static constexpr double minimum = 25;
    static constexpr double maximum = 100;

    StrengthSlider(int strength, std::function<void()> onEditingEnded, std::function<void(int)> onChange);

    // Shows the strength; tells no one.
    void setStrength(int);
    int strength() const { return strength_; }
    Gtk::Scale& scale() { return scale_; }
    bool isEditing() const { return isEditing_; }

private:
    void valueChanged();
    void editingBegan();
    void editingEnded();

    int strength_;
    std::function<void()> onEditingEnded_;
    std::function<void(int)> onChange_;
    Gtk::Label quiet_;
    Gtk::Scale scale_;
    Gtk::Label vivid_;
    bool isEditing_ = false;
    bool isShowing_ = false;
};

} // namespace tavro
