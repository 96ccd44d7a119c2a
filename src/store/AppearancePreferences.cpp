/*
 * Loads three interface settings from the user defaults into members once and serves reads from
 * those members. Each setter updates the member, writes the defaults and only then emits its
 * signal, so a handler already finds the new value in both.
 */
#include "store/AppearancePreferences.h"

#include <cassert>

namespace tavro {

namespace {

// "mac." keys hold this computer's window and interface state rather than
// the person's settings.
constexpr const char* windowStyleKey = "mac.windowStyle";
constexpr const char* sidebarSideKey = "mac.sidebarSide";
constexpr const char* setupPendingKey = "mac.setupPending";

} // namespace

AppearancePreferences::AppearancePreferences(std::shared_ptr<UserDefaults> defaults)
    : defaults_(std::move(defaults))
{
    assert(defaults_);
    if (auto stored = defaults_->stringForKey(windowStyleKey))
        windowStyle_ = WindowStyle::fromRawValue(*stored).value_or(WindowStyle::glassControls);
    // Anything but "right", a missing key included, leaves the left side set by the member's
    // initialiser.
    if (defaults_->stringForKey(sidebarSideKey) == "right")
        sidebarSide_ = SidebarSide::right;
    isSetupPending_ = defaults_->boolForKey(setupPendingKey);
}

void AppearancePreferences::setWindowStyle(WindowStyle style)
{
    // Compared before the member is overwritten; afterwards the two would be equal and no signal
    // would go out.
    bool isChange = style != windowStyle_;
    windowStyle_ = style;
    defaults_->set(windowStyleKey, std::string(style.rawValue()));
    if (isChange)
        windowStyleChanged.emit();
}

void AppearancePreferences::setSidebarSide(SidebarSide side)
{
    bool isChange = side != sidebarSide_;
    sidebarSide_ = side;
    defaults_->set(sidebarSideKey, std::string(side.rawValue()));
    if (isChange)
        sidebarSideChanged.emit();
}

void AppearancePreferences::setSetupPending(bool pending)
{
    bool isChange = pending != isSetupPending_;
    isSetupPending_ = pending;
    defaults_->set(setupPendingKey, pending);
    if (isChange)
        isSetupPendingChanged.emit();
}

} // namespace tavro
