// The dimming layer under an open command bar: it fills the page area, any
// click on it cancels, and it fades in and out with the settle spring. It
// draws its fill at the faded strength itself, as one blend over the page:
// a faded widget is drawn apart first and then blended, which doubles the
// software renderer's work in each frame of the fade.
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

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>&) override;

private:
    std::function<void()> onCancel_;
    Glib::RefPtr<Gtk::GestureClick> click_;
    double drawnShown_ = 0; // the value the last frame showed
    SpringValue shown_;
};

} // namespace tavro
