// The whole content of a browser window's sidebar, top to bottom: the
// controls row, the notice that the saved tabs could not be read (only after
// such a failure at launch), the address pill above the pinned grid, the
// pager with the pages of the spaces, and the space switcher, which leads
// with the Library button. It draws no background and owns no state; it
// decides only the order of its parts and their paddings.
#pragma once

#include "platform/Connection.h"
#include "platform/Uuid.h"

#include <gtkmm/box.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace tavro {

class AddressPill;
class LibraryButton;
class PinnedGrid;
class FaviconStore;
class SidebarControls;
class SpacePage;
class SpacePager;
class SpaceSwipeColor;
class SpaceSwitcher;
class WindowState;

class SidebarView : public Gtk::Box {
public:
    // Its rows show site icons from `favicons`; a swipe between spaces tints
    // the window through `swipe` (none: a tint of the column's own).
    SidebarView(std::shared_ptr<WindowState>, std::shared_ptr<FaviconStore> favicons,
        std::shared_ptr<SpaceSwipeColor> swipe = nullptr);
    ~SidebarView() override;

    SidebarControls& controls() { return *controls_; }
    AddressPill& addressPill() { return *pill_; }
    PinnedGrid& pinnedGrid() { return *pinned_; }
    LibraryButton& libraryButton();
    SpacePager& pager() { return *pager_; }
    // What holds the parts above the pager (the controls, a notice and the
    // header): the one widget there that takes the window's tint.
    Gtk::Widget& tintedHead() { return tintedHead_; }
    SpaceSwitcher& switcher() { return *switcher_; }
    // The page of a space, built when it was not yet; every space of the
    // store has one.
    SpacePage* page(const Uuid& spaceID) const;
    SpacePage* currentPage() const;
    // The number of rows of the four-column pinned grid for n pinned entries.
    static int pinnedRows(int pinnedCount) { return (std::max(pinnedCount, 0) + 3) / 4; }

private:
    void refreshControlsHeight();

    std::shared_ptr<WindowState> window_;
    std::shared_ptr<FaviconStore> favicons_;
    SidebarControls* controls_ = nullptr; // managed children
    AddressPill* pill_ = nullptr;
    // The parts above the pager sit in `tintedHead_`, the only child of
    // `head_`, whose classes never change: a class changed on a widget before
    // the pager would restyle the pager's every row after it.
    Gtk::Box head_;
    Gtk::Box tintedHead_;
    Gtk::Box header_;
    Gtk::Box* pinnedSlot_ = nullptr; // managed
    PinnedGrid* pinned_ = nullptr; // managed, in the slot
    SpacePager* pager_ = nullptr; // managed
    SpaceSwitcher* switcher_ = nullptr; // managed, the bottom row
    std::vector<Connection> connections_;
};

} // namespace tavro
