// The dimming layer between a tab's page and its pop-up's card. It takes
// every click and does nothing with it, so the page beneath cannot be
// reached until the pop-up is closed or moved; it fades in and out with the
// settle spring and is hidden from assistive technologies.
#pragma once

#include "design/SpringValue.h"

#include <gtkmm/gestureclick.h>
#include <gtkmm/widget.h>

#include <functional>

namespace tavro {

class PopupScrim : public Gtk::Widget {
public:
    PopupScrim();
    ~PopupScrim() override;

    void fadeIn();
    // Fades out, then calls `done`.
    void fadeOut(std::function<void()> done);

private:
    Glib::RefPtr<Gtk::GestureClick> click_;
    SpringValue shown_;
    std::function<void()> onGone_;
};

} // namespace tavro
