/*
 * Stacks three layers in an overlay: an empty box at the bottom, a translucent floor tint, and the
 * space's backdrop on top. Switching the desktop on or off changes only the bottom box, which is
 * either unpainted or filled with the floor colour.
 */
#include "browser/SeeThroughSurface.h"

#include "design/GlassFloor.h"
#include "design/KitColor.h"
#include "design/SpaceBackdrop.h"

#include <gtkmm/box.h>

namespace tavro {

SeeThroughSurface::SeeThroughSurface(const SpaceTheme& theme, std::shared_ptr<SpaceSwipeColor> swipe)
    : desktop_(Gtk::make_managed<Gtk::Box>())
    , backdrop_(Gtk::make_managed<SpaceBackdrop>(theme, std::nullopt, std::move(swipe)))
{
    add_css_class("see-through-surface");
    set_hexpand(true);
    set_vexpand(true);
    desktop_->add_css_class("see-through-desktop");
    set_child(*desktop_);

    auto* tint = Gtk::make_managed<Gtk::Box>();
    tint->add_css_class(KitColor::Fill::floor);
    tint->set_opacity(GlassFloor::seeThroughOpacity());
    // Neither overlay takes pointer events, so they do not block what lies under them.
    tint->set_can_target(false);
    add_overlay(*tint);

    backdrop_->set_opacity(0.6);
    backdrop_->set_can_target(false);
    add_overlay(*backdrop_);
    // Puts the bottom box and showsDesktop_ in agreement from the start.
    setShowsDesktop(true);
}

void SeeThroughSurface::setTheme(const SpaceTheme& theme)
{
    backdrop_->setTheme(theme);
}

void SeeThroughSurface::setShowsDesktop(bool shows)
{
    showsDesktop_ = shows;
    // Without the desktop, the floor fills in for it.
    if (shows)
        desktop_->remove_css_class(KitColor::Fill::floor);
    else
        desktop_->add_css_class(KitColor::Fill::floor);
}

} // namespace tavro
