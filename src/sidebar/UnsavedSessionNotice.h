// The note in the sidebar of every browser window while the saved sidebar
// could not be read at launch: nothing the person does is saved this run,
// and a Quit button ends the program so that the next launch can try again.
// The sidebar shows it and hands it the window's quit hook.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <functional>

namespace tavro {

class UnsavedSessionNotice : public Gtk::Box {
public:
    explicit UnsavedSessionNotice(std::function<void()> quit);

    static constexpr const char* message
        = "Tavro could not read your saved tabs. Nothing you do now will be saved. Quit and open Tavro again.";
    const Gtk::Label& messageLabel() const { return *message_; }
    Gtk::Button& quitButton() const { return *quit_; }

private:
    Gtk::Label* message_; // owned by GTK as our descendants
    Gtk::Button* quit_;
};

} // namespace tavro
