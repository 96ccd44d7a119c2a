#include "design/StrengthSlider.h"

#include "design/AccessibleState.h"
#include "design/KitColor.h"
#include "design/ThemeChooserMaths.h"

#include <gtkmm/adjustment.h>
#include <gtkmm/eventcontrollerlegacy.h>

#include <string>

namespace tavro {

StrengthSlider::StrengthSlider(int strength, std::function<void()> onEditingEnded, std::function<void(int)> onChange)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 8)
    , strength_(strength)
    , onEditingEnded_(std::move(onEditingEnded))
    , onChange_(std::move(onChange))
    , quiet_("Quiet")
    , scale_(Gtk::Adjustment::create(strength, minimum, maximum, 1, 5, 0), Gtk::Orientation::HORIZONTAL)
    , vivid_("Vivid")
{
    add_css_class("strength-slider");
    set_valign(Gtk::Align::CENTER);
    for (auto* label : { &quiet_, &vivid_ }) {
        label->add_css_class("strength-slider-label");
        label->add_css_class(KitColor::Text::secondary);
    }
    scale_.set_draw_value(false);
    scale_.set_hexpand(true);
    setAccessibleLabel(scale_, "Strength");
    append(quiet_);
    append(scale_);
    append(vivid_);

    // The press and release of the pointer on the slider bracket one edit.
    // They are watched before the slider's own gestures take the press, and
    // never stopped, so the slider still moves.
    auto pointer = Gtk::EventControllerLegacy::create();
    pointer->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    pointer->signal_event().connect(
        [this](const Glib::RefPtr<const Gdk::Event>& event) {
            switch (event->get_event_type()) {
            case Gdk::Event::Type::BUTTON_PRESS:
            case Gdk::Event::Type::TOUCH_BEGIN:
                editingBegan();
                break;
            case Gdk::Event::Type::BUTTON_RELEASE:
            case Gdk::Event::Type::TOUCH_END:
            case Gdk::Event::Type::TOUCH_CANCEL:
                editingEnded();
                break;
            default:
                break;
            }
            return false;
        },
        false);
    scale_.add_controller(pointer);
    scale_.signal_value_changed().connect(sigc::mem_fun(*this, &StrengthSlider::valueChanged));
}

void StrengthSlider::setStrength(int strength)
{
    strength_ = strength;
    gtk_accessible_update_property(GTK_ACCESSIBLE(scale_.gobj()), GTK_ACCESSIBLE_PROPERTY_VALUE_TEXT,
        std::to_string(strength).c_str(), -1);
    // While the person drags, the slider keeps the value under the pointer
    // when it rounds to this strength.
    if (!strengthChange(scale_.get_value(), strength))
        return;
    isShowing_ = true;
    scale_.set_value(strength);
    isShowing_ = false;
}

void StrengthSlider::valueChanged()
{
    if (isShowing_)
        return;
    if (auto changed = strengthChange(scale_.get_value(), strength_)) {
        if (onChange_)
            onChange_(*changed);
    }
    // A step of the keyboard or the wheel ends as it comes.
    if (!isEditing_ && onEditingEnded_)
        onEditingEnded_();
}

void StrengthSlider::editingBegan()
{
    isEditing_ = true;
}

void StrengthSlider::editingEnded()
{
    if (!isEditing_)
        return;
    isEditing_ = false;
    if (onEditingEnded_)
        onEditingEnded_();
}

} // namespace tavro
