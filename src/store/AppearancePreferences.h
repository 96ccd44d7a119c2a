// The three settings that shape every browser window on this computer: the
// window style, the side of the sidebar and whether the first-run setup is
// still to be shown. Read from the user defaults once, at construction; each
// assignment writes through at once. The window registry makes one and hands
// it to every window; windows, the choosers and the settings observe it.
#pragma once

#include "platform/UserDefaults.h"
#include "store/SidebarSide.h"
#include "store/WindowStyle.h"

#include <sigc++/signal.h>

#include <memory>

namespace tavro {

class AppearancePreferences {
public:
    // The defaults must not be null; they are kept for the object's lifetime.
    explicit AppearancePreferences(std::shared_ptr<UserDefaults> defaults);

    const std::shared_ptr<UserDefaults>& defaults() const { return defaults_; }

    WindowStyle windowStyle() const { return windowStyle_; }
    SidebarSide sidebarSide() const { return sidebarSide_; }
    bool isSetupPending() const { return isSetupPending_; }

    // Every assignment is written, even of the current value (it replaces a
    // stored value this object could not read); observers hear only of real
    // changes.
    void setWindowStyle(WindowStyle);
    void setSidebarSide(SidebarSide);
    void setSetupPending(bool);

    sigc::signal<void()> windowStyleChanged;
    sigc::signal<void()> sidebarSideChanged;
    sigc::signal<void()> isSetupPendingChanged;

private:
    std::shared_ptr<UserDefaults> defaults_;
    WindowStyle windowStyle_ = WindowStyle::glassControls;
    SidebarSide sidebarSide_ = SidebarSide::left;
    bool isSetupPending_ = false;
};

} // namespace tavro
