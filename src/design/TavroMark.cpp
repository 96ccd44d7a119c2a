/*
 * Paints a half disc above three fading bars, optionally on a rounded plate with a border and a
 * shadow. The geometry function scales everything from a fixed design grid to the requested size,
 * and each snapshot recomputes it and paints from back to front: shadow, plate, sun, bars, border.
 * Any spare room in the allocation is split evenly around the mark.
 */
#include "design/TavroMark.h"

#include "design/AccessibleState.h"

#include <gtkmm/snapshot.h>

#include <algorithm>
#include <cmath>

namespace tavro {

namespace {

// Lengths are in grid units. No horizontal centre is stored, because every bar is centred on 512.
struct BarSpec {
    double width;
    double height;
    double cornerRadius;
    double opacity;
    double centreY;
};

// Each corner radius is half the bar's height, so the ends are full half circles. The geometry
// loop indexes this table by the size of its own bar array, so the table needs at least that many
// rows.
constexpr BarSpec barSpecs[] = {
    { 580, 56, 28, 1.0, 602 },
    { 424, 46, 23, 0.72, 699 },
    { 268, 38, 19, 0.46, 787 },
};

void roundedRectangle(cairo_t* cr, const TavroMark::Rect& rect)
{
    // A radius above half the shorter side would make the arcs overlap: a 10 by 4 rectangle asking
    // for 5 gets 2.
    double r = std::min({ rect.cornerRadius, rect.width / 2, rect.height / 2 });
    double x = rect.x;
    double y = rect.y;
    double w = rect.width;
    double h = rect.height;
    // Without a new sub-path, cairo would draw a line from any current point to the first arc. The
    // straight sides come from cairo joining each arc to the next.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void setSource(cairo_t* cr, const KitRGBA& color, double opacity = 1)
{
    cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha * opacity);
}

void addStop(cairo_pattern_t* pattern, double offset, const KitRGBA& color)
{
    cairo_pattern_add_color_stop_rgba(pattern, offset, color.red, color.green, color.blue, color.alpha);
}

} // namespace

TavroMark::Geometry TavroMark::geometry(double size, bool glows, bool hasPlate)
{
    const double unit = size / gridUnits;
    Geometry shape {};
    shape.sunCentreX = 512 * unit;
    shape.sunCentreY = 512 * unit;
    shape.sunRadius = 290 * unit;
    for (size_t i = 0; i < shape.bars.size(); ++i) {
        const auto& spec = barSpecs[i];
        // Turns centre and size into a top left corner. The first bar starts at x 222 and y 574 in
        // grid units, and its width of 580 equals the sun's diameter.
        shape.bars[i] = { { (512 - spec.width / 2) * unit, (spec.centreY - spec.height / 2) * unit, spec.width * unit,
                              spec.height * unit, spec.cornerRadius * unit },
            spec.opacity };
    }
    if (hasPlate) {
        shape.plate = Rect { 0, 0, size, size, 0.2237 * size };
        // The border never gets thinner than 1: at size 64 the product is 0.768 and 1 is used,
        // while size 100 gives 1.2.
        shape.borderWidth = std::max(1.0, 0.012 * size);
        KitRGBA color = glow;
        // Without the glow the shadow still exists but has zero alpha, which the snapshot checks
        // in order to skip it.
        color.alpha = glows ? 0.45 : 0;
        shape.shadow = Shadow { color, 0.2 * size, 0.05 * size };
    }
    return shape;
}

TavroMark::TavroMark(double size, bool glows, bool hasPlate)
    : size_(size), glows_(glows), hasPlate_(hasPlate)
{
    g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_IMG, nullptr);
    setAccessibleLabel(*this, "Tavro");
    set_can_target(false);
}

void TavroMark::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline,
    int& naturalBaseline) const
{
    // Rounded up so a fractional size fits: 20.5 requests 21, leaving an origin of 0.25 on each
    // side.
    minimum = natural = static_cast<int>(std::ceil(size_));
    minimumBaseline = naturalBaseline = -1;
}

void TavroMark::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot)
{
    GtkSnapshot* shot = snapshot->gobj();
    const auto shape = geometry(size_, glows_, hasPlate_);
    // Centred in whatever room the widget was given.
    graphene_point_t origin = GRAPHENE_POINT_INIT(float((get_width() - size_) / 2), float((get_height() - size_) / 2));
    gtk_snapshot_save(shot);
    gtk_snapshot_translate(shot, &origin);

    // Appended before the cairo drawing so that it lies behind, and as its own node because it
    // reaches outside the square that the cairo area covers.
    if (shape.plate && shape.shadow && shape.shadow->color.alpha > 0) {
        GskRoundedRect outline;
        graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, float(size_), float(size_));
        gsk_rounded_rect_init_from_rect(&outline, &bounds, float(shape.plate->cornerRadius));
        const auto& c = shape.shadow->color;
        GdkRGBA color { float(c.red), float(c.green), float(c.blue), float(c.alpha) };
        gtk_snapshot_append_outset_shadow(shot, &outline, &color, 0, float(shape.shadow->y), 0, float(shape.shadow->radius));
    }

    graphene_rect_t area = GRAPHENE_RECT_INIT(0, 0, float(size_), float(size_));
    cairo_t* cr = gtk_snapshot_append_cairo(shot, &area);
    if (shape.plate) {
        roundedRectangle(cr, *shape.plate);
        // The clip stays in force until the context is destroyed, so the sun and bars are confined
        // to the plate too, and the border stroke relies on it.
        cairo_clip(cr);
        cairo_pattern_t* plate = cairo_pattern_create_linear(0, 0, 0, size_);
        addStop(plate, 0, plateTop);
        addStop(plate, 0.62, plateMiddle);
        addStop(plate, 1, plateBottom);
        cairo_set_source(cr, plate);
        cairo_paint(cr);
        // cairo keeps its own reference to a source pattern, so this gives up only the local one.
        cairo_pattern_destroy(plate);
    }

    // The sun: the upper half of a disc, its gradient over its own bounds.
    cairo_new_path(cr);
    // With y pointing down, the angles from π to 2π pass over the top. Closing the path draws the
    // flat lower edge.
    cairo_arc(cr, shape.sunCentreX, shape.sunCentreY, shape.sunRadius, M_PI, 2 * M_PI);
    cairo_close_path(cr);
    cairo_pattern_t* sun = cairo_pattern_create_linear(
        0, shape.sunCentreY - shape.sunRadius, 0, shape.sunCentreY);
    addStop(sun, 0, sunTop);
    addStop(sun, 1, sunBottom);
    cairo_set_source(cr, sun);
    cairo_fill(cr);
    cairo_pattern_destroy(sun);

    for (const auto& bar : shape.bars) {
        roundedRectangle(cr, bar.shape);
        setSource(cr, barColor, bar.opacity);
        cairo_fill(cr);
    }

    if (shape.plate) {
        // Inside the plate's edge: the clip cuts the outer half of the stroke.
        roundedRectangle(cr, *shape.plate);
        cairo_set_line_width(cr, 2 * shape.borderWidth);
        setSource(cr, plateBorder);
        cairo_stroke(cr);
    }
    cairo_destroy(cr);
    gtk_snapshot_restore(shot);
}

} // namespace tavro
