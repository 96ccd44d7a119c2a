// The page card of a browser window: the page of the selected sidebar entry
// (its tab's session page, and over it, while a pop-up is attached to the
// tab, a scrim and the pop-up's own card), or, with nothing selected, the
// empty card. A new entry page is made for each selected entry, and with it
// a new session page and web view host. The card covers its page while the
// command bar, the Library or a pop-up lies over it.
#pragma once

#include "platform/Connection.h"
#include "platform/Uuid.h"

#include <gtkmm/overlay.h>
#include <gtkmm/revealer.h>

#include <memory>
#include <optional>
#include <vector>

namespace tavro {

class PageSession;
class PopupPanel;
class PopupPlacement;
class PopupScrim;
class SessionPage;
class TavroMark;
class WindowState;

class PagePane : public Gtk::Overlay {
public:
    explicit PagePane(std::shared_ptr<WindowState>);
    ~PagePane() override;

    // The selected entry's page; null while nothing is selected.
    SessionPage* entryPage() const { return entryPage_; }
    std::optional<Uuid> shownEntryID() const { return shownEntryID_; }
    // Whether the tab's page is covered: the command bar or the Library is
    // open, or a pop-up is attached to the tab.
    bool isCovered() const;
    // The card of the selected tab's pop-up and what lies around it; null
    // while there is none (a card on its way out is no longer counted).
    PopupPanel* popupPanel() const { return popupPanel_; }
    PopupPlacement* popupPlacement() const { return popupPlacement_; }
    PopupScrim* popupScrim() const { return popupScrim_; }
    // The product mark the pane shows with nothing selected.
    TavroMark& emptyMark() const { return *mark_; }
    bool showsEmptyMark() const;

    static constexpr int emptyMarkSize = 96;
    static constexpr double emptyMarkOpacity = 0.12;

private:
    void refreshEntry();
    void refreshCovered();
    void refreshPopup();
    // Takes the card and its scrim away, fading them out when `animated`.
    void dismissPopup(bool animated);

    std::shared_ptr<WindowState> window_;
    Gtk::Revealer* empty_ = nullptr; // owned by GTK as our child
    TavroMark* mark_ = nullptr; // owned by empty_
    SessionPage* entryPage_ = nullptr; // owned by GTK as our overlay
    // Owned by GTK as our overlays (the panel as the placement's card).
    PopupScrim* popupScrim_ = nullptr;
    PopupPlacement* popupPlacement_ = nullptr;
    PopupPanel* popupPanel_ = nullptr;
    std::optional<Uuid> shownEntryID_;
    std::vector<Connection> connections_;
    // The handler of our disposal; as a member it goes before GTK disposes a
    // widget that is not managed, whose members are gone by then.
    Connection disposal_;
};

} // namespace tavro
