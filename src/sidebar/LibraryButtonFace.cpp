/*
 * Draws two stacked copies of one icon inside a progress ring, and fades or pulses them on
 * request. One spring drives the ring's opacity and another the crossfade between the icons. The
 * pulse is a separate animation in two phases, 0 to 1 and back, whose value the snapshot turns
 * into a scale or a brightness. ring_ holds what is wanted now, while the ring's widget stays
 * visible until its fade has ended.
 */
#include "sidebar/LibraryButtonFace.h"

#include "design/AccessibleState.h"
#include "design/ChildWidgets.h"
#include "design/IconCatalogue.h"
#include "design/KitColor.h"
#include "design/Springs.h"
#include "sidebar/ProgressRing.h"

#include <glibmm/main.h>
#include <gtkmm/snapshot.h>

namespace tavro {

namespace {

// Both icons are built here so that they differ only in their colour class, and the crossfade
// changes nothing but the tone.
Gtk::Image* makeIcon(const char* textClass)
{
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name(iconNameForSymbol("tray.full"));
    icon->set_pixel_size(11);
    icon->add_css_class("library-button-icon");
    icon->add_css_class(textClass);
    icon->set_can_target(false);
    return icon;
}

void allocateCentred(Gtk::Widget& child, int width, int height)
{
    int minimum = 0;
    int natural = 0;
    int ignored = 0;
    // Width is measured first, then the height for that width. A child with a natural size of 11
    // in a space of 26 starts at (26 - 11) / 2 = 7, the half pixel being dropped.
    child.measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, ignored, ignored);
    int childWidth = std::min(natural, width);
    child.measure(Gtk::Orientation::VERTICAL, childWidth, minimum, natural, ignored, ignored);
    int childHeight = std::min(natural, height);
    Gtk::Allocation allocation((width - childWidth) / 2, (height - childHeight) / 2, childWidth, childHeight);
    child.size_allocate(allocation, -1);
}

} // namespace

LibraryButtonFace::LibraryButtonFace()
    : ringOpacity_(*this, 0, [this](double value) {
        ringView_->set_opacity(value);
        // A ring that has faded out goes, and its arc stops circling.
        if (value <= 0 && !ring_)
            ringView_->set_visible(false);
    })
    , highlight_(*this, 0, [this](double value) {
        litIcon_->set_opacity(value);
        // The two opacities add up to 1: at 0.3 lit, the resting icon shows at 0.7.
        restingIcon_->set_opacity(1 - value);
    })
{
    add_css_class("library-button-face");
    set_can_target(false);
    set_halign(Gtk::Align::CENTER);
    set_valign(Gtk::Align::CENTER);
    ringView_ = Gtk::make_managed<ProgressRing>();
    ringView_->set_opacity(0);
    ringView_->set_visible(false);
    // The snapshot walks the children in the order they are parented, so the ring is painted
    // lowest and the lit icon on top.
    ringView_->set_parent(*this);
    restingIcon_ = makeIcon(KitColor::Text::tertiary);
    restingIcon_->set_parent(*this);
    litIcon_ = makeIcon(KitColor::Text::primary);
    litIcon_->set_opacity(0);
    litIcon_->set_parent(*this);
    setHiddenFromAccessibility(*this, true);
    signal_destroy().connect([this] { ChildWidgets::unparentChildren(*this); });
}

LibraryButtonFace::~LibraryButtonFace()
{
    // The animation's handlers point at this face, so it is stopped before anything is torn down.
    stopPulse();
    ChildWidgets::unparentChildren(*this);
}

void LibraryButtonFace::setRing(const std::optional<ProgressLook>& ring, bool animated)
{
    // Read before ring_ changes. A ring that appears, even halfway through its fade out, takes its
    // look at once instead of moving there from the old one.
    bool appears = ring && !ring_;
    // Set before the spring moves: the opacity callback hides the widget at zero only when ring_
    // is already empty, so a ring just starting from 0 stays visible.
    ring_ = ring;
    // A ring that fades out keeps its last look while it goes.
    if (ring) {
        ringView_->setLook(*ring, animated && !appears);
        ringView_->set_visible(true);
    }
    double target = ring ? 1 : 0;
    if (animated)
        ringOpacity_.animateTo(target, SharedAnimations::settleSpring);
    else
        ringOpacity_.jumpTo(target);
}

void LibraryButtonFace::setHighlighted(bool highlighted, bool animated)
{
    highlighted_ = highlighted;
    double target = highlighted ? 1 : 0;
    if (animated)
        highlight_.animateTo(target, SharedAnimations::settleSpring);
    else
        highlight_.jumpTo(target);
}

void LibraryButtonFace::pulse(bool reduceMotion)
{
    // Each finish starts the pulse again from its off phase.
    stopPulse();
    // Fixed for both phases, so a change of the setting midway does not switch a grow into a
    // brighten.
    pulseBrightens_ = reduceMotion;
    pulsing_ = true;
    pulseReachedOn_ = false;
    pulseValue_ = 0;
    runPulsePhase(1);
}

void LibraryButtonFace::runPulsePhase(double target)
{
    pulseTarget_ = target;
    const auto& spring = pulseBrightens_ ? SharedAnimations::settleSpring : SharedAnimations::quickSpring;
    pulseAnimation_ = makeCallbackSpring(*this, spring, pulseValue_, target, [this](double value) {
        pulseValue_ = value;
        queue_draw();
    });
    // Connected before playing, because libadwaita skips straight to the end, and emits done, when
    // the widget is not mapped.
    g_signal_connect(pulseAnimation_.get(), "done", G_CALLBACK(&LibraryButtonFace::onPulsePhaseDone), this);
    adw_animation_play(pulseAnimation_.get());
}

void LibraryButtonFace::stopPulse()
{
    if (!pulseAnimation_)
        return;
    // The animation calls back into this face: cut it loose before letting go.
    GRef<AdwAnimation> animation = std::move(pulseAnimation_);
    g_signal_handlers_disconnect_by_data(animation.get(), this);
    // Pausing leaves the value where it is; skipping would send the end value through the
    // callback.
    adw_animation_pause(animation.get());
}

void LibraryButtonFace::onPulsePhaseDone(AdwAnimation*, gpointer self)
{
    // The next phase starts once the finished animation has left its frame.
    auto* face = static_cast<LibraryButtonFace*>(self);
    // track_obj drops the queued call if the face is destroyed before the loop is idle.
    Glib::signal_idle().connect_once(sigc::track_obj([face] { face->pulsePhaseDone(); }, *face));
}

void LibraryButtonFace::pulsePhaseDone()
{
    // A queued call can be out of date: if pulse() has started again since, the new animation is
    // playing and must not be cut short.
    if (!pulsing_ || (pulseAnimation_ && adw_animation_get_state(pulseAnimation_.get()) == ADW_ANIMATION_PLAYING))
        return;
    // Lands exactly on the target, since the snapshot compares the phase with 0 to decide whether
    // to transform at all.
    pulseValue_ = pulseTarget_;
    if (pulseTarget_ == 1) {
        pulseReachedOn_ = true;
        runPulsePhase(0);
        return;
    }
    stopPulse();
    pulsing_ = false;
    queue_draw();
}

void LibraryButtonFace::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline,
    int& naturalBaseline) const
{
    minimum = natural = int(side);
    minimumBaseline = naturalBaseline = -1;
}

void LibraryButtonFace::size_allocate_vfunc(int width, int height, int)
{
    allocateCentred(*ringView_, width, height);
    allocateCentred(*restingIcon_, width, height);
    allocateCentred(*litIcon_, width, height);
}

void LibraryButtonFace::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot)
{
    GtkSnapshot* shot = snapshot->gobj();
    double phase = pulseValue_;
    gtk_snapshot_save(shot);
    bool brightens = pulseBrightens_ && phase != 0;
    if (!pulseBrightens_ && phase != 0) {
        // Phase 0.5 gives 1.1 and phase 1 gives 1.2.
        float scale = float(1 + (pulseScale - 1) * phase);
        graphene_point_t centre = GRAPHENE_POINT_INIT(float(get_width()) / 2, float(get_height()) / 2);
        // The origin goes to the centre and back around the scaling, so the face grows evenly: at
        // 1.2, the left edge of a 26 pixel face moves from 0 to -2.6.
        gtk_snapshot_translate(shot, &centre);
        gtk_snapshot_scale(shot, scale, scale);
        graphene_point_t back = GRAPHENE_POINT_INIT(-centre.x, -centre.y);
        gtk_snapshot_translate(shot, &back);
    }
    if (brightens) {
        float raise = float(pulseBrightness * phase);
        graphene_matrix_t identity;
        graphene_matrix_init_identity(&identity);
        graphene_vec4_t offset;
        // Adds the same amount to red, green and blue, 0.125 at phase 0.5, and leaves alpha alone.
        graphene_vec4_init(&offset, raise, raise, raise, 0);
        gtk_snapshot_push_color_matrix(shot, &identity, &offset);
    }
    for (auto* child = get_first_child(); child; child = child->get_next_sibling())
        snapshot_child(*child, snapshot);
    // Tests the same flag as the push, so the two stay paired.
    if (brightens)
        gtk_snapshot_pop(shot);
    gtk_snapshot_restore(shot);
}

} // namespace tavro
