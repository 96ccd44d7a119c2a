#include "commandbar/CommandBarScrim.h"

#include "design/KitColor.h"
#include "store/SharedAnimations.h"

#include <gtk/gtk.h>

namespace tavro {

CommandBarScrim::CommandBarScrim(std::function<void()> onCancel)
    : onCancel_(std::move(onCancel))
    , shown_(*this, 0, [this](double value) { set_opacity(value); })
{
    add_css_class("command-bar-scrim");
    add_css_class(KitColor::Fill::scrim);
    set_hexpand(true);
    set_vexpand(true);
    set_opacity(0);
    gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    click_ = Gtk::GestureClick::create();
    click_->set_button(0);
    click_->signal_released().connect([this](int, double, double) {
        auto cancel = onCancel_;
        if (cancel)
            cancel();
    });
    add_controller(click_);
}

CommandBarScrim::~CommandBarScrim() = default;

void CommandBarScrim::fadeIn()
{
    shown_.animateTo(1, SharedAnimations::settleSpring);
}

void CommandBarScrim::fadeOut()
{
    shown_.animateTo(0, SharedAnimations::settleSpring);
}

} // namespace tavro
