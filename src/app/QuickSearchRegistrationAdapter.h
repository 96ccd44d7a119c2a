// The Quick Search controller as the settings see it: its preferences, the
// outcome of registering the shortcut, and the hot key released while a new
// combination is recorded. Holds the controller weakly: a settings window
// still open while the program quits asks nothing of a controller gone.
#pragma once

#include "window/QuickSearchRegistration.h"

#include <sigc++/connection.h>

#include <memory>
#include <optional>
#include <string>

namespace tavro {

class QuickSearchController;

class QuickSearchRegistrationAdapter final : public QuickSearchRegistration {
public:
    QuickSearchRegistrationAdapter(std::shared_ptr<QuickSearchController>, std::shared_ptr<QuickSearchPreferences>);
    ~QuickSearchRegistrationAdapter() override;

    QuickSearchPreferences& preferences() override { return *preferences_; }
    GlobalHotKey::RegistrationResult registration() const override;
    void updateRegistration() override;
    void releaseHotKey() override;

    // The display text of the shortcut the hot key really holds; none while
    // nothing is registered (Quick Search off, the setup pending, the
    // combination taken or refused).
    std::optional<std::string> registeredKeys() const;

private:
    std::weak_ptr<QuickSearchController> controller_;
    std::shared_ptr<QuickSearchPreferences> preferences_;
    sigc::connection watch_;
};

} // namespace tavro
