// The row at the bottom of the sidebar: the Library button, the strip of
// space symbols in the store's order and the New Space button. A click on a
// symbol makes its space current. The strip shows full symbols when they fit
// the sidebar's width, dots for the spaces that are not current when only
// those fit, and scrolls (keeping the current symbol in the middle)
// otherwise.
#pragma once

#include "platform/Connection.h"
#include "platform/Uuid.h"
#include "sidebar/ScrollOverflow.h"
#include "sidebar/SpaceSwitcherLayout.h"
#include "sidebar/SpringMotion.h"

#include <gtkmm/box.h>
#include <gtkmm/scrolledwindow.h>

#include <map>
#include <memory>
#include <vector>

namespace tavro {

class IconButton;
class LibraryButton;
class ScrollEdgeFade;
class Space;
class SpaceSymbol;
class WindowState;

class SpaceSwitcher : public Gtk::Box {
public:
    static constexpr int rowHeight = 36;

    explicit SpaceSwitcher(std::shared_ptr<WindowState>);
    ~SpaceSwitcher() override;

    LibraryButton& libraryButton() { return *library_; }
    IconButton& newSpaceButton() { return *newSpace_; }
    Gtk::ScrolledWindow& strip() { return strip_; }
    // Which ends of the scrolling strip are clipped (and fade out). Only the
    // scrolling layout writes it and shows the fade; the others keep it.
    ScrollOverflow overflow() const { return overflow_; }
    ScrollEdgeFade& edgeFade() { return *fade_; }
    SwitcherLayout::Mode mode() const { return mode_; }
    SpaceSymbol* symbol(const Uuid& spaceID) const;
    // The symbols in the strip's order.
    std::vector<SpaceSymbol*> symbols() const;

    // Makes the space current, unless the window has closed.
    void switchTo(const std::shared_ptr<Space>&);

private:
    void refresh();
    void centreCurrent(bool animated);
    void stripScrolled();

    std::shared_ptr<WindowState> window_;
    LibraryButton* library_ = nullptr; // managed
    IconButton* newSpace_ = nullptr; // managed
    Gtk::ScrolledWindow strip_;
    ScrollEdgeFade* fade_ = nullptr; // managed, holds the strip
    ScrollOverflow overflow_;
    Gtk::Box cells_;
    std::map<Uuid, SpaceSymbol*> symbols_; // not owned: the cells box holds them
    SwitcherLayout::Mode mode_ = SwitcherLayout::Mode::symbols;
    Uuid shownCurrent_;
    SpringMotion scroll_;
    std::vector<Connection> connections_;
};

} // namespace tavro
