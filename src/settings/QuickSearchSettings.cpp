/*
 * Passes the settings' reads and writes on to the controller's preferences, and tries out a new
 * shortcut before keeping it. `controller` must be set before any method is called.
 */
#include "settings/QuickSearchSettings.h"

#include "store/QuickSearchPreferences.h"
#include "window/QuickSearchRegistration.h"

namespace tavro {

QuickSearchPreferences& QuickSearchSettings::preferences() const
{
    return controller->preferences();
}

GlobalHotKey::RegistrationResult QuickSearchSettings::applyShortcut(const QuickSearchShortcut& shortcut) const
{
    auto& stored = preferences();
    auto previous = stored.shortcut();
    // Stored first, since updateRegistration() is handed no shortcut. `previous` is a copy, so it
    // survives this write.
    stored.setShortcut(shortcut);
    controller->updateRegistration();
    auto result = controller->registration();
    if (result.kind != GlobalHotKey::RegistrationResult::registered)
        stored.setShortcut(previous);
    return result;
}

bool QuickSearchSettings::showsMenuBarIcon() const
{
    return preferences().showsMenuBarIcon();
}

void QuickSearchSettings::setShowsMenuBarIcon(bool shown) const
{
    preferences().setShowsMenuBarIcon(shown);
}

} // namespace tavro
