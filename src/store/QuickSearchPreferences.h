// The three Quick Search settings of this computer: the shortcut, whether
// Quick Search is on and whether its tray item is shown. Read from the user
// defaults at construction; each assignment writes through. The Quick Search
// controller and the settings observe and change them.
#pragma once

#include "platform/UserDefaults.h"
#include "store/QuickSearchShortcut.h"

#include <sigc++/signal.h>

#include <memory>

namespace tavro {

class QuickSearchPreferences {
public:
    static constexpr const char* shortcutKey = "mac.quickSearch.shortcut";
    static constexpr const char* enabledKey = "mac.quickSearch.enabled";
    static constexpr const char* showsMenuBarIconKey = "mac.quickSearch.showsMenuBarIcon";

    // The defaults must not be null; they are kept for the object's lifetime.
    explicit QuickSearchPreferences(std::shared_ptr<UserDefaults> defaults);

    const QuickSearchShortcut& shortcut() const { return shortcut_; }
    bool isEnabled() const { return isEnabled_; }
    bool showsMenuBarIcon() const { return showsMenuBarIcon_; }

    // Every assignment is written, even of the current value (it replaces a
    // stored value this object refused); observers hear only of changes.
    void setShortcut(const QuickSearchShortcut&);
    void setEnabled(bool);
    void setShowsMenuBarIcon(bool);
    void saveShortcut();

    sigc::signal<void()> shortcutChanged;
    sigc::signal<void()> isEnabledChanged;
    sigc::signal<void()> showsMenuBarIconChanged;

private:
    std::shared_ptr<UserDefaults> defaults_;
    QuickSearchShortcut shortcut_;
    bool isEnabled_ = true;
    bool showsMenuBarIcon_ = true;
};

} // namespace tavro
