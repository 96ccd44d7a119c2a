/*
 * Paints a theme's three stops as bands in a capsule and blends them into those of a new theme.
 * setTheme() keeps the colours on screen as the starting point and runs progress_ from 0 to 1;
 * each step queues a redraw, for which currentBands() mixes the two sets afresh. The mix is never
 * stored, so from_, theme_ and progress_ have to change together.
 */
#include "design/ThemeStrip.h"

#include "design/AccessibleState.h"
#include "design/KitColor.h"
#include "design/ThemeChooserMaths.h"
#include "store/SharedAnimations.h"

#include <gtkmm/snapshot.h>

namespace tavro {

// from_ is computed from theme_, not from the parameter, which has been moved from by then; theme_
// must therefore stay declared first. A progress of 1 means at rest.
ThemeStrip::ThemeStrip(SpaceTheme theme)
    : theme_(std::move(theme))
    , from_(themeStripBands(theme_))
    , progress_(*this, 1, [this](double) { queue_draw(); })
{
    add_css_class("theme-strip");
    setHiddenFromAccessibility(*this, true);
}

void ThemeStrip::setTheme(const SpaceTheme& theme)
{
    if (theme == theme_)
        return;
    // This must come before theme_ and progress_ change, as currentBands() reads both. A theme set
    // in mid-blend thus starts from the mixed colours on screen, without a jump.
    from_ = currentBands();
    theme_ = theme;
    progress_.jumpTo(0);
    progress_.animateTo(1, SharedAnimations::quickSpring);
}

std::array<GlassFloor::RGB, 3> ThemeStrip::currentBands() const
{
    auto to = themeStripBands(theme_);
    double fraction = progress_.value();
    auto mix = ThemeStops::mix({ from_[0], from_[1], from_[2] }, { to[0], to[1], to[2] }, fraction);
    return { mix.first, mix.middle, mix.last };
}

void ThemeStrip::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural,
    int& minimumBaseline, int& naturalBaseline) const
{
    minimumBaseline = naturalBaseline = -1;
    minimum = orientation == Gtk::Orientation::HORIZONTAL ? 24 : 8;
    natural = orientation == Gtk::Orientation::HORIZONTAL ? 48 : 14;
}

void ThemeStrip::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot)
{
    GtkSnapshot* shot = snapshot->gobj();
    float width = float(get_width());
    float height = float(get_height());
    if (width <= 0 || height <= 0)
        return;
    GskRoundedRect capsule;
    graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, width, height);
    gsk_rounded_rect_init_from_rect(&capsule, &bounds, std::min(width, height) / 2);
    gtk_snapshot_push_rounded_clip(shot, &capsule);
    auto bands = currentBands();
    bool rightToLeft = get_direction() == Gtk::TextDirection::RTL;
    for (int index = 0; index < 3; ++index) {
        int place = rightToLeft ? 2 - index : index;
        // At width 48 the bands start at 0, 16 and 32. All but the rightmost are half a point
        // wider, 16.5, so that neighbours overlap and no seam shows between them.
        graphene_rect_t band = GRAPHENE_RECT_INIT(width * float(place) / 3, 0, width / 3 + (place < 2 ? 0.5f : 0), height);
        GdkRGBA color = { float(bands[index].red), float(bands[index].green), float(bands[index].blue), 1 };
        gtk_snapshot_append_color(shot, &color, &band);
    }
    gtk_snapshot_pop(shot);
    // The hairline follows the desktop's contrast, as the style sheet says.
    GdkRGBA line = { 1, 1, 1, float(KitColor::hairline.normalAlpha) };
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_style_context_lookup_color(gtk_widget_get_style_context(GTK_WIDGET(gobj())), "kit_hairline", &line);
    G_GNUC_END_IGNORE_DEPRECATIONS
    float widths[4] = { 1, 1, 1, 1 };
    GdkRGBA colors[4] = { line, line, line, line };
    // Drawn after the clip is popped, so the line lies over the bands along the capsule's edge.
    gtk_snapshot_append_border(shot, &capsule, widths, colors);
}

} // namespace tavro
