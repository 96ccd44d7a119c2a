/*
 * Turns a key code and a set of modifier bits into four forms: JSON text, an optional shortcut
 * read back from JSON, an X11 grab mask, and a label for people. Stored text is parsed first and
 * then handed to the JSON overload, so both ways of decoding pass the same checks. Labels put the
 * modifier words before a key name, which is looked up in the fixed names, then the caller's
 * layout, then the US caps. Nothing here keeps state between calls.
 */
#include "store/QuickSearchShortcut.h"

#include <glib.h>

#include <limits>
#include <utility>

namespace tavro {

namespace {

// X11's own mask bits, spelled out so that this layer needs no Xlib header.
constexpr unsigned xShiftMask = 1u << 0;
constexpr unsigned xControlMask = 1u << 2;
constexpr unsigned xMod1Mask = 1u << 3;
constexpr unsigned xMod4Mask = 1u << 6;

// Keys named by what they do rather than by what they type (XKB key codes
// of an evdev keyboard). The key left of Return's row top is labelled
// Backspace on the keyboards this program runs on.
constexpr std::pair<uint32_t, const char*> specialKeyNames[] = {
    { 65, "Space" }, { 36, "Return" }, { 23, "Tab" }, { 22, "Backspace" }, { 9, "Escape" },
    { 113, "←" }, { 114, "→" }, { 111, "↑" }, { 116, "↓" },
    { 67, "F1" }, { 68, "F2" }, { 69, "F3" }, { 70, "F4" }, { 71, "F5" }, { 72, "F6" },
    { 73, "F7" }, { 74, "F8" }, { 75, "F9" }, { 76, "F10" }, { 95, "F11" }, { 96, "F12" },
    { 191, "F13" }, { 192, "F14" }, { 193, "F15" }, { 194, "F16" }, { 195, "F17" },
    { 196, "F18" }, { 197, "F19" }, { 198, "F20" },
};

// The key caps of a US keyboard, for when the layout names nothing.
constexpr std::pair<const char*, uint32_t> ansiKeyNames[] = {
    { "A", 38 }, { "S", 39 }, { "D", 40 }, { "F", 41 }, { "H", 43 }, { "G", 42 }, { "Z", 52 },
    { "X", 53 }, { "C", 54 }, { "V", 55 }, { "B", 56 }, { "Q", 24 }, { "W", 25 }, { "E", 26 },
    { "R", 27 }, { "Y", 29 }, { "T", 28 }, { "1", 10 }, { "2", 11 }, { "3", 12 }, { "4", 13 },
    { "6", 15 }, { "5", 14 }, { "=", 21 }, { "9", 18 }, { "7", 16 }, { "-", 20 }, { "8", 17 },
    { "0", 19 }, { "]", 35 }, { "O", 32 }, { "U", 30 }, { "[", 34 }, { "I", 31 }, { "P", 33 },
    { "L", 46 }, { "J", 44 }, { "'", 48 }, { "K", 45 }, { ";", 47 }, { "\\", 51 }, { ",", 59 },
    { "/", 61 }, { "N", 57 }, { "M", 58 }, { ".", 60 }, { "`", 49 },
};

// Invalid UTF-8 counts as unfit too, so a caller may use the text without a further check.
// Validating with an explicit length also refuses an embedded NUL, which is why the loop below may
// stop at the terminator and still see the whole text. Invisible format characters are refused
// because they would leave a key name blank.
bool containsControlOrWhitespace(const std::string& text)
{
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
        return true;
    for (const char* p = text.c_str(); *p; p = g_utf8_next_char(p)) {
        gunichar c = g_utf8_get_char(p);
        if (g_unichar_iscntrl(c) || g_unichar_isspace(c) || g_unichar_type(c) == G_UNICODE_FORMAT)
            return true;
    }
    return false;
}

// Gives none for a missing member, a fraction, a string or a negative number. Parsed JSON holds
// non-negative integers as unsigned, while a value built from a C++ int is held as signed, so both
// kinds are read.
std::optional<uint64_t> unsignedMember(const nlohmann::json& object, const char* name)
{
    auto found = object.find(name);
    if (found == object.end() || !found->is_number_integer())
        return std::nullopt;
    if (found->is_number_unsigned())
        return found->get<uint64_t>();
    auto value = found->get<int64_t>();
    if (value < 0)
        return std::nullopt;
    return static_cast<uint64_t>(value);
}

} // namespace

std::string QuickSearchShortcut::encoded() const
{
    // Written by hand so that the members keep their order.
    return "{\"keyCode\":" + std::to_string(keyCode) + ",\"modifiers\":" + std::to_string(modifiers) + "}";
}

std::optional<QuickSearchShortcut> QuickSearchShortcut::decoded(const nlohmann::json& value)
{
    if (!value.is_object())
        return std::nullopt;
    auto keyCode = unsignedMember(value, "keyCode");
    auto modifiers = unsignedMember(value, "modifiers");
    // The range is checked before the cast below, which would otherwise wrap: 4294967361 would
    // become 65 and pass for Space.
    if (!keyCode || !modifiers || *keyCode > std::numeric_limits<uint32_t>::max())
        return std::nullopt;
    // Unknown bits are dropped before the test for a needed modifier, so they cannot satisfy it.
    // 0x80001 is kept as 0x80000 (Alt), while 0x20001 shrinks to Shift alone and is refused.
    uint64_t kept = *modifiers & knownModifiers;
    if (!(kept & requiredModifiers))
        return std::nullopt;
    return QuickSearchShortcut { static_cast<uint32_t>(*keyCode), kept };
}

std::optional<QuickSearchShortcut> QuickSearchShortcut::decoded(const std::string& text)
{
    // With exceptions turned off, malformed text comes back as a discarded value instead of
    // throwing.
    auto value = nlohmann::json::parse(text, nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    return decoded(value);
}

// The stored bits and X's bits have different positions, so each is translated by itself: Ctrl
// with Alt, stored as 0xC0000, becomes 4 | 8 = 12.
unsigned QuickSearchShortcut::x11Modifiers() const
{
    unsigned mask = 0;
    if (modifiers & super)
        mask |= xMod4Mask;
    if (modifiers & shift)
        mask |= xShiftMask;
    if (modifiers & alt)
        mask |= xMod1Mask;
    if (modifiers & control)
        mask |= xControlMask;
    return mask;
}

std::string QuickSearchShortcut::displayText(const LayoutCharacter& layout) const
{
    std::string text;
    if (modifiers & control)
        text += "Ctrl+";
    if (modifiers & alt)
        text += "Alt+";
    if (modifiers & shift)
        text += "Shift+";
    if (modifiers & super)
        text += "Super+";
    return text + keyName(keyCode, layout);
}

std::string QuickSearchShortcut::keyName(uint32_t keyCode, const LayoutCharacter& layout)
{
    // The fixed names come first because Space or Tab would give only white space in a layout.
    for (auto [code, name] : specialKeyNames) {
        if (code == keyCode)
            return name;
    }
    if (layout && keyCode <= 0xFFFF) {
        if (auto character = layout(keyCode); character && !character->empty() && !containsControlOrWhitespace(*character)) {
            // GLib allocates the upper-cased text, so it is copied and then freed with g_free. The
            // result can be longer than the input, as when "ß" becomes "SS".
            char* upper = g_utf8_strup(character->c_str(), -1);
            std::string name(upper);
            g_free(upper);
            return name;
        }
    }
    for (auto [name, code] : ansiKeyNames) {
        if (code == keyCode)
            return name;
    }
    // Reached when no table and no layout names the key, so a label is never without a key part.
    return "Key " + std::to_string(keyCode);
}

} // namespace tavro
