/*
 * Keeps a popover in step with the window's site menu state. A click changes only that state;
 * followSiteMenu then reads it and builds, shows or takes down the menu. In the other direction, a
 * popover that closes by itself reports to onPopoverClosed, which clears the state. The
 * isFollowing_ flag keeps these two directions from calling each other in a circle.
 */
#include "sidebar/SiteButton.h"

#include "design/AccessibleState.h"
#include "design/ClosedPopoverSurface.h"
#include "design/FloatingFloorBackground.h"
#include "design/FloorWash.h"
#include "design/IconCatalogue.h"
#include "design/KitColor.h"
#include "design/PointerHover.h"
#include "platform/Text.h"
#include "sidebar/SiteMenu.h"
#include "store/SpaceColor.h"
#include "store/SpaceTheme.h"
#include "window/WindowState.h"

#include <glibmm/main.h>
#include <gtkmm/overlay.h>

namespace tavro {

namespace {

constexpr int side = 22;
constexpr double cornerRadius = 6;

// Takes the first colour of the theme, or graphite when the theme has none, and makes it fully
// opaque.
FloorWash washOf(const SpaceTheme& theme)
{
    auto color = theme.colors.empty() ? SpaceColor(SpaceColor::graphite).color() : theme.colors.front().color();
    return FloorWash { KitRGBA { color.red, color.green, color.blue, 1 }, 0.16, 0.04 };
}

} // namespace

// The scheme is compared without regard to case, so "HTTPS" counts as encrypted. Every other
// scheme gets the open lock, not just http.
SiteButton::Look SiteButton::lookOf(const Url& page)
{
    if (asciiLowercased(page.scheme()) == "https")
        return { "smallcircle.filled.circle", "Site Settings, encrypted connection" };
    return { "lock.open", "Site Settings, not encrypted" };
}

SiteButton::SiteButton(std::shared_ptr<WindowState> window)
    : QuietControl(cornerRadius)
    , window_(std::move(window))
{
    add_css_class("site-button");
    set_has_frame(false);
    // A mouse click leaves the keyboard focus where it was.
    set_focus_on_click(false);
    set_size_request(side, side);
    set_halign(Gtk::Align::CENTER);
    set_valign(Gtk::Align::CENTER);
    set_tooltip_text("Site Settings");
    image_.set_pixel_size(11);
    image_.add_css_class("site-button-symbol");
    set_child(image_);

    popover_ = Gtk::make_managed<Gtk::Popover>();
    popover_->add_css_class("site-menu-popover");
    popover_->set_position(Gtk::PositionType::BOTTOM);
    popover_->set_autohide(true);
    // The popover is parented by hand, so it must also be unparented by hand before the button
    // goes. The destroy handler does that and clears the pointer, which the later checks of
    // popover_ rely on.
    popover_->set_parent(*this);
    popover_->signal_closed().connect([this] { onPopoverClosed(); });
    releaseSurfaceWhenClosed(*popover_);
    signal_destroy().connect([this] {
        if (popover_)
            popover_->unparent();
        popover_ = nullptr;
    });

    signal_clicked().connect([this] { onClicked(); });
    // A menu opened while the button was not mapped could not pop up then; mapping the button
    // catches up with it.
    signal_map().connect([this] { followSiteMenu(); });
    hover_ = std::make_unique<PointerHover>(*this);
    hover_->hoverChanged.connect([this] { refreshLook(); });
    connections_.emplace_back(window_->siteMenu.changed.connect([this] { followSiteMenu(); }));
    connections_.emplace_back(window_->isSidebarHidden.changed.connect([this] { followSiteMenu(); }));
    connections_.emplace_back(window_->isSidebarPeeking.changed.connect([this] { followSiteMenu(); }));
    // This reads hover_ through isLit, so it must come after the hover watcher is made.
    refreshLook();
}

SiteButton::~SiteButton() = default;

void SiteButton::setPage(const std::optional<Url>& page)
{
    if (page == page_)
        return;
    page_ = page;
    refreshLook();
}

bool SiteButton::isLit() const
{
    return hover_->isHovered() || window_->siteMenu.get().has_value();
}

void SiteButton::onClicked()
{
    if (!page_)
        return;
    // Toggling the menu sets off listeners, so the call works on its own copies of the window
    // pointer and the page.
    auto window = window_;
    auto page = *page_;
    window->withAnimation(SharedAnimations::settleSpring, [&] { window->toggleSiteMenuForPage(page); });
}

// Without a page the symbol and label stay as they were; only the lit state is brought up to date.
void SiteButton::refreshLook()
{
    setHovered(isLit());
    if (page_) {
        auto look = lookOf(*page_);
        symbol_ = look.symbol;
        image_.set_from_icon_name(iconNameForSymbol(symbol_));
        setAccessibleLabel(*this, look.accessibilityLabel);
    }
    bool lit = isLit();
    image_.remove_css_class(lit ? KitColor::Text::secondary : KitColor::Text::primary);
    image_.add_css_class(lit ? KitColor::Text::primary : KitColor::Text::secondary);
}

bool SiteButton::sidebarIsShown() const
{
    return !window_->isSidebarHidden.get() || window_->isSidebarPeeking.get();
}

void SiteButton::followSiteMenu()
{
    if (!popover_ || isFollowing_)
        return;
    // Closing the menu or popping down below can lead straight back here or into onPopoverClosed;
    // both return at once while this is set.
    isFollowing_ = true;
    refreshLook();
    auto wanted = window_->siteMenu.get();
    if (wanted && !sidebarIsShown()) {
        // Nothing could show this menu, and an open menu holds the sidebar's
        // peek: left open, it would keep the next peek from ever leaving.
        window_->closeSiteMenu();
        wanted = std::nullopt;
    }
    if (!wanted) {
        menuPage_.reset();
        if (popover_->get_visible())
            popover_->popdown();
        // These are cleared now, though the widgets stay in the popover until the idle call. If a
        // menu opens again before then, menu_ is set and the idle call leaves the new one in
        // place.
        menu_ = nullptr;
        background_ = nullptr;
        // The menu may be what closed itself (opening a blocked item selects
        // its new tab): it goes once its own call has returned.
        Glib::signal_idle().connect_once(sigc::track_obj([this] {
            if (popover_ && !menu_)
                popover_->unset_child();
        }, *this));
    } else {
        // A menu already built for the same page is kept. Moving from one page to another without
        // closing in between builds a new one.
        if (!menu_ || menuPage_ != wanted) {
            auto* stack = Gtk::make_managed<Gtk::Overlay>();
            background_ = Gtk::make_managed<FloatingFloorBackground>(washOf(window_->currentTheme()));
            menu_ = Gtk::make_managed<SiteMenu>(window_, *wanted);
            stack->set_child(*background_);
            stack->add_overlay(*menu_);
            // An overlay takes its size from its main child alone, here the background; this makes
            // the menu count too.
            stack->set_measure_overlay(*menu_, true);
            popover_->set_child(*stack);
            menuPage_ = wanted;
        }
        // An unmapped button cannot show a popover, so the menu waits, already built, for the map
        // signal.
        if (get_mapped() && !popover_->get_visible())
            popover_->popup();
    }
    isFollowing_ = false;
}

void SiteButton::onPopoverClosed()
{
    // Escape, a click elsewhere, or the button going away: whichever closed
    // the popover closes the window's menu with it.
    if (isFollowing_)
        return;
    if (window_->siteMenu.get()) {
        auto window = window_;
        window->closeSiteMenu();
    }
}

void SiteButton::size_allocate_vfunc(int width, int height, int baseline)
{
    QuietControl::size_allocate_vfunc(width, height, baseline);
    // The popover follows the button as the sidebar moves.
    if (popover_ && popover_->get_visible())
        popover_->present();
}

} // namespace tavro
