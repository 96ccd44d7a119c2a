// The Quick Search controller as the settings see it: preferences in memory
// and a hot key that another program may hold, or that fails.
#pragma once

#include "platform/UserDefaults.h"
#include "platform/Uuid.h"
#include "store/QuickSearchPreferences.h"
#include "window/QuickSearchRegistration.h"

#include <optional>
#include <set>
#include <utility>

namespace tavro::testing {

class FakeQuickSearchRegistration : public QuickSearchRegistration {
public:
    using Result = GlobalHotKey::RegistrationResult;

    std::shared_ptr<UserDefaults> defaults;
    QuickSearchPreferences stored;
    // Combinations other programs hold, and ones the system refuses.
    std::set<std::pair<uint32_t, uint64_t>> taken;
    std::set<std::pair<uint32_t, uint64_t>> failing;
    // The combination the hot key holds now.
    std::optional<QuickSearchShortcut> held;
    Result result { Result::registered, "" };
    int updates = 0;

    explicit FakeQuickSearchRegistration(
        std::shared_ptr<UserDefaults> suite = UserDefaults::inMemory("QuickSearchTest." + Uuid::random().string()))
        : defaults(std::move(suite))
        , stored(defaults)
    {
        updateRegistration();
    }

    QuickSearchPreferences& preferences() override { return stored; }
    Result registration() const override { return result; }
    void releaseHotKey() override { held.reset(); }
    void updateRegistration() override
    {
        ++updates;
        auto shortcut = stored.shortcut();
        std::pair key { shortcut.keyCode, shortcut.modifiers };
        if (!stored.isEnabled()) {
            held.reset();
            result = { Result::registered, "" };
        } else if (taken.count(key)) {
            result = { Result::taken, "" };
        } else if (failing.count(key)) {
            result = { Result::failed, "The X server refused the key." };
        } else {
            held = shortcut;
            result = { Result::registered, "" };
        }
        registrationChanged.emit();
    }
};

} // namespace tavro::testing
