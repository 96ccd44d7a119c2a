/*
 * Builds the sidebar column once, in the constructor, appending the parts in the order they show.
 * After that, the one thing this code changes itself is the height of the controls row, worked out
 * again when the sidebar hides, when it starts or stops peeking, or when the window style changes.
 * Requests for a space's page go on to the pager, and those for the Library button to the
 * switcher.
 */
#include "sidebar/SidebarView.h"

#include "design/FocusStep.h"
#include "sidebar/AddressPill.h"
#include "sidebar/LibraryButton.h"
#include "sidebar/PinnedGrid.h"
#include "sidebar/SidebarControls.h"
#include "sidebar/SidebarDropHooks.h"
#include "sidebar/SidebarDropZones.h"
#include "sidebar/SpaceSymbol.h"
#include "sidebar/SidebarConstants.h"
#include "sidebar/SpacePage.h"
#include "sidebar/SpacePager.h"
#include "sidebar/SpaceSwitcher.h"
#include "design/SpaceSwipeColor.h"
#include "store/AppearancePreferences.h"
#include "store/BrowserStore.h"
#include "store/Space.h"
#include "window/SidebarLayout.h"
#include "sidebar/UnsavedSessionNotice.h"
#include "sidebar/UpdateRow.h"
#include "window/WindowState.h"

namespace tavro {

SidebarView::SidebarView(
    std::shared_ptr<WindowState> window, std::shared_ptr<FaviconStore> favicons, std::shared_ptr<SpaceSwipeColor> swipe)
    : Gtk::Box(Gtk::Orientation::VERTICAL)
    , window_(std::move(window))
    , favicons_(std::move(favicons))
    , head_(Gtk::Orientation::VERTICAL)
    , tintedHead_(Gtk::Orientation::VERTICAL)
    , header_(Gtk::Orientation::VERTICAL)
{
    add_css_class("sidebar-column");
    head_.append(tintedHead_);
    append(head_);
    markAsPartsHolder(head_);
    markAsPartsHolder(tintedHead_);
    controls_ = Gtk::make_managed<SidebarControls>(window_, 38);
    tintedHead_.append(*controls_);

    // Read once: a launch read that failed stays failed for the whole run.
    if (window_->store()->launchReadFailed()) {
        // The notice's action holds the window weakly, so a widget inside the window does not keep
        // the window's state alive.
        std::weak_ptr<WindowState> weakWindow = window_;
        auto* notice = Gtk::make_managed<UnsavedSessionNotice>([weakWindow] {
            auto window = weakWindow.lock();
            if (window && window->terminateApp)
                window->terminateApp();
        });
        notice->add_css_class("sidebar-unsaved-notice");
        notice->set_margin_start(sidebarConstants::pagePadding);
        notice->set_margin_end(sidebarConstants::pagePadding);
        notice->set_margin_bottom(sidebarConstants::pagePadding);
        tintedHead_.append(*notice);
    }

    header_.add_css_class("sidebar-header");
    header_.set_margin_start(sidebarConstants::pagePadding);
    header_.set_margin_end(sidebarConstants::pagePadding);
    pill_ = Gtk::make_managed<AddressPill>(window_);
    header_.append(*pill_);
    // The pinned grid's place.
    pinnedSlot_ = Gtk::make_managed<Gtk::Box>();
    pinnedSlot_->add_css_class("pinned-grid-slot");
    pinned_ = Gtk::make_managed<PinnedGrid>(window_, favicons_);
    pinnedSlot_->append(*pinned_);
    header_.append(*pinnedSlot_);
    tintedHead_.append(header_);

    // The pager is handed a tint object in either case, so a caller that shares no tint still gets
    // a working swipe.
    if (!swipe)
        swipe = std::make_shared<SpaceSwipeColor>();
    pager_ = Gtk::make_managed<SpacePager>(window_, std::move(swipe), favicons_);
    append(*pager_);
    append(*Gtk::make_managed<UpdateRow>(window_));

    switcher_ = Gtk::make_managed<SpaceSwitcher>(window_);
    append(*switcher_);
    // Entries and links dropped on a space's symbol move to that space;
    // spaces dropped between symbols take that place.
    SidebarDropHooks::attachToSwitcher(*switcher_, window_, [switcher = switcher_] {
        // The slots are measured anew at each call, in the switcher's own coordinates, so they
        // match the symbols as they stand. A symbol at x 40 that is 24 wide gives a slot from 40
        // to 64. Symbols without a space, or without bounds to compute, give no slot.
        std::vector<SwitcherSlot> slots;
        for (auto* symbol : switcher->symbols()) {
            graphene_rect_t bounds;
            if (symbol->space() && gtk_widget_compute_bounds(symbol->Gtk::Widget::gobj(), switcher->Gtk::Widget::gobj(), &bounds))
                slots.push_back({ symbol->space()->id(), bounds.origin.x, bounds.origin.x + bounds.size.width });
        }
        return slots;
    });

    auto heightChanged = [this] { refreshControlsHeight(); };
    connections_.emplace_back(window_->isSidebarHidden.changed.connect(heightChanged));
    connections_.emplace_back(window_->isSidebarPeeking.changed.connect(heightChanged));
    connections_.emplace_back(window_->appearance()->windowStyleChanged.connect(heightChanged));
    // The signals report only later changes, so the first height is set by hand.
    refreshControlsHeight();
}

SidebarView::~SidebarView()
{
    // The listeners capture this view, so they go first, while the controls row they resize is
    // still there.
    connections_.clear();
}

LibraryButton& SidebarView::libraryButton()
{
    return switcher_->libraryButton();
}

SpacePage* SidebarView::page(const Uuid& spaceID) const
{
    return pager_->page(spaceID);
}

SpacePage* SidebarView::currentPage() const
{
    // Null when the window has no current space.
    auto space = window_->currentSpace();
    return space ? page(space->id()) : nullptr;
}

void SidebarView::refreshControlsHeight()
{
    auto layout = SidebarLayout::of(*window_, window_->appearance()->windowStyle());
    // The width stays unset (-1), and a fractional height is cut to whole pixels, 40.6 to 40.
    controls_->set_size_request(-1, int(layout.controlsRowHeight()));
}

} // namespace tavro
