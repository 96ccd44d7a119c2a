/*
 * One spring value sets the fill's strength: the fades only change its target, its callback asks
 * for redraws, and `snapshot_vfunc` paints the fill and notes the value drawn.
 */
#include "commandbar/CommandBarScrim.h"

#include "design/KitColor.h"
#include "store/SharedAnimations.h"

#include <gtkmm/snapshot.h>
#include <gtk/gtk.h>

#include <algorithm>

namespace tavro {

CommandBarScrim::CommandBarScrim(std::function<void()> onCancel)
    : onCancel_(std::move(onCancel))
    , shown_(*this, 0, [this](double value) {
        // Redrawn only for a change: each redraw draws the page beneath again.
        if (value != drawnShown_)
            queue_draw();
    })
{
    add_css_class("command-bar-scrim");
    set_hexpand(true);
    set_vexpand(true);
    gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    click_ = Gtk::GestureClick::create();
    // Button 0 stands for any mouse button.
    click_->set_button(0);
    click_->signal_released().connect([this](int, double, double) {
        // Copied, so that `setOnCancel` or the scrim's destruction during the call leaves the
        // running callback alive.
        auto cancel = onCancel_;
        if (cancel)
            cancel();
    });
    add_controller(click_);
}

CommandBarScrim::~CommandBarScrim() = default;

void CommandBarScrim::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot)
{
    double shown = std::clamp(shown_.value(), 0.0, 1.0);
    // Kept unclamped, since the spring's callback compares raw values, and set before the early
    // return so that a frame at 0 counts as drawn.
    drawnShown_ = shown_.value();
    if (shown <= 0)
        return;
    const auto& fill = KitColor::scrim;
    GdkRGBA color { float(fill.red), float(fill.green), float(fill.blue), float(fill.alpha * shown) };
    graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, float(get_width()), float(get_height()));
    gtk_snapshot_append_color(snapshot->gobj(), &color, &bounds);
}

void CommandBarScrim::fadeIn()
{
    shown_.animateTo(1, SharedAnimations::settleSpring);
}

void CommandBarScrim::fadeOut()
{
    shown_.animateTo(0, SharedAnimations::settleSpring);
}

} // namespace tavro
