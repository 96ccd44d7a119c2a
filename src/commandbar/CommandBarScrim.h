// The dimming layer under an open command bar: it fills the page area, any
// click on it cancels, and it fades in and out with the settle spring.
#pragma once

#include "design/SpringValue.h"

#include <gtkmm/gestureclick.h>
#include <gtkmm/widget.h>

#include <functional>

namespace tavro {

class CommandBarScrim : public Gtk::Widget {
public:
    explicit CommandBarScrim(std::function<void()> onCancel);
    ~CommandBarScrim() override;

    void setOnCancel(std::function<void()> onCancel) { onCancel_ = std::move(onCancel); }
    void fadeIn();
    void fadeOut();

private:
    std::function<void()> onCancel_;
    Glib::RefPtr<Gtk::GestureClick> click_;
    SpringValue shown_;
};

} // namespace tavro
