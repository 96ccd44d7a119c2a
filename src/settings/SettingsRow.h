// One setting: its label and control on a line at least 28 high, and below,
// only when there is one, a detail that wraps. The detail can change (a
// shortcut taken, approval needed); an empty one takes no room.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <string>

namespace tavro {

class SettingsRow : public Gtk::Box {
public:
    SettingsRow(const std::string& label, const std::string& detail, Gtk::Widget& control);

    void setDetail(const std::string&);
    const Gtk::Label& detailLabel() const { return detail_; }

    // A label of the detail font and muted colour that wraps as far as it needs.
    static Gtk::Label* makeDetail(const std::string& text, const char* colourClass = "kit-text-secondary");

private:
    Gtk::Box line_ { Gtk::Orientation::HORIZONTAL, 8 };
    Gtk::Label label_;
    Gtk::Label detail_;
};

} // namespace tavro
