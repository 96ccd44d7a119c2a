/*
 * Passes the settings' questions and requests on to the Quick Search controller, locking the weak
 * pointer in each call so that the controller stays alive until the call ends. News travels the
 * other way: a change of the controller's registration is emitted again as registrationChanged.
 */
#include "app/QuickSearchRegistrationAdapter.h"

#include "quicksearch/QuickSearchController.h"
#include "settings/ShortcutRecorder.h"
#include "store/QuickSearchPreferences.h"

namespace tavro {

QuickSearchRegistrationAdapter::QuickSearchRegistrationAdapter(
    std::shared_ptr<QuickSearchController> controller, std::shared_ptr<QuickSearchPreferences> preferences)
    : controller_(controller)
    , preferences_(std::move(preferences))
{
    if (controller)
        watch_ = controller->registration.changed.connect([this] { registrationChanged.emit(); });
}

QuickSearchRegistrationAdapter::~QuickSearchRegistrationAdapter()
{
    // The connected lambda holds a bare this; left connected, it would run on a destroyed adapter
    // at the controller's next change.
    watch_.disconnect();
}

GlobalHotKey::RegistrationResult QuickSearchRegistrationAdapter::registration() const
{
    if (auto controller = controller_.lock())
        return controller->registration.get();
    // Without a controller there is no failure to report; registeredKeys makes its own check and
    // gives none in that case.
    return { GlobalHotKey::RegistrationResult::registered, {} };
}

void QuickSearchRegistrationAdapter::updateRegistration()
{
    if (auto controller = controller_.lock())
        controller->updateRegistration();
}

void QuickSearchRegistrationAdapter::releaseHotKey()
{
    auto controller = controller_.lock();
    if (controller && controller->hotKey())
        controller->hotKey()->unregister();
}

std::optional<std::string> QuickSearchRegistrationAdapter::registeredKeys() const
{
    auto controller = controller_.lock();
    if (!controller || !controller->hotKey() || !controller->hotKey()->isRegistered())
        return std::nullopt;
    // The hot key and the recorded outcome must both say registered before the preferences'
    // shortcut is named.
    if (controller->registration.get().kind != GlobalHotKey::RegistrationResult::registered)
        return std::nullopt;
    return preferences_->shortcut().displayText(ShortcutRecorder::layoutCharacter);
}

} // namespace tavro
