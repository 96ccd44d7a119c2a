// The control of the General pane that records the Quick Search shortcut and
// turns Quick Search on and off: a button showing the combination and a
// switch. A click on the button starts recording; the next acceptable key
// with Ctrl, Alt or Super becomes the shortcut, unless the program's own
// menu keys or the desktop's common ones use it (the recorder rings the bell
// and goes on) or another program holds it (the button shows it as refused
// and the shortcut in use stays). While it records, every key press in the
// window comes here and the hot key is released, so that pressing the
// current combination records it instead of opening the card. Escape (with
// no Ctrl, Alt or Super) ends the recording without a change, as do a
// second click, leaving the window and the control going away.
#pragma once

#include "platform/Connection.h"
#include "settings/QuickSearchSettings.h"

#include <gdk/gdk.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/eventcontrollerkey.h>

#include <compare>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tavro {

class TavroSwitch;

class ShortcutRecorder : public Gtk::Box {
public:
    static constexpr const char* recordingText = "Type a Shortcut";
    static constexpr int minimumButtonWidth = 96;

    // A key as the menus name it: the four modifier bits of a shortcut and
    // the key's symbol without Shift (lower case), so that a recorded key
    // and a menu's accelerator compare whatever the keyboard's layout.
    struct KeyCombination {
        uint64_t modifiers = 0;
        guint keyval = 0;
        auto operator<=>(const KeyCombination&) const = default;
    };

    // Ctrl with Q, W, H, M, Tab, Space, C, V, X, Z, A and ",": keys every
    // program and the desktop use.
    static const std::set<KeyCombination>& standardReserved();
    // The combination of an accelerator as GTK writes it ("<Control>comma",
    // "<Control><Shift>t"); none for one GTK cannot read or without a key.
    static std::optional<KeyCombination> combination(const std::string& accelerator);
    static uint64_t modifierBits(GdkModifierType);
    // Shift, Control, Alt, Super and the other keys that only change others.
    static bool isModifierKey(guint keyval);
    // The character the key types in the display's layout without
    // modifiers, for naming keys (QuickSearchShortcut::LayoutCharacter).
    static std::optional<std::string> layoutCharacter(uint32_t keyCode);

    // The accelerators of the program's menus; by default those of every
    // action of the window's application.
    using MenuAccelerators = std::function<std::vector<std::string>()>;

    explicit ShortcutRecorder(QuickSearchSettings, MenuAccelerators = {});
    ~ShortcutRecorder() override;

    bool isRecording() const { return monitor_ != nullptr; }
    // The last recorded combination another program holds; shown on the
    // button until the next recording, a flip of the switch or the control
    // going away.
    const std::optional<QuickSearchShortcut>& refused() const { return refused_; }
    std::string labelText() const;

    Gtk::Button& button() { return button_; }
    TavroSwitch& enabledSwitch() { return *switch_; }

    void startRecording();
    void stopRecording();
    // A key pressed while recording (hardware key code, its symbol as typed
    // and the modifier state).
    void handleKey(guint keyval, guint keyCode, GdkModifierType state);

    // The recorder rang the bell: a key it does not take, or a registration
    // that failed.
    sigc::signal<void()> beeped;

private:
    void beep();
    void show();
    void flipSwitch(bool on);
    void disappeared();
    std::set<KeyCombination> reservedCombinations() const;

    QuickSearchSettings settings_;
    MenuAccelerators menuAccelerators_;
    Gtk::Button button_;
    TavroSwitch* switch_ = nullptr;
    GtkEventController* monitor_ = nullptr; // on the window while recording
    GtkWidget* monitoredWindow_ = nullptr;
    std::set<KeyCombination> reserved_;
    std::optional<QuickSearchShortcut> refused_;
    Connection shortcutConnection_;
    Connection enabledConnection_;
    Connection activeConnection_;
};

} // namespace tavro
