// What the settings need of the Quick Search controller to change the
// shortcut: its preferences, how registering the stored shortcut went, and
// the hot key released or registered again. The controller implements it;
// the shortcut recorder and the General pane use it and never reach the hot
// key any other way.
//
// The contract the recorder relies on:
// - `releaseHotKey` unregisters the hot key (a recording is under way: the
//   current combination must reach the settings window, not open the card).
// - `updateRegistration` registers the stored shortcut as the hot key, or,
//   while Quick Search is off or the first-run setup is pending, leaves the
//   hot key unregistered and reports `registered`. A registration that is
//   refused or fails leaves the combination registered before in force.
// - `registration` is the outcome of the last `updateRegistration`; after
//   every change of it `registrationChanged` is emitted.
#pragma once

#include "platform/GlobalHotKey.h"

#include <sigc++/signal.h>

namespace tavro {

class QuickSearchPreferences;

class QuickSearchRegistration {
public:
    virtual ~QuickSearchRegistration() = default;

    virtual QuickSearchPreferences& preferences() = 0;
    virtual GlobalHotKey::RegistrationResult registration() const = 0;
    virtual void updateRegistration() = 0;
    virtual void releaseHotKey() = 0;

    sigc::signal<void()> registrationChanged;
};

} // namespace tavro
