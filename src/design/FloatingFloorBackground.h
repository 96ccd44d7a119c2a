// The background of sheets shown over a window (appearance settings, the
// space page and switcher, the site menu): the glass tint, or the opaque
// raised floor while glass cannot blur what lies behind it (see KitLook),
// Reduce Transparency is on or the window asks for opaque glass, with an
// optional top-to-bottom wash. Put it under the sheet's
// content (a Gtk::Overlay's main child, or a Gtk::Stack-free background).
#pragma once

#include "design/FloorWash.h"

#include <gtkmm/widget.h>

#include <optional>
#include <vector>

namespace tavro {

class FloatingFloorBackground : public Gtk::Widget {
public:
    explicit FloatingFloorBackground(std::optional<FloorWash> wash = std::nullopt);
    ~FloatingFloorBackground() override;

    void setWash(std::optional<FloorWash> wash);
    bool isOpaque() const;

    // What is drawn, back to front, for testing and for anyone drawing the
    // same background themselves.
    enum class Layer { raisedFloor, wash, glassTint };
    static std::vector<Layer> layers(bool opaque, bool hasWash);

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;
    void on_map() override;

private:
    std::optional<FloorWash> wash_;
    sigc::connection environmentConnection_;
    sigc::connection lookConnection_;
};

} // namespace tavro
