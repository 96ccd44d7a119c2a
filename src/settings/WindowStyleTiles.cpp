/*
 * Builds a grid of buttons, one for each window style, and paints a ring around the chosen one.
 * The constructor stores the tiles under their style's case value and then calls `setChosen`,
 * which restyles the tiles and sends the ring to the chosen frame; `snapshot_vfunc` paints the
 * ring wherever it currently is. A click only reports the style through `onChoose_`, so the look
 * stays as it is until the caller answers with `setChosen`.
 */
#include "settings/WindowStyleTiles.h"

#include "design/KitColor.h"
#include "design/Springs.h"
#include "settings/AccessibleLabel.h"
#include "settings/WindowPicture.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/snapshot.h>

#include <algorithm>

namespace tavro {

std::string_view WindowStyleTiles::title(WindowStyle style)
{
    switch (style) {
    case WindowStyle::glassControls:
        return "Glass Controls";
    case WindowStyle::glassSidebar:
        return "Glass Sidebar";
    case WindowStyle::seeThrough:
        return "See-Through";
    case WindowStyle::solid:
        return "Solid";
    }
    // Only a value outside the four cases gets here.
    return "";
}

// Cuts the styles, in their declared order, into runs of `perRow`; the last row takes what is
// left. Four styles in 3 columns start rows at 0 and 3, and the second row ends at min(6, 4) = 4,
// so it holds one style.
std::vector<std::vector<WindowStyle>> WindowStyleTiles::rows(int columns)
{
    // A step of 0 would keep the loop from advancing, and a negative count would become a huge
    // `size_t`.
    size_t perRow = size_t(std::max(columns, 1));
    auto all = WindowStyle::allCases();
    std::vector<std::vector<WindowStyle>> rows;
    for (size_t start = 0; start < all.size(); start += perRow)
        rows.emplace_back(all.begin() + start, all.begin() + std::min(start + perRow, all.size()));
    return rows;
}

WindowStyleTiles::WindowStyleTiles(SpaceTheme theme, SidebarSide side, std::vector<std::string> spaceSymbols,
    WindowStyle chosen, int columns, std::function<void(WindowStyle)> onChoose)
    : onChoose_(std::move(onChoose))
{
    add_css_class("window-style-tiles");
    set_row_spacing(12);
    set_column_spacing(12);
    set_column_homogeneous(true);
    // Sized before the loop because the tiles are stored by case value, not appended. The case
    // values must therefore run from 0 without gaps: `setChosen` and `setSide` use the pointers of
    // each entry.
    tiles_.resize(WindowStyle::allCases().size());
    int rowIndex = 0;
    for (auto& row : rows(columns)) {
        int column = 0;
        for (auto style : row) {
            auto* picture = Gtk::make_managed<WindowPicture>(theme, style, side, spaceSymbols);
            picture->set_hexpand(true);
            auto* frame = Gtk::make_managed<Gtk::Box>();
            frame->add_css_class("settings-window-picture-tile");
            frame->append(*picture);
            auto* caption = Gtk::make_managed<Gtk::Label>(std::string(title(style)));
            caption->add_css_class("kit-font-small");
            caption->set_ellipsize(Pango::EllipsizeMode::END);
            auto* label = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
            label->append(*frame);
            label->append(*caption);
            auto* button = Gtk::make_managed<Gtk::Button>();
            button->add_css_class("flat");
            button->set_child(*label);
            button->set_hexpand(true);
            button->set_name(std::string(style.rawValue()));
            setAccessibleLabel(*button, std::string(title(style)));
            // Choosing the tile already chosen still tells the caller.
            button->signal_clicked().connect([this, style] {
                // Calling an empty `std::function` throws, so a chooser built without a callback
                // ignores clicks.
                if (onChoose_)
                    onChoose_(style);
            });
            attach(*button, column++, rowIndex);
            tiles_[size_t(WindowStyle::Case(style))] = { button, frame, caption, picture };
        }
        ++rowIndex;
    }
    // Has to follow the loop, since it touches each tile and gives the ring a frame to go to.
    setChosen(chosen);
}

void WindowStyleTiles::setChosen(WindowStyle chosen)
{
    // Goes over all styles instead of only the old and the new choice, so no previous choice has
    // to be remembered and a repeated call leaves the same classes.
    for (auto style : WindowStyle::allCases()) {
        auto& tile = tiles_[size_t(WindowStyle::Case(style))];
        bool isChosen = style == chosen;
        if (isChosen)
            tile.frame->add_css_class("chosen");
        else
            tile.frame->remove_css_class("chosen");
        // The opposite colour class goes first, so that the caption carries exactly one of the
        // two.
        tile.caption->remove_css_class(isChosen ? KitColor::Text::secondary : KitColor::Text::primary);
        tile.caption->add_css_class(isChosen ? KitColor::Text::primary : KitColor::Text::secondary);
        // The C function reads pairs of state and value until it meets -1, so that end mark must
        // stay.
        gtk_accessible_update_state(GTK_ACCESSIBLE(tile.button->gobj()), GTK_ACCESSIBLE_STATE_SELECTED, isChosen, -1);
    }
    // The ring glides with the same spring the choice itself moves with;
    // under Reduce Motion it fades across instead of travelling.
    bool glides = !reduceMotion(*this);
    ring_.moveTo(tiles_[size_t(WindowStyle::Case(chosen))].frame, glides,
        glides ? SharedAnimations::quickSpring : SharedAnimations::settleSpring);
}

void WindowStyleTiles::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot)
{
    // The tiles are drawn first because later drawing lands on top.
    Gtk::Grid::snapshot_vfunc(snapshot);
    // The ring is drawn over the tiles, not inside one, so that it can be
    // between them; it is only paint and takes no clicks.
    constexpr float width = 2;
    // Each ring has its own opacity, which becomes the alpha of its border; fully faded ones are
    // skipped.
    for (auto& ring : ring_.rings()) {
        if (ring.opacity <= 0)
            continue;
        GskRoundedRect shape;
        // The frame is used as it comes, so it has to be in this grid's coordinates. The border is
        // drawn inwards from this outline, whose corners have a radius of 8.
        gsk_rounded_rect_init_from_rect(&shape, &ring.frame, 8);
        GdkRGBA sunset { 0.95f, 0.68f, 0.53f, float(ring.opacity) };
        const float widths[4] = { width, width, width, width };
        const GdkRGBA colours[4] = { sunset, sunset, sunset, sunset };
        gtk_snapshot_append_border(snapshot->gobj(), &shape, widths, colours);
    }
}

void WindowStyleTiles::setSide(SidebarSide side)
{
    // Only the pictures depend on the side; the choice and the ring stay as they are.
    for (auto& tile : tiles_)
        tile.picture->setSide(side);
}

} // namespace tavro
