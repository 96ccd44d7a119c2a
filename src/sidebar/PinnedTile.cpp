/*
 * Builds one tile as a button with an icon, overlaid by a mark for blocked items and a capture
 * badge, and keeps them in step with three sources. The window's selection sets the selected look,
 * the tab's changes set icon and texts, and the page watch reports the blocked count and the
 * capture. Page state takes a detour: refreshSession() only prods the watch, whose callback runs
 * refreshPageState().
 */
#include "sidebar/PinnedTile.h"

#include "sidebar/TabMenuPopover.h"

#include "design/AccessibleState.h"
#include "design/IconCatalogue.h"
#include "engine/PageSession.h"
#include "favicon/FaviconView.h"
#include "host/LivePages.h"
#include "sidebar/BlockedCountTexts.h"
#include "sidebar/CaptureGlyphSlot.h"
#include "sidebar/CaptureTexts.h"
#include "sidebar/PinnedGridLayout.h"
#include "sidebar/SidebarCommands.h"
#include "sidebar/SidebarDragSource.h"
#include "sidebar/TabMenuPopover.h"
#include "store/BrowserStore.h"
#include "store/SidebarEntry.h"
#include "store/Tab.h"
#include "window/WindowState.h"

#include <glibmm/main.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/image.h>

namespace tavro {

PinnedTile::PinnedTile(
    std::shared_ptr<SidebarEntry> entry, std::shared_ptr<WindowState> window, std::shared_ptr<FaviconStore> favicons)
    : entry_(std::move(entry))
    , window_(std::move(window))
    , pageWatch_(entry_, window_, [this] { refreshPageState(); })
{
    add_css_class("pinned-tile-place");
    button_ = Gtk::make_managed<Gtk::Button>();
    button_->add_css_class("pinned-tile");
    // Only the height is fixed; the width is left to the grid's cell.
    button_->set_size_request(-1, int(pinnedGrid::tileHeight));
    favicon_ = Gtk::make_managed<FaviconView>(std::move(favicons), std::nullopt, int(pinnedGrid::iconSide));
    favicon_->set_halign(Gtk::Align::CENTER);
    favicon_->set_valign(Gtk::Align::CENTER);
    button_->set_child(*favicon_);
    button_->signal_clicked().connect([this] { select(); });
    set_child(*button_);

    // The tab's own menu, as on its row: the right button, the Menu key and
    // Shift+F10.
    TabMenuPopover::attach(*this, entry_, window_);
    // The address is looked up when it is asked for, so it is the tab's address at that time and
    // not the one it had when the tile was made.
    SidebarDragSource::attach(*button_, *this, SidebarDragged::entry(entry_->id()), [this] {
        auto tab = window_->store()->tab(*entry_);
        return tab ? tab->url() : std::nullopt;
    });

    mark_ = Gtk::make_managed<Gtk::Button>();
    mark_->add_css_class("pinned-blocked-mark");
    auto* hand = Gtk::make_managed<Gtk::Image>();
    hand->set_from_icon_name(iconNameForSymbol("hand.raised"));
    hand->set_pixel_size(8);
    mark_->set_child(*hand);
    mark_->set_halign(Gtk::Align::START);
    mark_->set_valign(Gtk::Align::START);
    // A click on the mark leaves keyboard focus where it was.
    mark_->set_focus_on_click(false);
    mark_->set_visible(false);
    setAccessibleLabel(*mark_, "Show Blocked Pop-ups and Redirects");
    mark_->signal_clicked().connect([this] { showBlocked(); });
    add_overlay(*mark_);

    // The locals keep the window and the entry alive should the tile and its badge go while the
    // capture is being stopped.
    badge_ = Gtk::make_managed<CaptureGlyphSlot>(CaptureGlyphSlot::Style::badge, [this] {
        auto window = window_;
        auto entry = entry_;
        window->withAnimation(SharedAnimations::settleSpring, [&] { window->livePages()->stopCapture(*entry); });
    });
    badge_->set_halign(Gtk::Align::END);
    badge_->set_valign(Gtk::Align::START);
    badge_->set_margin(3);
    add_overlay(*badge_);

    selectionConnection_ = window_->selectedEntryID.changed.connect([this] {
        bool was = selected_;
        refreshSelection();
        // Only a tile that has just become selected needs the later look. track_obj ties the idle
        // call to the tile, so it is dropped if the tile goes first.
        if (selected_ && !was) {
            // The window makes the page of the tab it shows right after
            // selecting it; the tile binds to it then.
            Glib::signal_idle().connect_once(sigc::track_obj([this] { refreshSession(); }, *this));
        }
    });
    popupsConnection_ = window_->livePages()->popupsChanged.connect([this] { refreshSession(); });
    tab_ = window_->store()->tab(*entry_);
    tabConnection_ = tab_->changed.connect([this] {
        refreshTab();
        refreshSession();
    });
    // Last, because these need the widgets and tab_ to be set.
    refreshSelection();
    refreshTab();
    refreshSession();
}

PinnedTile::~PinnedTile() = default;

// The tile may go while its action runs: the action holds what it works on.
void PinnedTile::select()
{
    auto window = window_;
    auto entry = entry_;
    userSelect(*window, entry);
}

void PinnedTile::showBlocked()
{
    auto window = window_;
    auto entry = entry_;
    // The qualifier is needed: inside the class the plain name would find this method instead of
    // the free function.
    tavro::showBlocked(*window, entry);
}

void PinnedTile::size_allocate_vfunc(int width, int height, int baseline)
{
    Gtk::Overlay::size_allocate_vfunc(width, height, baseline);
    // The overlay does not lay out a popover attached to it, so the tile presents the menu again
    // after each allocation.
    if (auto* menu = TabMenuPopover::madeFor(*this))
        menu->present();
}

std::string PinnedTile::helpText() const
{
    return titleWithBlockedCount(tab_->displayTitle(), blockedCount_);
}

std::string PinnedTile::accessibleLabel() const
{
    return pinnedTileLabel(entry_->homeURL(), tab_->url(), tab_->displayTitle());
}

// The style class shows the selection and the accessible state announces it, so both change here
// together. The -1 ends the argument list.
void PinnedTile::refreshSelection()
{
    selected_ = window_->selectedEntryID.get() == std::optional(entry_->id());
    if (selected_)
        button_->add_css_class("selected");
    else
        button_->remove_css_class("selected");
    gtk_accessible_update_state(
        GTK_ACCESSIBLE(button_->gobj()), GTK_ACCESSIBLE_STATE_SELECTED, gboolean(selected_), -1);
}

void PinnedTile::refreshTab()
{
    // A tab that has no address yet shows its pinned site.
    auto& address = tab_->url() ? tab_->url() : entry_->homeURL();
    // A tab also reports changes that leave its address alone, such as a new title; the icon is
    // not set again for those.
    if (favicon_->url() != address)
        favicon_->setUrl(address);
    // A tile has no words beside its icon: sites on bare addresses would
    // all show the same globe.
    favicon_->setFallbackName(tab_->displayTitle());
    refreshTexts();
}

// The texts mix the tab's title with the page's state, so both refreshTab() and refreshPageState()
// end here.
void PinnedTile::refreshTexts()
{
    button_->set_tooltip_text(helpText());
    setAccessibleLabel(*button_, accessibleLabel());
    setAccessibleDescription(*button_, accessibilityValueWithBlockedCount(capturePhrase(capture_), blockedCount_));
    if (auto help = blockedCountHelp(blockedCount_))
        mark_->set_tooltip_text(*help);
}

void PinnedTile::refreshSession()
{
    pageWatch_.refresh();
}

void PinnedTile::refreshPageState()
{
    int count = pageWatch_.blockedCount();
    auto capture = pageWatch_.capture();
    // The fields start at no blocked items and no capture, which matches the hidden mark, so a
    // first report of nothing changes nothing.
    if (count == blockedCount_ && capture == capture_)
        return;
    blockedCount_ = count;
    capture_ = capture;
    mark_->set_visible(count >= 1);
    badge_->setDevices(capture);
    refreshTexts();
}

TabMenuPopover& PinnedTile::menu()
{
    return TabMenuPopover::of(*this);
}

} // namespace tavro
