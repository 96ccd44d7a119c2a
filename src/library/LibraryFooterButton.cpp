/*
 * Runs one action from a click or from the footer stop, and keeps that stop on only while the
 * button is enabled.
 */
#include "library/LibraryFooterButton.h"

namespace tavro {

LibraryFooterButton::LibraryFooterButton(const std::string& title, std::function<void()> action)
    : action_(std::move(action))
{
    set_label(title);
    add_css_class("flat");
    add_css_class("library-footer-button");
    set_valign(Gtk::Align::CENTER);
    signal_clicked().connect([this] {
        if (action_)
            action_();
    });
    stop_ = std::make_unique<LibraryFocusStop>(*this, LibraryFocus::footer);
    stop_->onActivate = [this] {
        if (action_ && get_sensitive())
            action_();
    };
    // The stop takes its controllers off this button when it goes, so it must go while the widget
    // still exists; setEnabled() therefore checks for it.
    signal_destroy().connect([this] { stop_.reset(); });
}

LibraryFooterButton::~LibraryFooterButton() = default;

void LibraryFooterButton::setEnabled(bool enabled)
{
    set_sensitive(enabled);
    if (stop_)
        stop_->setIsOn(enabled);
}

} // namespace tavro
