// The "New Tab" row of a space page: a click opens the command bar for a new
// tab. It never carries the selection; its symbol and text brighten while the
// pointer is over it.
#pragma once

#include "design/HoverRow.h"

#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <memory>

namespace tavro {

class WindowState;

class NewTabRow : public HoverRow {
public:
    explicit NewTabRow(std::shared_ptr<WindowState>);
    ~NewTabRow() override;

    void activate();

private:
    void refreshHover();

    std::shared_ptr<WindowState> window_;
    Gtk::Image* plus_ = nullptr; // managed
    Gtk::Label* label_ = nullptr; // managed
};

} // namespace tavro
