// The key combination that calls up the Quick Search card from anywhere on
// the desktop: an XKB key code and four modifier bits. It knows its stored
// JSON form, which combinations are acceptable, the X modifier mask the hot
// key grabs with, and the text a person reads ("Ctrl+Alt+Space").
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tavro {

struct QuickSearchShortcut {
    // The modifier bits as stored; only these four count.
    static constexpr uint64_t shift = 0x20000;
    static constexpr uint64_t control = 0x40000;
    static constexpr uint64_t alt = 0x80000;
    static constexpr uint64_t super = 0x100000;
    static constexpr uint64_t knownModifiers = shift | control | alt | super;
    // A shortcut needs one of these: Shift alone would steal typed capitals.
    static constexpr uint64_t requiredModifiers = control | alt | super;

    // XKB key code of Space on an evdev keyboard.
    static constexpr uint32_t spaceKeyCode = 65;

    uint32_t keyCode = spaceKeyCode;
    uint64_t modifiers = alt;

    static QuickSearchShortcut defaultShortcut() { return {}; }

    // The stored form: {"keyCode": N, "modifiers": M}, in that order.
    std::string encoded() const;
    // The shortcut in that text; none when it is no such object, when a
    // member is missing or out of range, or when it lacks Ctrl, Alt and Super.
    // Bits other than the four are dropped.
    [[nodiscard]] static std::optional<QuickSearchShortcut> decoded(const nlohmann::json& value);
    [[nodiscard]] static std::optional<QuickSearchShortcut> decoded(const std::string& text);
    // Why `decoded` refuses a combination without the needed modifiers.
    static constexpr const char* missingModifierReason = "A shortcut needs one of Ctrl, Alt or Super.";

    // The X11 modifier mask to grab the key with (ShiftMask, ControlMask,
    // Mod1Mask for Alt, Mod4Mask for Super).
    unsigned x11Modifiers() const;

    // The character a key types in the current keyboard layout, without
    // modifiers; none when the layout gives nothing.
    using LayoutCharacter = std::function<std::optional<std::string>(uint32_t keyCode)>;

    // "Ctrl+", "Alt+", "Shift+", "Super+" for those present, in that order,
    // then the key's name.
    std::string displayText(const LayoutCharacter& layout = {}) const;
    // The key's name: a named key, else its character in the layout
    // (upper-cased, never white space or a control character), else its US
    // key cap, else "Key " and the code.
    static std::string keyName(uint32_t keyCode, const LayoutCharacter& layout = {});

    bool operator==(const QuickSearchShortcut&) const = default;
};

} // namespace tavro
