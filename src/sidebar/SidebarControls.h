// The top row of the sidebar: Back, Forward, Reload or Stop for the window's
// front page, and the button that hides or shows the sidebar. It keeps no
// state: it reads the window and the front page each time either changes.
#pragma once

#include "platform/Connection.h"
#include "sidebar/SidebarControlsState.h"

#include <gtkmm/box.h>
#include <gtkmm/stack.h>

#include <memory>

namespace tavro {

class IconButton;
class SelectedPage;
class WindowState;

class SidebarControls : public Gtk::Box {
public:
    SidebarControls(std::shared_ptr<WindowState>, int height);
    ~SidebarControls() override;

    const SidebarControlsState& state() const { return state_; }
    IconButton& backButton() { return *back_; }
    IconButton& forwardButton() { return *forward_; }
    IconButton& reloadButton() { return *reload_; }
    IconButton& stopButton() { return *stop_; }
    IconButton& sidebarButton() { return *sidebar_; }
    bool showsStop() const;

private:
    void refresh();

    std::shared_ptr<WindowState> window_;
    std::unique_ptr<SelectedPage> page_;
    SidebarControlsState state_;
    Gtk::Box spacer_;
    Gtk::Stack reloadOrStop_;
    // Managed children, owned by GTK through the row.
    IconButton* back_ = nullptr;
    IconButton* forward_ = nullptr;
    IconButton* reload_ = nullptr;
    IconButton* stop_ = nullptr;
    IconButton* sidebar_ = nullptr;
    Connection hiddenConnection_;
    Connection sideConnection_;
};

} // namespace tavro
