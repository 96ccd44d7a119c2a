/*
 * Runs an on/off switch as a button whose single child paints the track and knob from spring
 * values. A click goes through flip() to setOn(), which reports the checked state to assistive
 * technologies and lets follow() send the springs to 0 or 1; of these, only flip() emits toggled.
 * The position, fade and tint springs redraw the child at each step, while the fourth sets the
 * opacity of the whole button. Changes made while the switch is unmapped jump to their end instead
 * of animating.
 */
#include "design/TavroSwitch.h"

#include "design/AccessibleState.h"
#include "design/KitColor.h"
#include "design/ThemeShadow.h"

#include <gtkmm/snapshot.h>

#include <cmath>

namespace tavro {

namespace {

GdkRGBA rgba(const KitRGBA& color, double opacity = 1)
{
    // The opacity scales the colour's own alpha instead of replacing it: the knob's shadow, black
    // at 0.30, drawn at opacity 0.5 comes out at 0.15.
    return { float(color.red), float(color.green), float(color.blue), float(color.alpha * opacity) };
}

// The colour the style sheet names, else the kit's own value.
GdkRGBA namedColor(Gtk::Widget& widget, const char* name, const GdkRGBA& fallback)
{
    GdkRGBA color = fallback;
    // GTK marks style contexts as deprecated, so the compiler's warning is silenced around this
    // one lookup.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    if (!gtk_style_context_lookup_color(gtk_widget_get_style_context(widget.gobj()), name, &color))
        color = fallback;
    G_GNUC_END_IGNORE_DEPRECATIONS
    return color;
}

GskRoundedRect capsule(float x, float y, float width, float height)
{
    GskRoundedRect shape;
    graphene_rect_t bounds = GRAPHENE_RECT_INIT(x, y, width, height);
    // Half the shorter side makes the ends fully round: the 30 × 17 track gets a radius of 8.5,
    // and the 13 × 13 knob one of 6.5, which is a circle.
    gsk_rounded_rect_init_from_rect(&shape, &bounds, std::min(width, height) / 2);
    return shape;
}

} // namespace

// The track and the knob(s), drawn from the switch's animated values.
class TavroSwitch::Drawing : public Gtk::Widget {
public:
    explicit Drawing(TavroSwitch& owner) : owner_(owner)
    {
        // Pointer events must reach the button around this child, which does the click handling.
        set_can_target(false);
        // The button already carries the role, label and checked state, so the drawing would only
        // be a second, nameless element.
        setHiddenFromAccessibility(*this, true);
    }

protected:
    void measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override
    {
        minimum = natural = int(orientation == Gtk::Orientation::HORIZONTAL ? trackWidth : trackHeight);
        minimumBaseline = naturalBaseline = -1;
    }

    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override
    {
        GtkSnapshot* shot = snapshot->gobj();
        auto track = capsule(0, 0, float(trackWidth), float(trackHeight));
        // The tint fades in over the off colour as the switch turns on.
        GdkRGBA off = namedColor(*this, "kit_switch_track_off", rgba(KitColor::switchTrackOff));
        GdkRGBA tint = namedColor(*this, "accent_bg_color", GdkRGBA { 0.21f, 0.52f, 0.89f, 1 });
        // The two alphas are complementary: at a tint of 0.25 the off colour keeps 0.75 of its
        // alpha and the accent gets 0.25.
        off.alpha *= float(1 - owner_.tint_.value());
        tint.alpha *= float(owner_.tint_.value());
        gtk_snapshot_push_rounded_clip(shot, &track);
        gtk_snapshot_append_color(shot, &off, &track.bounds);
        gtk_snapshot_append_color(shot, &tint, &track.bounds);
        gtk_snapshot_pop(shot);

        bool rightToLeft = get_direction() == Gtk::TextDirection::RTL;
        auto knobAt = [&](double position, double opacity) {
            if (opacity <= 0)
                return;
            // The travel is 30 - 2 × 2 - 13 = 13, so the knob's left edge runs from 2 to 15 and
            // keeps 2 points free at either end. Right to left mirrors this: position 0 lies at
            // 15.
            double travel = trackWidth - 2 * knobInset - knobDiameter;
            double offset = rightToLeft ? 1 - position : position;
            float x = float(knobInset + travel * offset);
            float y = float((trackHeight - knobDiameter) / 2);
            auto knob = capsule(x, y, float(knobDiameter), float(knobDiameter));
            const auto& shadow = ThemeShadow::knob;
            GdkRGBA shadowColor = rgba(shadow.color, opacity);
            // The shadow falls outside the knob, so it has to be appended before the knob's clip
            // is pushed, which would cut it away.
            gtk_snapshot_append_outset_shadow(shot, &knob, &shadowColor, float(shadow.x), float(shadow.y), 0, float(shadow.radius));
            GdkRGBA knobColor = namedColor(*this, "kit_switch_knob", rgba(KitColor::switchKnob));
            knobColor.alpha *= float(opacity);
            gtk_snapshot_push_rounded_clip(shot, &knob);
            gtk_snapshot_append_color(shot, &knobColor, &knob.bounds);
            gtk_snapshot_pop(shot);
        };
        // Under reduced motion both knobs are drawn with opacities that add up to 1: a fade of 0.3
        // shows the leading one at 0.7 and the trailing one at 0.3.
        if (owner_.reducesMotion_) {
            knobAt(0, 1 - owner_.fade_.value());
            knobAt(1, owner_.fade_.value());
        } else {
            knobAt(owner_.position_.value(), 1);
        }
    }

private:
    TavroSwitch& owner_; // not owned: the switch owns this drawing
};

// The springs start at the end that matches isOn, so a new switch has nothing to animate. Three of
// their callbacks use drawing_, which is null until the body creates it, so none of those springs
// may move before then.
TavroSwitch::TavroSwitch(const std::string& label, bool isOn)
    : isOn_(isOn)
    , position_(*this, isOn ? 1 : 0, [this](double) { drawing_->queue_draw(); })
    , fade_(*this, isOn ? 1 : 0, [this](double) { drawing_->queue_draw(); })
    , tint_(*this, isOn ? 1 : 0, [this](double) { drawing_->queue_draw(); })
    , enabledOpacity_(*this, 1, [this](double value) { set_opacity(value); })
{
    // Before anything reaches the accessibility layer: the role can be set
    // only while none has been reported.
    g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_SWITCH, nullptr);
    add_css_class("tavro-switch");
    set_halign(Gtk::Align::CENTER);
    set_valign(Gtk::Align::CENTER);
    drawing_ = Gtk::make_managed<Drawing>(*this);
    set_child(*drawing_);
    setLabel(label);
    gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_CHECKED,
        isOn_ ? GTK_ACCESSIBLE_TRISTATE_TRUE : GTK_ACCESSIBLE_TRISTATE_FALSE, -1);
    signal_clicked().connect(sigc::mem_fun(*this, &TavroSwitch::flip));
    signal_state_flags_changed().connect(sigc::mem_fun(*this, &TavroSwitch::onStateFlagsChanged));
    // Reduced motion may have been turned on or off while the switch was hidden, so the setting is
    // read again and the values are placed afresh, without animation.
    signal_map().connect([this] {
        reducesMotion_ = reduceMotion(*this);
        follow(false);
        updateEnabledLook(false);
    });
}

TavroSwitch::~TavroSwitch() = default;

void TavroSwitch::setLabel(const std::string& label)
{
    setAccessibleLabel(*this, label);
}

void TavroSwitch::setOn(bool on)
{
    // Setting the current state again neither restarts a running animation nor reports anything.
    if (on == isOn_)
        return;
    isOn_ = on;
    gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_CHECKED,
        isOn_ ? GTK_ACCESSIBLE_TRISTATE_TRUE : GTK_ACCESSIBLE_TRISTATE_FALSE, -1);
    follow(get_mapped());
    drawing_->queue_draw();
}

void TavroSwitch::flip()
{
    // An insensitive button takes no clicks; this also covers a click that
    // raced a change to disabled.
    if (!isEnabled_)
        return;
    // The state changes before the signal goes out, so a handler that reads isOn() sees the new
    // value, and one that passes it back to setOn() ends at that method's early return.
    setOn(!isOn_);
    toggled.emit(isOn_);
}

// The tint follows the state in either mode; the knob's part is carried by fade_ under reduced
// motion and by position_ otherwise.
void TavroSwitch::follow(bool animated)
{
    if (get_mapped())
        reducesMotion_ = reduceMotion(*this);
    double target = isOn_ ? 1 : 0;
    if (animated)
        tint_.animateTo(target, SharedAnimations::settleSpring);
    else
        tint_.jumpTo(target);
    if (reducesMotion_) {
        // The knob never travels: the ends exchange their opacity.
        position_.jumpTo(0);
        if (animated)
            fade_.animateTo(target, SharedAnimations::settleSpring);
        else
            fade_.jumpTo(target);
        return;
    }
    // Not drawn in this mode, but kept in step with the state, so that a cross-fade after a change
    // of the motion setting starts from the right end.
    fade_.jumpTo(target);
    if (animated)
        position_.animateTo(target, SharedAnimations::quickSpring);
    else
        position_.jumpTo(target);
}

void TavroSwitch::onStateFlagsChanged(Gtk::StateFlags)
{
    // The signal also fires for hover, focus and other flags; only a change of this one goes
    // further. GTK sets it for an insensitive ancestor too.
    bool enabled = (get_state_flags() & Gtk::StateFlags::INSENSITIVE) != Gtk::StateFlags::INSENSITIVE;
    if (enabled == isEnabled_)
        return;
    isEnabled_ = enabled;
    updateEnabledLook(get_mapped());
}

void TavroSwitch::updateEnabledLook(bool animated)
{
    double target = isEnabled_ ? 1 : disabledOpacity;
    if (animated)
        enabledOpacity_.animateTo(target, SharedAnimations::settleSpring);
    else
        enabledOpacity_.jumpTo(target);
}

} // namespace tavro
