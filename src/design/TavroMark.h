// The product mark, drawn from vector shapes at any size: a setting sun (a
// half disc) over three shrinking bars of reflected light, optionally on a
// rounded plate with a warm glow beneath. Its geometry is a plain function of
// the size, so that tests and other drawings can ask where each part lies.
#pragma once

#include "design/KitRGBA.h"

#include <gtkmm/widget.h>

#include <array>
#include <optional>

namespace tavro {

class TavroMark : public Gtk::Widget {
public:
    struct Rect {
        double x;
        double y;
        double width;
        double height;
        double cornerRadius;

        bool operator==(const Rect&) const = default;
    };

    struct Bar {
        Rect shape;
        double opacity;

        bool operator==(const Bar&) const = default;
    };

    struct Shadow {
        KitRGBA color;
        double radius;
        double y;

        bool operator==(const Shadow&) const = default;
    };

    // Every length in points, from the square's top-left corner.
    struct Geometry {
        double sunCentreX;
        double sunCentreY; // the dome's flat edge
        double sunRadius;
        std::array<Bar, 3> bars;
        std::optional<Rect> plate; // with its corner radius
        double borderWidth = 0; // the plate's inner border
        std::optional<Shadow> shadow; // beneath the plate; clear without glow
    };

    // The drawing's grid: 1024 units across the square.
    static constexpr double gridUnits = 1024;
    static constexpr KitRGBA sunTop { 1.0, 0.906, 0.635, 1 };
    static constexpr KitRGBA sunBottom { 1.0, 0.541, 0.196, 1 };
    static constexpr KitRGBA barColor { 1.0, 0.769, 0.42, 1 };
    static constexpr KitRGBA plateTop { 0.141, 0.11, 0.275, 1 };
    static constexpr KitRGBA plateMiddle { 0.42, 0.275, 0.439, 1 };
    static constexpr KitRGBA plateBottom { 0.141, 0.102, 0.235, 1 };
    static constexpr KitRGBA glow { 1.0, 0.416, 0.298, 1 };
    static constexpr KitRGBA plateBorder = KitRGBA::white(0.12);

    static Geometry geometry(double size, bool glows, bool hasPlate);

    TavroMark(double size, bool glows, bool hasPlate);

protected:
    void measure_vfunc(Gtk::Orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>&) override;

private:
    double size_;
    bool glows_;
    bool hasPlate_;
};

} // namespace tavro
