/*
 * Lays out one setting as two stacked parts, the line with label and control above the detail, and
 * gives the control the label's text as its accessible name.
 */
#include "settings/SettingsRow.h"

#include "settings/AccessibleLabel.h"

namespace tavro {

SettingsRow::SettingsRow(const std::string& label, const std::string& detail, Gtk::Widget& control)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 3)
    , label_(label)
{
    add_css_class("settings-row");
    line_.set_size_request(-1, 28);
    label_.add_css_class("settings-label");
    label_.set_xalign(0);
    label_.set_hexpand(true);
    label_.set_margin_end(8);
    control.set_valign(Gtk::Align::CENTER);
    line_.append(label_);
    line_.append(control);
    append(line_);

    detail_.add_css_class("settings-detail");
    detail_.add_css_class("kit-text-secondary");
    detail_.set_wrap(true);
    detail_.set_xalign(0);
    // Caps the natural width, so a long detail wraps instead of widening the row.
    detail_.set_max_width_chars(60);
    append(detail_);
    setDetail(detail);
    // The row reads as one setting: the control's own name is the label.
    setAccessibleLabel(control, label);
}

void SettingsRow::setDetail(const std::string& text)
{
    detail_.set_text(text);
    // Left visible, an empty label would still take a line's height and the box's spacing.
    detail_.set_visible(!text.empty());
}

Gtk::Label* SettingsRow::makeDetail(const std::string& text, const char* colourClass)
{
    // Managed: the container it is appended to frees it.
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->add_css_class("settings-detail");
    label->add_css_class(colourClass);
    label->set_wrap(true);
    label->set_xalign(0);
    label->set_max_width_chars(60);
    return label;
}

} // namespace tavro
