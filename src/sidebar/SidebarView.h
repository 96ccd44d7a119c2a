// The whole content of a browser window's sidebar, top to bottom: the
// controls row, the notice that the saved tabs could not be read (only after
// such a failure at launch), the address pill above the pinned grid, the
// pages of the spaces, and the bottom row that leads with the Library button. It draws no background and owns no state; it decides
// only the order of its parts and their paddings.
#pragma once

#include "platform/Connection.h"
#include "platform/Uuid.h"

#include <gtkmm/box.h>
#include <gtkmm/stack.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace tavro {

class AddressPill;
class LibraryButton;
class PinnedGrid;
class FaviconStore;
class SidebarControls;
class SpacePage;
class WindowState;

class SidebarView : public Gtk::Box {
public:
    // Its rows show site icons from `favicons`.
    SidebarView(std::shared_ptr<WindowState>, std::shared_ptr<FaviconStore> favicons);
    ~SidebarView() override;

    SidebarControls& controls() { return *controls_; }
    AddressPill& addressPill() { return *pill_; }
    PinnedGrid& pinnedGrid() { return *pinned_; }
    LibraryButton& libraryButton() { return *libraryButton_; }
    // The page of a space; every space of the store has one.
    SpacePage* page(const Uuid& spaceID) const;
    SpacePage* currentPage() const;
    // The number of rows of the four-column pinned grid for n pinned entries.
    static int pinnedRows(int pinnedCount) { return (std::max(pinnedCount, 0) + 3) / 4; }

private:
    void refreshPages();
    void refreshControlsHeight();

    std::shared_ptr<WindowState> window_;
    std::shared_ptr<FaviconStore> favicons_;
    SidebarControls* controls_ = nullptr; // managed children
    AddressPill* pill_ = nullptr;
    Gtk::Box header_;
    Gtk::Box* pinnedSlot_ = nullptr; // managed
    PinnedGrid* pinned_ = nullptr; // managed, in the slot
    Gtk::Stack pages_;
    Gtk::Box bottomRow_;
    LibraryButton* libraryButton_ = nullptr; // managed, in the bottom row
    std::map<Uuid, SpacePage*> pageBySpace_; // not owned: the stack holds them
    std::vector<Connection> connections_;
};

} // namespace tavro
