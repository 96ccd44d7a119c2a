// A key combination that works whichever application has the keyboard. On
// X11 it is a passive grab of the key on the root window, held over an Xlib
// connection of our own, for the combination with every state of Caps Lock
// and Num Lock. A Wayland desktop lets no program take a key for itself
// (nor does a grab on its X server see the keys of Wayland windows): there
// registration fails with a reason that tells the person to bind the toggle
// command in the desktop's settings, which the settings show where the
// shortcut is set. The Quick Search controller owns the one instance and toggles
// the card from its press handler; the shortcut recorder unregisters it while
// a new combination is recorded.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace tavro {

class GlobalHotKey {
public:
    // The X server's time of the press, for presenting a window with it.
    using PressHandler = std::function<void(uint32_t timestamp)>;

    struct RegistrationResult {
        enum Kind { failed, registered, taken };
        Kind kind = failed;
        // Why it failed, in words for the settings; empty otherwise.
        std::string reason;
        bool operator==(const RegistrationResult&) const = default;
    };

    // Identifiers count from 1 in the order hot keys are made.
    explicit GlobalHotKey(PressHandler onPress);
    ~GlobalHotKey();
    GlobalHotKey(const GlobalHotKey&) = delete;
    GlobalHotKey& operator=(const GlobalHotKey&) = delete;

    uint32_t id() const { return id_; }

    // Grabs an XKB key code with X modifier bits (ShiftMask, ControlMask,
    // Mod1Mask, Mod4Mask). Another client holding any of its lock variants
    // makes it `taken`; a refused or failed grab leaves the combination
    // registered before in force. The same combination again asks nothing.
    RegistrationResult registerKey(uint32_t keyCode, unsigned modifiers);
    void unregister();

    bool isRegistered() const { return held_.has_value(); }

    // Called by the hot keys' shared connection; presses reach `onPress`
    // from the main loop, after the connection's dispatch has returned.
    void deliver(uint32_t timestamp);

private:
    PressHandler onPress_;
    uint32_t id_ = 0;
    std::optional<std::pair<uint32_t, unsigned>> held_;
};

} // namespace tavro
