// The Show Sidebar button in the window's top corner on the sidebar's side,
// shown while the sidebar is hidden outside full screen. It keeps clear of
// the window buttons when they share its corner.
#pragma once

#include "design/IconButton.h"
#include "store/SidebarSide.h"

#include <memory>

namespace tavro {

class WindowState;

class GutterSidebarToggle : public IconButton {
public:
    explicit GutterSidebarToggle(std::shared_ptr<WindowState>);

    // Places it for a side, clearing the window buttons in that corner.
    void setSide(SidebarSide, bool windowButtonsInCorner);
    // "sidebar.left" or "sidebar.right".
    static const char* symbolFor(SidebarSide);

    static constexpr int height = 38;

private:
    std::shared_ptr<WindowState> window_;
};

} // namespace tavro
