// A full-pane notice in place of a page: a symbol, a title, a message and
// rows of actions, centred on the page colour, which hides the page beneath
// completely. The load-failure notice and the insecure-site warning are made
// of it.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <functional>
#include <string>

namespace tavro {

class PageNotice : public Gtk::Box {
public:
    PageNotice(const std::string& symbol, const std::string& title, const std::string& message);
    ~PageNotice() override;

    const Gtk::Label& titleLabel() const { return *title_; }
    const Gtk::Label& messageLabel() const { return *message_; }
    // The column the actions are rows of, after the message.
    Gtk::Box& column() { return *column_; }

    // The button Return presses while the notice shows; none when unset.
    Gtk::Button* defaultButton() const { return defaultButton_; }
    // Presses the default button; false when there is none.
    bool activateDefault();

    enum class ButtonKind { primary, secondary };
    enum class ButtonSize { regular, compact };
    // A text button in the notices' style.
    static Gtk::Button* makeButton(const std::string& title, ButtonKind, ButtonSize, std::function<void()> action);

protected:
    void setDefaultButton(Gtk::Button* button) { defaultButton_ = button; }

private:
    // All owned by GTK as our descendants.
    Gtk::Box* column_;
    Gtk::Label* title_;
    Gtk::Label* message_;
    Gtk::Button* defaultButton_ = nullptr;
};

} // namespace tavro
