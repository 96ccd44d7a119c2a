// Makes a view one stop of the Library's keyboard: it can hold the keyboard,
// its keys go through the Library's key table, and it takes the keyboard when
// the panel's router asks for its stop. The router is the one of the panel
// the view is shown in (none outside a panel: then the view leaves every key
// alone). The system's focus outline is off; the view shows the Library's
// own focus ring while `hasKeyboard()`.
#pragma once

#include "library/LibraryFocus.h"
#include "platform/Connection.h"

#include <gtkmm/eventcontrollerfocus.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/widget.h>
#include <sigc++/signal.h>

#include <functional>
#include <memory>
#include <vector>

namespace tavro {

class LibraryKeyboard;

class LibraryFocusStop {
public:
    // `view` must outlive the stop (make the stop a member of the view, or
    // of its owner).
    LibraryFocusStop(Gtk::Widget& view, LibraryFocus stop);
    ~LibraryFocusStop();
    LibraryFocusStop(const LibraryFocusStop&) = delete;
    LibraryFocusStop& operator=(const LibraryFocusStop&) = delete;

    // A stop that is off (a disabled footer button) takes no keyboard and is
    // no stop for Tab.
    void setIsOn(bool);

    // The view holds the keyboard and the router's target is this stop.
    bool hasKeyboard() const { return hasKeyboard_; }
    sigc::signal<void()> keyboardChanged;

    // What Space and Return do at a footer button.
    std::function<void()> onActivate;

    // Gives the panel's router to every stop shown inside `panel`.
    static void install(Gtk::Widget& panel, const std::shared_ptr<LibraryKeyboard>&);

private:
    void attach();
    void detach();
    bool isFocused() const;
    void refresh();
    bool onKey(guint keyval, guint keycode, Gdk::ModifierType);

    Gtk::Widget& view_; // not owned: the view owns this stop, or outlives it
    LibraryFocus stop_;
    bool isOn_ = true;
    bool hasKeyboard_ = false;
    bool registered_ = false;
    std::weak_ptr<LibraryKeyboard> keyboard_;
    Glib::RefPtr<Gtk::EventControllerKey> keys_;
    Glib::RefPtr<Gtk::EventControllerFocus> focus_;
    Connection requestConnection_;
    std::vector<Connection> viewConnections_;
};

} // namespace tavro
