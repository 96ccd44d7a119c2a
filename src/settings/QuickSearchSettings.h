// The General pane's hold on Quick Search: the controller (through the small
// interface it implements for the settings), the one way to change the
// shortcut, and the tray item's flag.
#pragma once

#include "platform/GlobalHotKey.h"
#include "store/QuickSearchShortcut.h"

#include <memory>

namespace tavro {

class QuickSearchPreferences;
class QuickSearchRegistration;

struct QuickSearchSettings {
    std::shared_ptr<QuickSearchRegistration> controller;

    QuickSearchPreferences& preferences() const;

    // Stores the shortcut and registers it. When the registration is
    // anything but `registered`, the shortcut stored before is stored again:
    // the hot key still holds that one, so the setting and the working key
    // agree. Gives the registration's outcome.
    GlobalHotKey::RegistrationResult applyShortcut(const QuickSearchShortcut&) const;

    bool showsMenuBarIcon() const;
    void setShowsMenuBarIcon(bool) const;
};

} // namespace tavro
