#include "browser/PagePane.h"

#include "design/AccessibleState.h"

#include "design/KitColor.h"
#include "engine/PageSession.h"
#include "host/LivePages.h"
#include "store/BrowserStore.h"
#include "store/SidebarEntry.h"
#include "browser/SessionPage.h"
#include "window/WindowState.h"

#include <gtkmm/box.h>

namespace tavro {

PagePane::PagePane(std::shared_ptr<WindowState> window)
    : window_(std::move(window))
{
    add_css_class("page-pane");
    // Disposed before it is destroyed: it stops following the state at once.
    disposal_ = signal_destroy().connect([this] { connections_.clear(); });
    add_css_class(KitColor::Fill::pageFloor);
    set_overflow(Gtk::Overflow::HIDDEN);
    set_hexpand(true);
    set_vexpand(true);

    // The empty card; the product mark belongs here once the design kit
    // draws it.
    auto* empty = Gtk::make_managed<Gtk::Box>();
    empty->add_css_class("page-pane-empty");
    setHiddenFromAccessibility(*empty, true);
    empty_ = empty;
    set_child(*empty_);

    auto entryChanged = [this] { refreshEntry(); };
    connections_.emplace_back(window_->selectedEntryID.changed.connect(entryChanged));
    connections_.emplace_back(window_->store()->entriesChanged.connect(entryChanged));
    auto coverChanged = [this] { refreshCovered(); };
    connections_.emplace_back(window_->commandBar.changed.connect(coverChanged));
    connections_.emplace_back(window_->library.changed.connect(coverChanged));
    connections_.emplace_back(window_->livePages()->popupsChanged.connect(coverChanged));
    refreshEntry();
}

PagePane::~PagePane() = default;

bool PagePane::isCovered() const
{
    if (window_->commandBar.get() || window_->library.get())
        return true;
    auto entry = window_->selectedEntry();
    return entry && window_->livePages()->attachedPopup(*entry).has_value();
}

void PagePane::refreshEntry()
{
    auto entry = window_->selectedEntry();
    std::optional<Uuid> id = entry ? std::optional(entry->id()) : std::nullopt;
    if (id == shownEntryID_) {
        refreshCovered();
        return;
    }
    if (entryPage_) {
        remove_overlay(*entryPage_);
        entryPage_ = nullptr;
    }
    shownEntryID_ = id;
    empty_->set_visible(!entry);
    if (entry) {
        // Showing the entry makes its page session when it has none.
        auto session = window_->livePages()->session(*entry);
        entryPage_ = Gtk::make_managed<SessionPage>(session, window_, PageHostTarget::tab, isCovered());
        add_overlay(*entryPage_);
        set_measure_overlay(*entryPage_, true);
    }
    refreshCovered();
}

void PagePane::refreshCovered()
{
    if (!entryPage_)
        return;
    bool covered = isCovered();
    entryPage_->setCovered(covered);
    // The pop-up's own card lies over the tab's page; the page beneath is
    // hidden from assistive technologies meanwhile.
    auto entry = window_->selectedEntry();
    bool popup = entry && window_->livePages()->attachedPopup(*entry).has_value();
    setHiddenFromAccessibility(*entryPage_, popup);
}

} // namespace tavro
