/*
 * Holds the chosen pane and confirmation, and signals each after it is replaced.
 */
#include "settings/SettingsNavigation.h"

namespace tavro {

void SettingsNavigation::setPane(Pane pane)
{
    if (pane == pane_)
        return;
    pane_ = pane;
    paneChanged.emit();
}

void SettingsNavigation::setConfirmation(std::optional<Confirmation> confirmation)
{
    if (confirmation == confirmation_)
        return;
    confirmation_ = confirmation;
    confirmationChanged.emit();
}

void SettingsNavigation::showClearData()
{
    // Pane first, so confirmationChanged handlers already find Privacy chosen.
    setPane(Pane::privacy);
    setConfirmation(Confirmation::clearData);
}

} // namespace tavro
