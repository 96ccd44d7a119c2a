#include "library/LibraryFooterButton.h"

namespace tavro {

LibraryFooterButton::LibraryFooterButton(const std::string& title, std::function<void()> action)
    : action_(std::move(action))
{
    set_label(title);
    add_css_class("flat");
    add_css_class("library-footer-button");
    set_focus_on_click(false);
    set_valign(Gtk::Align::CENTER);
    signal_clicked().connect([this] {
        if (action_)
            action_();
    });
}

void LibraryFooterButton::setEnabled(bool enabled)
{
    set_sensitive(enabled);
    set_focusable(enabled);
}

} // namespace tavro
