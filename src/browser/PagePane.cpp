#include "browser/PagePane.h"

#include "design/AccessibleState.h"

#include "design/KitColor.h"
#include "design/Springs.h"
#include "design/TavroMark.h"
#include "engine/PageSession.h"
#include "host/LivePages.h"
#include "store/BrowserStore.h"
#include "store/SharedAnimations.h"
#include "store/SidebarEntry.h"
#include "browser/PopupPanel.h"
#include "browser/PopupPlacement.h"
#include "browser/PopupScrim.h"
#include "browser/SessionPage.h"
#include "window/WindowState.h"

#include <glibmm/main.h>
#include <gtkmm/box.h>
#include <gtkmm/revealer.h>
#include <sigc++/adaptors/track_obj.h>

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

    // With nothing selected: the faint product mark, centred on the pane
    // colour, fading in and out.
    mark_ = Gtk::make_managed<TavroMark>(emptyMarkSize, false, false);
    mark_->set_opacity(emptyMarkOpacity);
    mark_->set_halign(Gtk::Align::CENTER);
    mark_->set_valign(Gtk::Align::CENTER);
    auto* empty = Gtk::make_managed<Gtk::Revealer>();
    empty->add_css_class("page-pane-empty");
    empty->set_transition_type(Gtk::RevealerTransitionType::CROSSFADE);
    empty->set_transition_duration(guint(SharedAnimations::settleSpring.response * 1000));
    empty->set_child(*mark_);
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

bool PagePane::showsEmptyMark() const
{
    return empty_->get_reveal_child() && mark_->get_mapped();
}

void PagePane::refreshEntry()
{
    auto entry = window_->selectedEntry();
    std::optional<Uuid> id = entry ? std::optional(entry->id()) : std::nullopt;
    if (id == shownEntryID_) {
        refreshCovered();
        return;
    }
    // Another entry's page comes with its own pop-up, if any.
    dismissPopup(false);
    if (entryPage_) {
        remove_overlay(*entryPage_);
        entryPage_ = nullptr;
    }
    shownEntryID_ = id;
    empty_->set_reveal_child(!entry);
    if (entry) {
        // Showing the entry makes its page session when it has none. On
        // screen, a switch made in place is drawn before a web view let go
        // is made again; one that slides makes it first, as the slide's
        // frames would otherwise wait for it and the page load later.
        auto session = window_->livePages()->session(*entry);
        bool slides = window_->animation().has_value() && !reduceMotion(*this);
        entryPage_ = Gtk::make_managed<SessionPage>(session, window_, PageHostTarget::tab, isCovered(),
            get_mapped() && !slides);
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
    refreshPopup();
}

void PagePane::refreshPopup()
{
    auto entry = window_->selectedEntry();
    auto attached = entry ? window_->livePages()->attachedPopup(*entry) : std::nullopt;
    if (popupPanel_ && (!attached || attached->session != popupPanel_->session()))
        dismissPopup(true);
    if (!attached)
        return;
    std::optional<PopupPlacement::Size> requested;
    if (attached->size)
        requested = PopupPlacement::Size { double(attached->size->first), double(attached->size->second) };
    if (popupPanel_) {
        popupPlacement_->setRequested(requested);
        return;
    }
    popupScrim_ = Gtk::make_managed<PopupScrim>();
    add_overlay(*popupScrim_);
    popupPlacement_ = Gtk::make_managed<PopupPlacement>();
    popupPlacement_->setRequested(requested);
    popupPanel_ = Gtk::make_managed<PopupPanel>(window_, attached->session);
    popupPlacement_->setCard(popupPanel_);
    add_overlay(*popupPlacement_);
    popupScrim_->fadeIn();
    popupPlacement_->appear();
}

void PagePane::dismissPopup(bool animated)
{
    if (!popupPanel_)
        return;
    auto* scrim = popupScrim_;
    auto* placement = popupPlacement_;
    popupScrim_ = nullptr;
    popupPlacement_ = nullptr;
    popupPanel_ = nullptr;
    if (!animated || !get_mapped()) {
        remove_overlay(*scrim);
        remove_overlay(*placement);
        return;
    }
    // The leaving card lets clicks through at once; it goes when faded out.
    placement->set_can_target(false);
    scrim->set_can_target(false);
    scrim->fadeOut([this, scrim] {
        Glib::signal_idle().connect_once(sigc::track_obj([this, scrim] { remove_overlay(*scrim); }, *this));
    });
    placement->disappear([this, placement] {
        Glib::signal_idle().connect_once(sigc::track_obj([this, placement] { remove_overlay(*placement); }, *this));
    });
}

} // namespace tavro
