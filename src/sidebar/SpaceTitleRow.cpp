/*
 * Lays out a space's icon, its name and a menu button in a row, and keeps them current from two
 * signals. A change of the space runs refresh(), which rewrites text, icon and colour class; a
 * change of hover runs refreshHover(), which touches only a style class and whether the button
 * takes the pointer. Both also run once at the end of the constructor, after the hover watcher
 * they depend on exists.
 */
#include "sidebar/SpaceTitleRow.h"

#include "design/IconCatalogue.h"
#include "design/KitColor.h"
#include "design/PointerHover.h"
#include "design/StyleClassSwap.h"
#include "sidebar/SpaceMenu.h"
#include "sidebar/SidebarConstants.h"
#include "sidebar/SpaceSymbol.h"
#include "store/Space.h"
#include "store/SpaceTheme.h"
#include "design/AccessibleState.h"

namespace tavro {

SpaceTitleRow::SpaceTitleRow(std::shared_ptr<WindowState> window, std::shared_ptr<Space> space)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 8)
    , space_(std::move(space))
{
    add_css_class("space-title-row");
    set_size_request(-1, sidebarConstants::titleRowHeight);
    symbol_.add_css_class("space-title-symbol");
    symbol_.set_pixel_size(16);
    setHiddenFromAccessibility(symbol_, true);
    name_.add_css_class("space-title");
    name_.add_css_class(KitColor::Text::secondary);
    name_.set_ellipsize(Pango::EllipsizeMode::END);
    name_.set_single_line_mode(true);
    name_.set_xalign(0);
    name_.set_hexpand(true);
    options_.add_css_class("space-options");
    options_.set_icon_name(iconNameForSymbol("ellipsis"));
    options_.set_has_frame(false);
    options_.set_tooltip_text("Space Options");
    setAccessibleLabel(options_, "Space Options");
    options_.set_valign(Gtk::Align::CENTER);
    append(symbol_);
    append(name_);
    append(options_);
    // `space` was moved from in the initialiser list, so the member is passed; the row itself
    // keeps no hold on the window.
    menu_ = std::make_unique<SpaceMenu>(std::move(window), space_, *this);
    // The button opens a menu made at its first press.
    options_.set_create_popup_func([this] {
        if (!options_.get_popover())
            options_.set_popover(*menu_->makePopover());
    });

    hover_ = std::make_unique<PointerHover>(*this);
    hover_->hoverChanged.connect([this] { refreshHover(); });
    spaceConnection_ = space_->changed.connect([this] { refresh(); });
    refresh();
    refreshHover();
}

SpaceTitleRow::~SpaceTitleRow() = default;

bool SpaceTitleRow::isHovered() const
{
    return hover_->isHovered();
}

void SpaceTitleRow::refreshHover()
{
    // Invisible until the pointer is over the title, but in its place.
    if (isHovered())
        remove_css_class("resting");
    else
        add_css_class("resting");
    // The style class changes only the look: a button that could still be targeted would catch
    // clicks while it cannot be seen.
    options_.set_can_target(isHovered());
}

void SpaceTitleRow::refresh()
{
    // The handler is not told what changed, so a new colour or symbol lands here too; an unchanged
    // name then leaves the label alone.
    if (name_.get_text().raw() != space_->name())
        name_.set_text(space_->name());
    symbol_.set_from_icon_name(iconNameForSymbol(space_->symbol()));
    swapStyleClass(symbol_, accentClass_, spaceAccentClass(space_->colorName()));
}

} // namespace tavro
