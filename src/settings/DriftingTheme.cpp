/*
 * Turns an enlarged child widget by feeding an animation's value into the transform the child is
 * allocated with. Mapping, unmapping and the GTK animations setting lead to updateDrift(), which
 * creates or drops the animation; holding one is what counts as drifting. An animation value
 * stores the angle and queues an allocation, and the allocation builds the transform from it.
 */
#include "settings/DriftingTheme.h"

#include "design/SpaceBackdrop.h"
#include "design/Springs.h"
#include "store/SharedAnimations.h"

namespace tavro {

// theme_ is declared before backdrop_, so it is copied before the parameter is moved from;
// swapping the two fields would copy an emptied theme.
DriftingTheme::DriftingTheme(SpaceTheme theme)
    : Glib::ObjectBase("TavroDriftingTheme")
    , theme_(theme)
    , backdrop_(Gtk::make_managed<SpaceBackdrop>(std::move(theme)))
{
    add_css_class("drifting-theme");
    set_overflow(Gtk::Overflow::HIDDEN);
    set_can_target(false);
    backdrop_->set_parent(*this);
    // The child goes with its parent's disposal, before GTK checks for
    // children left behind.
    signal_destroy().connect([this] { releaseBackdrop(); });
    settingsHandler_ = g_signal_connect(gtk_settings_get_default(), "notify::gtk-enable-animations",
        G_CALLBACK(&DriftingTheme::onAnimationsSettingChanged), this);
}

DriftingTheme::~DriftingTheme()
{
    // The settings object outlives this widget and its handler holds a raw pointer to it.
    if (settingsHandler_)
        g_signal_handler_disconnect(gtk_settings_get_default(), settingsHandler_);
    // The animation calls back into this widget: cut it loose first.
    if (auto drift = std::move(drift_))
        adw_animation_pause(drift.get());
    releaseBackdrop();
}

void DriftingTheme::releaseBackdrop()
{
    // The destroy signal and the destructor both come here; the second call finds null and does
    // nothing.
    if (!backdrop_)
        return;
    backdrop_->unparent();
    backdrop_ = nullptr;
}

void DriftingTheme::setTheme(const SpaceTheme& theme)
{
    theme_ = theme;
    if (backdrop_)
        backdrop_->setTheme(theme);
}

const SpaceTheme& DriftingTheme::theme() const
{
    return theme_;
}

void DriftingTheme::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline,
    int& naturalBaseline) const
{
    minimum = natural = 0;
    minimumBaseline = naturalBaseline = -1;
}

void DriftingTheme::size_allocate_vfunc(int width, int height, int)
{
    if (!backdrop_)
        return;
    // Scaled and turned about the centre; the overflow is clipped.
    graphene_point_t centre = GRAPHENE_POINT_INIT(float(width) / 2, float(height) / 2);
    graphene_point_t back = GRAPHENE_POINT_INIT(-centre.x, -centre.y);
    // The step added last acts on the child first: the centre goes to the origin, is enlarged,
    // turned and moved back. At 400 by 300 the point (200, 150) stays put at every angle.
    GskTransform* transform = gsk_transform_translate(nullptr, &centre);
    transform = gsk_transform_rotate(transform, float(angle_));
    transform = gsk_transform_scale(transform, float(scale), float(scale));
    transform = gsk_transform_translate(transform, &back);
    gtk_widget_allocate(GTK_WIDGET(backdrop_->gobj()), width, height, -1, transform);
}

void DriftingTheme::on_map()
{
    // The base call comes first because updateDrift() reads get_mapped().
    Gtk::Widget::on_map();
    updateDrift();
}

void DriftingTheme::on_unmap()
{
    Gtk::Widget::on_unmap();
    updateDrift();
}

void DriftingTheme::updateDrift()
{
    bool drifts = get_mapped() && !reduceMotion(*this);
    // A repeated notification leaves a running animation alone instead of starting it again from
    // 0.
    if (drifts == isDrifting())
        return;
    if (!drifts) {
        // Less motion: the backdrop stands still, at once.
        if (auto drift = std::move(drift_))
            adw_animation_pause(drift.get());
        angle_ = 0;
        queue_allocate();
        return;
    }
    drift_ = makeTimedAnimation(*this, SharedAnimations::breatheForever, 0, driftAngle,
        adw_callback_animation_target_new(&DriftingTheme::onDriftValue, this, nullptr));
    adw_animation_play(drift_.get());
}

void DriftingTheme::onDriftValue(double value, gpointer self)
{
    auto* theme = static_cast<DriftingTheme*>(self);
    theme->angle_ = value;
    theme->queue_allocate();
}

void DriftingTheme::onAnimationsSettingChanged(GObject*, GParamSpec*, gpointer self)
{
    static_cast<DriftingTheme*>(self)->updateDrift();
}

} // namespace tavro
