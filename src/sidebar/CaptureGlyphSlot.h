// The glyph a tab row or pinned tile shows while its page uses the camera or
// the microphone; a click on it stops the capture. The slot keeps the
// glyph's size while hidden (it then takes no clicks and is not read out) and
// takes no room while nothing is captured.
#pragma once

#include "platform/Connection.h"
#include "sidebar/CaptureTexts.h"

#include <gtkmm/widget.h>

#include <functional>

namespace tavro {

class IconButton;

class CaptureGlyphSlot : public Gtk::Widget {
public:
    // `row`: 20 points, in a tab row. `badge`: 16 points on a dark disc, on
    // a pinned tile.
    enum class Style { row, badge };

    CaptureGlyphSlot(Style, std::function<void()> stop);
    ~CaptureGlyphSlot() override;

    void setDevices(CaptureDevices);
    void setShown(bool);
    CaptureDevices devices() const { return devices_; }
    bool isShown() const { return isShown_; }
    // The symbol shown; none while nothing is captured.
    const std::optional<std::string>& symbol() const { return symbol_; }
    IconButton& glyph() { return *glyph_; }

private:
    void refresh();

    Style style_;
    std::function<void()> stop_;
    IconButton* glyph_ = nullptr; // managed child
    CaptureDevices devices_;
    std::optional<std::string> symbol_;
    bool isShown_ = true;
    // Disconnected with the members: GTK disposes the widget only after them.
    Connection destroyConnection_;
};

} // namespace tavro
