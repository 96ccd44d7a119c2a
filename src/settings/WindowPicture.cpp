/*
 * Draws a miniature window with its sidebar, page card and window buttons, measured in `u`, one
 * hundredth of the drawn width, so it scales as a whole. `measure_vfunc` asks for a height that
 * follows the width, `layout` places the main areas for a style and side, and `snapshot_vfunc`
 * paints from back to front. The setters store a value and queue a redraw; none changes the size.
 * Most sidebar parts are worked out for the left and flipped by a `mirrored` helper, but the
 * window buttons stay on the left.
 */
#include "settings/WindowPicture.h"

#include "design/BackdropWash.h"
#include "design/IconCatalogue.h"
#include "design/KitColor.h"
#include "design/SpaceBackdrop.h"

#include <gtkmm/icontheme.h>
#include <gtkmm/snapshot.h>

#include <cmath>

namespace tavro {

namespace {

struct Colour {
    double red, green, blue, alpha = 1;
};

constexpr Colour closeButton { 1.0, 0.37, 0.34 };
constexpr Colour minimiseButton { 1.0, 0.74, 0.18 };
constexpr Colour zoomButton { 0.16, 0.78, 0.25 };
constexpr Colour desktop { 0.55, 0.62, 0.72 };

Colour white(double alpha)
{
    return { 1, 1, 1, alpha };
}

// The extra alpha multiplies the colour's own: 0.45 on a colour of alpha 0.8 gives 0.36.
Colour kit(const KitRGBA& colour, double alpha = 1)
{
    return { colour.red, colour.green, colour.blue, colour.alpha * alpha };
}

// Adds a closed rounded rectangle to the path, clockwise from the top right corner; cairo joins
// the arcs with straight edges. The radius is cut to half the shorter side, so 3 on a 10 by 4
// shape becomes 2 and the arcs can't overlap. An empty shape adds nothing.
void roundedPath(cairo_t* cr, const WindowPicture::Rect& rect, double radius)
{
    radius = std::min({ radius, rect.width / 2, rect.height / 2 });
    if (rect.width <= 0 || rect.height <= 0)
        return;
    double x = rect.x, y = rect.y, w = rect.width, h = rect.height;
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - radius, y + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, x + radius, y + h - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void fill(cairo_t* cr, const WindowPicture::Rect& rect, double radius, Colour colour)
{
    roundedPath(cr, rect, radius);
    cairo_set_source_rgba(cr, colour.red, colour.green, colour.blue, colour.alpha);
    cairo_fill(cr);
}

// A one-point line just inside the shape's edge.
void strokeInside(cairo_t* cr, const WindowPicture::Rect& rect, double radius, Colour colour)
{
    // A line of width 1 reaches half a unit to each side of its path, so moving the path in by 0.5
    // keeps the line within the shape. The radius shrinks by the same 0.5 to stay concentric with
    // the edge.
    WindowPicture::Rect inset { rect.x + 0.5, rect.y + 0.5, rect.width - 1, rect.height - 1 };
    roundedPath(cr, inset, std::max(radius - 0.5, 0.0));
    cairo_set_source_rgba(cr, colour.red, colour.green, colour.blue, colour.alpha);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

} // namespace

WindowPicture::WindowPicture(SpaceTheme theme, WindowStyle style, SidebarSide side, std::vector<std::string> spaceSymbols)
    : Glib::ObjectBase("TavroWindowPicture")
    , theme_(std::move(theme))
    , style_(style)
    , side_(side)
    , spaceSymbols_(std::move(spaceSymbols))
{
    add_css_class("window-picture");
    // Decoration only: pointer events pass through to what lies behind, and screen readers skip
    // it.
    set_can_target(false);
    gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, true, -1);
}

void WindowPicture::setSide(SidebarSide side)
{
    if (side == side_)
        return;
    side_ = side;
    queue_draw();
}

void WindowPicture::setTheme(const SpaceTheme& theme)
{
    theme_ = theme;
    queue_draw();
}

void WindowPicture::setStyle(WindowStyle style)
{
    if (style == style_)
        return;
    style_ = style;
    queue_draw();
}

void WindowPicture::setSpaceSymbols(std::vector<std::string> symbols)
{
    if (symbols == spaceSymbols_)
        return;
    spaceSymbols_ = std::move(symbols);
    queue_draw();
}

Gtk::SizeRequestMode WindowPicture::get_request_mode_vfunc() const
{
    return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH;
}

void WindowPicture::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
    int& minimumBaseline, int& naturalBaseline) const
{
    minimumBaseline = naturalBaseline = -1;
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        minimum = 48;
        natural = forSize > 0 ? int(forSize * aspectRatio) : 80;
        return;
    }
    // Only the natural height follows the width: a minimum that grew with
    // the width would break the toolkit's rule that more width never needs
    // more height. The picture fits itself into what it gets.
    minimum = 30;
    natural = forSize > 0 ? int(std::lround(forSize / aspectRatio)) : 60;
}

WindowPicture::Layout WindowPicture::layout(double width, WindowStyle style, SidebarSide side)
{
    double u = width / 100, height = width / aspectRatio;
    bool glassSidebar = style == WindowStyle::glassSidebar;
    bool right = side == SidebarSide::right;
    double g = glassSidebar ? 2 * u : 0;
    auto mirrored = [&](Rect rect) {
        if (right)
            rect.x = width - rect.x - rect.width;
        return rect;
    };
    Layout layout;
    if (glassSidebar)
        layout.sidebarCard = Rect { right ? width - 25 * u : 2 * u, 2 * u, 23 * u, height - 4 * u };
    double contentWidth = 25 * u - g - 4.4 * u;
    double contentTop = 7.5 * u + (glassSidebar ? u : 0);
    layout.sidebarContent = mirrored({ 2.2 * u + g, contentTop, contentWidth, 4.2 * u });
    layout.symbolRow = mirrored({ 2.2 * u + g, height - g - 6 * u, contentWidth, 4 * u });
    double x0 = glassSidebar ? 27 * u : 25 * u;
    // With the sidebar on the right the page card reaches under the window buttons, so it starts
    // at 7.5u, below their lowest point at 4.8u.
    double y0 = right ? 7.5 * u : 2 * u;
    Rect card { x0, y0, std::max(width - x0 - 2 * u, 0.0), std::max(height - y0 - 2 * u, 0.0) };
    if (right)
        card.x = 2 * u;
    layout.pageCard = card;
    return layout;
}

void WindowPicture::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot)
{
    // Takes the largest width whose height still fits, so a widget that is too low gets a narrower
    // picture rather than a cut one.
    double width = std::min(double(get_width()), get_height() * aspectRatio);
    double height = width / aspectRatio;
    if (width <= 0)
        return;
    double u = width / 100;
    bool right = side_ == SidebarSide::right;
    auto parts = layout(width, style_, side_);
    auto mirrored = [&](Rect rect) {
        if (right)
            rect.x = width - rect.x - rect.width;
        return rect;
    };
    graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, float(width), float(height));
    auto* gtkSnapshot = snapshot->gobj();

    GskRoundedRect clip;
    gsk_rounded_rect_init_from_rect(&clip, &bounds, float(3.6 * u));
    // Popped at the very end; pushes and pops must balance, so no return may come between.
    gtk_snapshot_push_rounded_clip(gtkSnapshot, &clip);
    BackdropWash wash { SpaceBackdrop::stopsOf(theme_) };
    bool seeThrough = style_ == WindowStyle::seeThrough;
    if (!seeThrough)
        wash.draw(gtkSnapshot, bounds, false);

    auto* cr = gtk_snapshot_append_cairo(gtkSnapshot, &bounds);
    if (seeThrough) {
        cairo_set_source_rgb(cr, desktop.red, desktop.green, desktop.blue);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_arc(cr, width / 2 - 26 * u, height / 2 + 14 * u, 30 * u, 0, 2 * M_PI);
        cairo_fill(cr);
        // Placed by its centre, 30u right of and 18u above the middle; 20u and 11u are half its
        // size.
        fill(cr, { width / 2 + 30 * u - 20 * u, height / 2 - 18 * u - 11 * u, 40 * u, 22 * u }, 3 * u, white(1));
        fill(cr, { 0, 0, width, height }, 0, kit(KitColor::floor, 0.45));
    }
    // The see-through wash must lie over the desktop and under the sidebar, and nodes paint in the
    // order they are appended, so this cairo drawing ends here and a second one starts after the
    // wash.
    cairo_destroy(cr);
    if (seeThrough) {
        gtk_snapshot_push_opacity(gtkSnapshot, 0.6);
        wash.draw(gtkSnapshot, bounds, false);
        gtk_snapshot_pop(gtkSnapshot);
    }

    cr = gtk_snapshot_append_cairo(gtkSnapshot, &bounds);
    if (parts.sidebarCard) {
        fill(cr, *parts.sidebarCard, 2.4 * u, white(0.10));
        strokeInside(cr, *parts.sidebarCard, 2.4 * u, white(0.35));
    }
    auto control = [&](Rect rect, double radius) {
        if (style_ == WindowStyle::glassControls) {
            fill(cr, rect, radius, white(0.20));
            strokeInside(cr, rect, radius, white(0.35));
        } else {
            fill(cr, rect, radius, kit(KitColor::selectedFill));
        }
    };
    // Laid out for a sidebar on the left, then mirrored.
    double g = style_ == WindowStyle::glassSidebar ? 2 * u : 0;
    // These repeat the sums for `sidebarContent` in `layout`, before mirroring; change both
    // together or the picture and the layout drift apart.
    double xs = 2.2 * u + g, ys = 7.5 * u + (g > 0 ? u : 0), ws = 25 * u - g - 4.4 * u;
    control(mirrored({ xs, ys, ws, 4.2 * u }), 1.6 * u);
    // Three gaps of 1.2u make up the 3.6u, so four tiles fill the width exactly: at u = 1 in a
    // plain sidebar, 4 × 4.25 + 3.6 = 20.6.
    double tile = (ws - 3.6 * u) / 4;
    for (int i = 0; i < 4; ++i)
        control(mirrored({ xs + i * (tile + 1.2 * u), ys + 6.2 * u, tile, 4 * u }), 1.2 * u);
    const double fractions[] = { 0.7, 0.55, 0.8, 0.6, 0.45 };
    for (int i = 0; i < 5; ++i) {
        double y = ys + 13.5 * u + 4.2 * u * i;
        // The second line is drawn as the selected one: a control 3.8u high behind a 1.2u line
        // leaves 1.3u above and below.
        if (i == 1)
            control(mirrored({ xs, y - 1.3 * u, ws, 3.8 * u }), 1.2 * u);
        fill(cr, mirrored({ xs + 1.2 * u, y, fractions[i] * (ws - 2.4 * u), 1.2 * u }), 0.6 * u, white(0.5));
    }

    auto& card = parts.pageCard;
    fill(cr, card, 2.4 * u, kit(KitColor::pageFloor));
    strokeInside(cr, card, 2.4 * u, kit(KitColor::hairline.resolved(Contrast::normal)));
    double lineY = card.y + 5 * u;
    fill(cr, { card.x + 5 * u, lineY, 30 * u, 2.4 * u }, 1.2 * u, white(0.10));
    lineY += 2.4 * u + 2.2 * u;
    for (double lineWidth : { 46.0, 52.0, 40.0 }) {
        fill(cr, { card.x + 5 * u, lineY, lineWidth * u, 1.2 * u }, 0.6 * u, white(0.06));
        lineY += 1.2 * u + 2.2 * u;
    }

    Colour buttons[] = { closeButton, minimiseButton, zoomButton };
    for (int i = 0; i < 3; ++i) {
        cairo_set_source_rgb(cr, buttons[i].red, buttons[i].green, buttons[i].blue);
        cairo_arc(cr, 3 * u + 1.1 * u + i * 3.4 * u, 2.6 * u + 1.1 * u, 1.1 * u, 0, 2 * M_PI);
        cairo_fill(cr);
    }
    strokeInside(cr, { 0, 0, width, height }, 3.6 * u, kit(KitColor::hairline.resolved(Contrast::normal)));
    cairo_destroy(cr);

    // The first four space symbols, centred in their row; the first bright.
    size_t count = std::min<size_t>(spaceSymbols_.size(), 4);
    // `count` is unsigned, so `count - 1` below would wrap round at zero.
    if (count > 0) {
        double size = 2.8 * u, spacing = 1.4 * u;
        // At u = 1 in a plain sidebar, four icons take 4 × 2.8 + 3 × 1.4 = 15.4 of the 20.6 row,
        // leaving 2.6 on each side.
        double rowWidth = count * size + (count - 1) * spacing;
        auto& row = parts.symbolRow;
        double x = row.x + (row.width - rowWidth) / 2;
        auto theme = Gtk::IconTheme::get_for_display(get_display());
        for (size_t i = 0; i < count; ++i, x += size + spacing) {
            auto icon = theme->lookup_icon(iconNameForSymbol(spaceSymbols_[i]), int(std::ceil(size)), 1);
            // `x` still advances in the loop header, so the other symbols keep their places.
            if (!icon)
                continue;
            auto colour = i == 0 ? KitColor::textPrimary : KitColor::textTertiary.resolved(Contrast::normal);
            GdkRGBA rgba { float(colour.red), float(colour.green), float(colour.blue), float(colour.alpha) };
            // Save and restore undo the translation, which would otherwise add up from icon to
            // icon.
            gtk_snapshot_save(gtkSnapshot);
            graphene_point_t at = GRAPHENE_POINT_INIT(float(x), float(row.y + (row.height - size) / 2));
            gtk_snapshot_translate(gtkSnapshot, &at);
            gtk_symbolic_paintable_snapshot_symbolic(GTK_SYMBOLIC_PAINTABLE(icon->gobj()), gtkSnapshot, size, size, &rgba, 1);
            gtk_snapshot_restore(gtkSnapshot);
        }
    }
    gtk_snapshot_pop(gtkSnapshot);
}

} // namespace tavro
