/*
 * Builds the row once, then keeps it in step with the store and the window by running one
 * function, refresh, whenever the space list, the current space or the sidebar width changes.
 * refresh picks the layout mode first, then matches the cells to the spaces by id, and puts off
 * centring until the loop is idle. Scrolling comes back through the strip's adjustment to
 * stripScrolled, which updates the edge fade. A click only asks the window to switch; the symbols
 * change when the window's current space reports the change.
 */
#include "sidebar/SpaceSwitcher.h"

#include "design/IconButton.h"
#include "design/KitFont.h"
#include "sidebar/LibraryButton.h"
#include "sidebar/ScrollEdgeFade.h"
#include "sidebar/SpaceSymbol.h"
#include "store/BrowserStore.h"
#include "store/SharedAnimations.h"
#include "store/Space.h"
#include "window/WindowState.h"

#include <glibmm/main.h>
#include <gtkmm/adjustment.h>

#include <algorithm>

namespace tavro {

// The scroll setter and the fade both work on strip_, which is declared before scroll_ and so
// already exists when scroll_ takes its pointer.
SpaceSwitcher::SpaceSwitcher(std::shared_ptr<WindowState> window)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 2)
    , window_(std::move(window))
    , cells_(Gtk::Orientation::HORIZONTAL, 2)
    , scroll_(strip_.gobj(), [this](double x) { strip_.get_hadjustment()->set_value(x); })
{
    add_css_class("space-switcher");
    add_css_class("sidebar-bottom-row");
    set_size_request(-1, rowHeight);
    set_margin_start(int(SwitcherLayout::leadingInset));
    set_margin_end(int(SwitcherLayout::trailingInset));

    library_ = Gtk::make_managed<LibraryButton>(window_);
    library_->set_valign(Gtk::Align::CENTER);
    append(*library_);

    cells_.add_css_class("space-switcher-cells");
    cells_.set_halign(Gtk::Align::CENTER);
    cells_.set_valign(Gtk::Align::CENTER);
    strip_.add_css_class("space-switcher-strip");
    strip_.set_hexpand(true);
    strip_.set_valign(Gtk::Align::CENTER);
    strip_.set_propagate_natural_height(true);
    strip_.set_has_frame(false);
    strip_.set_child(cells_);
    fade_ = Gtk::make_managed<ScrollEdgeFade>(strip_, SwitcherLayout::edgeFadeLength, Gtk::Orientation::HORIZONTAL);
    fade_->set_hexpand(true);
    fade_->set_valign(Gtk::Align::CENTER);
    append(*fade_);
    // Both signals are needed: one reports a new content or page size, the other a new position,
    // and either can change which ends are clipped.
    strip_.get_hadjustment()->signal_changed().connect(sigc::mem_fun(*this, &SpaceSwitcher::stripScrolled));
    strip_.get_hadjustment()->signal_value_changed().connect(sigc::mem_fun(*this, &SpaceSwitcher::stripScrolled));

    newSpace_ = Gtk::make_managed<IconButton>("plus", "New Space", "New Space", true, 26, KitFont::bodyMedium,
        [this] { window_->requestNewSpace(); });
    newSpace_->add_css_class("new-space-button");
    newSpace_->set_valign(Gtk::Align::CENTER);
    newSpace_->set_hexpand(false);
    append(*newSpace_);

    auto& store = *window_->store();
    connections_.emplace_back(store.spacesChanged.connect([this] { refresh(); }));
    connections_.emplace_back(window_->currentSpaceID.changed.connect([this] { refresh(); }));
    connections_.emplace_back(window_->sidebarWidth.changed.connect([this] { refresh(); }));
    // Shown, the scrolling strip opens with the current symbol in the middle.
    signal_map().connect([this] {
        // On idle, because centreCurrent gives up while the strip has no width. Tracking this
        // object drops the call if the switcher is destroyed first.
        Glib::signal_idle().connect_once(sigc::track_obj([this] { centreCurrent(false); }, *this));
    });
    // Comes last, since refresh uses the library button, the fade and the cells made above.
    refresh();
}

SpaceSwitcher::~SpaceSwitcher()
{
    // These callbacks hold a bare this, so they go before any member that refresh touches.
    connections_.clear();
    // The strip is a member: it leaves the managed fade before it goes.
    if (strip_.get_parent())
        strip_.unparent();
}

SpaceSymbol* SpaceSwitcher::symbol(const Uuid& spaceID) const
{
    // Null for an unknown id, which refresh takes as the sign to make a new cell.
    auto found = symbols_.find(spaceID);
    return found == symbols_.end() ? nullptr : found->second;
}

std::vector<SpaceSymbol*> SpaceSwitcher::symbols() const
{
    std::vector<SpaceSymbol*> ordered;
    // Walks the box rather than symbols_, because the map is sorted by id and not by place in the
    // strip.
    for (auto* child = cells_.get_first_child(); child; child = child->get_next_sibling())
        if (auto* cell = dynamic_cast<SpaceSymbol*>(const_cast<Gtk::Widget*>(child)))
            ordered.push_back(cell);
    return ordered;
}

void SpaceSwitcher::switchTo(const std::shared_ptr<Space>& space)
{
    if (window_->isClosed() || !space)
        return;
    window_->withAnimation(SharedAnimations::quickSpring, [&] { window_->switchToSpace(space->id(), true); });
}

void SpaceSwitcher::refresh()
{
    auto& spaces = window_->store()->spaces();
    int n = int(spaces.size());
    // Set before everything below, which reads it, as do stripScrolled and centreCurrent.
    mode_ = SwitcherLayout::mode(n, window_->sidebarWidth.get());
    library_->setSpacesReachIt(
        SwitcherLayout::spacesReachLibrary(n, SwitcherLayout::availableWidth(window_->sidebarWidth.get())));
    // Must agree with the widths the mode was chosen by: dots are counted without gaps, also in
    // the scrolling strip.
    cells_.set_spacing(mode_ == SwitcherLayout::Mode::symbols ? int(SwitcherLayout::symbolGap) : 0);
    // Only the scrolling strip scrolls; the others centre their symbols.
    strip_.set_policy(mode_ == SwitcherLayout::Mode::scrolling ? Gtk::PolicyType::EXTERNAL : Gtk::PolicyType::NEVER,
        Gtk::PolicyType::NEVER);
    fade_->setOverflow(mode_ == SwitcherLayout::Mode::scrolling ? overflow_ : ScrollOverflow {}, false);

    // Symbols are kept by space id, so each keeps its hover through reorders.
    for (auto it = symbols_.begin(); it != symbols_.end();) {
        bool stays = std::any_of(spaces.begin(), spaces.end(), [&](auto& space) { return space->id() == it->first; });
        if (stays) {
            ++it;
            continue;
        }
        // Leaves the box while the map still has its pointer; erasing the entry then keeps
        // symbol() from returning a cell that is gone.
        cells_.remove(*it->second);
        it = symbols_.erase(it);
    }
    Uuid current = window_->currentSpaceID.get();
    Gtk::Widget* previous = nullptr;
    for (int i = 0; i < n; ++i) {
        auto& space = spaces[i];
        auto* cell = symbol(space->id());
        if (!cell) {
            // The callback owns no space: if it has gone, lock gives null and switchTo ignores the
            // click.
            std::weak_ptr<Space> weakSpace = space;
            cell = Gtk::make_managed<SpaceSymbol>(window_, space, [this, weakSpace] { switchTo(weakSpace.lock()); });
            symbols_[space->id()] = cell;
            cells_.append(*cell);
        }
        // After step i the first i + 1 cells stand in the store's order, so a new cell, appended
        // at the end, is moved to its place here too.
        if (previous)
            cells_.reorder_child_after(*cell, *previous);
        else
            cells_.reorder_child_at_start(*cell);
        previous = cell;
        bool isCurrent = space->id() == current;
        cell->setFacts(isCurrent, mode_ != SwitcherLayout::Mode::symbols && !isCurrent,
            SwitcherLayout::positionText(i, n, isCurrent));
        cell->setPlace(mode_, i == 0, i == n - 1);
    }
    // Only a change of the current space recentres the strip; a new width or order leaves the
    // scroll position alone.
    if (current != shownCurrent_) {
        shownCurrent_ = current;
        // After the cells have their new widths.
        Glib::signal_idle().connect_once(sigc::track_obj([this] { centreCurrent(true); }, *this));
    }
}

void SpaceSwitcher::stripScrolled()
{
    // Only the scrolling layout decides; a layout that stops scrolling keeps
    // the ends as they were.
    if (mode_ != SwitcherLayout::Mode::scrolling)
        return;
    auto adjustment = strip_.get_hadjustment();
    auto overflow = ScrollOverflow::of(
        ListScroll { adjustment->get_value(), adjustment->get_page_size(), adjustment->get_upper() });
    // Runs at every scroll movement, so the fade is touched only when a clipped end changes.
    if (overflow == overflow_)
        return;
    overflow_ = overflow;
    fade_->setOverflow(overflow);
}

void SpaceSwitcher::centreCurrent(bool animated)
{
    auto adjustment = strip_.get_hadjustment();
    auto cells = symbols();
    auto current = std::find_if(cells.begin(), cells.end(), [](auto* cell) { return cell->isCurrent(); });
    double page = strip_.get_width();
    // With nothing to centre, the motion is set to the position the strip already has, so it does
    // not move.
    if (mode_ != SwitcherLayout::Mode::scrolling || current == cells.end() || page <= 0) {
        scroll_.jump(adjustment->get_value());
        return;
    }
    // Worked out from the cells' widths rather than read from their
    // allocations, which lag one layout behind a switch that turns the old
    // symbol into a dot and a dot into the new symbol.
    double gap = cells_.get_spacing();
    double inset = SwitcherLayout::stripInset;
    double start = inset, total = inset;
    // With 10 spaces, the fifth current and a page of 100, start is 3 + 4 * 20 = 83 and the total
    // 3 + 9 * 20 + 22 + 3 = 208, so the target is 83 + 11 - 50 = 44.
    for (auto it = cells.begin(); it != cells.end(); ++it) {
        double width = (*it)->isDot() ? SwitcherLayout::dotWidth : SwitcherLayout::symbolWidth;
        if (it < current)
            start += width + gap;
        total += width + (it + 1 == cells.end() ? 0 : gap);
    }
    total += inset;
    double target = start + SwitcherLayout::symbolWidth / 2 - page / 2;
    // Spaces near the ends cannot reach the middle: in that example the first would give -36 and
    // stops at 0, the last 144 and stops at 108. The inner max keeps the upper bound from falling
    // below the lower one, which std::clamp does not allow.
    target = std::clamp(target, 0.0, std::max(0.0, total - page));
    if (animated) {
        // The strip can also move without scroll_, so the spring is first set to where the strip
        // stands now.
        scroll_.jump(adjustment->get_value());
        scroll_.animate(target, SharedAnimations::quickSpring);
    } else {
        scroll_.jump(target);
    }
}

} // namespace tavro
