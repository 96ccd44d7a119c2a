/*
 * Covers the stored settings of quick search: a shortcut and two switches read from user defaults,
 * and how the shortcut is encoded, shown as text and turned into an X11 mask. Reading is tolerant
 * and silent: a value that cannot be used is replaced in memory by the default and stays stored as
 * it was. A setter writes to the defaults even when the value is the one in effect, but it signals
 * a change only if the value differs. The display tests pass their own layout functions, so they
 * do not depend on the machine's keyboard.
 */
#include "platform/UserDefaults.h"
#include "platform/Uuid.h"
#include "store/QuickSearchPreferences.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

using namespace tavro;
using nlohmann::json;

namespace {

// A random name keeps the values of one test or table row away from the next.
std::shared_ptr<UserDefaults> freshDefaults()
{
    return UserDefaults::inMemory("quick-search-" + Uuid::random().string());
}

// In the stored numbers below, 131072 is shift, 262144 is control and 524288 is alt.
constexpr uint64_t shift = QuickSearchShortcut::shift;
constexpr uint64_t control = QuickSearchShortcut::control;
constexpr uint64_t alt = QuickSearchShortcut::alt;
constexpr uint64_t super = QuickSearchShortcut::super;

} // namespace

TEST(QuickSearchPreferences, NoDefaultsGiveAltSpaceOnAndTrayItemShown)
{
    auto defaults = freshDefaults();
    std::vector<std::string> written;
    // Connected before the preferences are created, so a write made by their constructor would be
    // noticed too.
    defaults->changed.connect([&](const std::string& key) { written.push_back(key); });

    QuickSearchPreferences preferences(defaults);
    EXPECT_EQ(preferences.shortcut(), (QuickSearchShortcut { 65, alt }));
    EXPECT_EQ(preferences.shortcut().displayText(), "Alt+Space");
    EXPECT_TRUE(preferences.isEnabled());
    EXPECT_TRUE(preferences.showsMenuBarIcon());
    EXPECT_TRUE(written.empty()) << "reading writes nothing";
}

TEST(QuickSearchPreferences, StoredShortcutReadOrReplacedByTheDefault)
{
    struct Case {
        json stored;
        QuickSearchShortcut expected;
    };
    const QuickSearchShortcut fallback { 65, alt };
    // A usable shortcut needs a whole, non-negative key code that fits in 32 bits and a modifier
    // other than shift. 4294967296 is one more than the largest 32-bit value, so it has to be
    // refused and not wrapped round to key 0.
    const Case cases[] = {
        { R"({"keyCode":38,"modifiers":262144})", { 38, control } },
        // An object in place of its text reads the same.
        { json { { "keyCode", 38 }, { "modifiers", control | super } }, { 38, control | super } },
        // Shift alone, or nothing, is never a shortcut.
        { R"({"keyCode":65,"modifiers":131072})", fallback },
        { R"({"keyCode":65,"modifiers":0})", fallback },
        // Bits other than the four are dropped.
        { json { { "keyCode", 65 }, { "modifiers", alt | super | 0x8 | 0x1000000 } }.dump(), { 65, alt | super } },
        { R"({"keyCode":65})", fallback },
        { R"({"keyCode":-1,"modifiers":524288})", fallback },
        { R"({"keyCode":4294967296,"modifiers":524288})", fallback },
        { R"({"keyCode":"38","modifiers":524288})", fallback },
        { R"({"keyCode":38.5,"modifiers":524288})", fallback },
        { "not json", fallback },
        { "", fallback },
        { 42, fallback },
        { json::array({ 38, 524288 }), fallback },
    };
    for (const auto& c : cases) {
        auto defaults = freshDefaults();
        defaults->set(QuickSearchPreferences::shortcutKey, c.stored);
        QuickSearchPreferences preferences(defaults);
        EXPECT_EQ(preferences.shortcut(), c.expected) << c.stored.dump();
        // Reading must not repair what is stored, so the unusable value is still there after the
        // preferences have fallen back.
        EXPECT_EQ(defaults->object(QuickSearchPreferences::shortcutKey), c.stored)
            << "a refused value stays stored until the next write: " << c.stored.dump();
    }
}

TEST(QuickSearchPreferences, SwitchesAreOnUnlessAFalseBoolean)
{
    const std::pair<json, bool> cases[] = {
        { true, true }, { false, false }, { 0, true }, { "NO", true }, { "false", true }, { nullptr, true },
    };
    // Only a real JSON false switches a setting off. The number 0, the texts "NO" and "false", and
    // null all count as on.
    for (const auto& [stored, expected] : cases) {
        auto defaults = freshDefaults();
        defaults->set(QuickSearchPreferences::enabledKey, stored);
        defaults->set(QuickSearchPreferences::showsMenuBarIconKey, stored);
        QuickSearchPreferences preferences(defaults);
        EXPECT_EQ(preferences.isEnabled(), expected) << stored.dump();
        EXPECT_EQ(preferences.showsMenuBarIcon(), expected) << stored.dump();
    }
}

TEST(QuickSearchPreferences, EveryAssignmentWritesAndOnlyChangesNotify)
{
    auto defaults = freshDefaults();
    // Unusable values are stored first, so that the defaults are in effect while the store holds
    // something else.
    defaults->set(QuickSearchPreferences::shortcutKey, "garbage");
    defaults->set(QuickSearchPreferences::enabledKey, "garbage");
    QuickSearchPreferences preferences(defaults);
    // A counter appears in the map when its signal first fires, so an empty map proves that none
    // of the three was sent.
    std::map<std::string, int> heard;
    preferences.shortcutChanged.connect([&] { ++heard["shortcut"]; });
    preferences.isEnabledChanged.connect([&] { ++heard["enabled"]; });
    preferences.showsMenuBarIconChanged.connect([&] { ++heard["icon"]; });

    // Assigning what is already in effect repairs the stored value, silently.
    preferences.setShortcut(preferences.shortcut());
    preferences.setEnabled(true);
    // The shortcut is written as text that holds JSON, so it is compared with a JSON string and
    // not with an object.
    EXPECT_EQ(defaults->object(QuickSearchPreferences::shortcutKey), json(R"({"keyCode":65,"modifiers":524288})"));
    EXPECT_EQ(defaults->object(QuickSearchPreferences::enabledKey), json(true));
    EXPECT_TRUE(heard.empty());

    preferences.setShortcut({ 38, control | shift });
    preferences.setEnabled(false);
    preferences.setShowsMenuBarIcon(false);
    // Three setters changed a value and each signal was heard once. The earlier assignments of
    // equal values added nothing.
    EXPECT_EQ((std::map<std::string, int> { { "shortcut", 1 }, { "enabled", 1 }, { "icon", 1 } }), heard);

    // A second object on the same defaults shows that the values were stored and not just kept in
    // memory.
    QuickSearchPreferences reread(defaults);
    EXPECT_EQ(reread.shortcut(), (QuickSearchShortcut { 38, control | shift }));
    EXPECT_FALSE(reread.isEnabled());
    EXPECT_FALSE(reread.showsMenuBarIcon());
}

TEST(QuickSearchShortcut, EncodedFormKeepsMemberOrder)
{
    EXPECT_EQ(QuickSearchShortcut::defaultShortcut().encoded(), R"({"keyCode":65,"modifiers":524288})");
}

TEST(QuickSearchShortcut, X11MaskHasOneBitPerModifier)
{
    // The masks follow X11: shift is 0x1, control 0x4, Mod1 0x8 and Mod4 0x40. All four together
    // add up to 0x4D.
    const std::pair<uint64_t, unsigned> cases[] = {
        { alt, 0x8 }, { control, 0x4 }, { shift | alt, 0x9 }, { super, 0x40 },
        { control | alt | shift | super, 0x4D },
    };
    for (auto [modifiers, mask] : cases)
        EXPECT_EQ((QuickSearchShortcut { 65, modifiers }).x11Modifiers(), mask) << modifiers;
}

TEST(QuickSearchShortcut, DisplayTextAndKeyNames)
{
    // A layout where the key of US "A" types q (AZERTY) and one that gives
    // nothing printable for any key.
    QuickSearchShortcut::LayoutCharacter azerty = [](uint32_t code) -> std::optional<std::string> {
        if (code == 38)
            return "q";
        if (code == 65)
            return " ";
        if (code == 47)
            return "ù";
        return std::nullopt;
    };
    // Returns a tab, a space and a delete character for three keys. None of them may appear as a
    // key's name.
    QuickSearchShortcut::LayoutCharacter unprintable = [](uint32_t code) -> std::optional<std::string> {
        if (code == 38)
            return "\t";
        if (code == 10)
            return " ";
        if (code == 250)
            return "\x7f";
        return std::nullopt;
    };
    struct Case {
        QuickSearchShortcut shortcut;
        // Null stands for no layout, in which case the text comes from the built-in names alone.
        const QuickSearchShortcut::LayoutCharacter* layout;
        const char* text;
    };
    // The text lists the modifiers as Ctrl, Alt, Shift, Super. The key after them is looked for as
    // a fixed name first, then as the layout's character in upper case, then as a built-in key cap
    // and last as its number. So code 38 gives Q with the AZERTY function, A without a layout, and
    // code 250 ends as "Key 250".
    const Case cases[] = {
        { { 65, alt }, nullptr, "Alt+Space" },
        { { 38, control | alt | shift | super }, nullptr, "Ctrl+Alt+Shift+Super+A" },
        { { 38, super | shift | alt | control }, &azerty, "Ctrl+Alt+Shift+Super+Q" },
        { { 47, alt }, &azerty, "Alt+Ù" },
        // Named keys keep their names whatever the layout types.
        { { 65, alt }, &azerty, "Alt+Space" },
        { { 111, control }, &azerty, "Ctrl+↑" },
        { { 22, alt }, nullptr, "Alt+Backspace" },
        { { 96, super }, nullptr, "Super+F12" },
        { { 198, super }, nullptr, "Super+F20" },
        // White space and control characters fall back to the key caps, then
        // to the code.
        { { 38, alt }, &unprintable, "Alt+A" },
        { { 10, alt }, &unprintable, "Alt+1" },
        { { 250, alt }, &unprintable, "Alt+Key 250" },
        { { 49, control }, nullptr, "Ctrl+`" },
        { { 51, control }, nullptr, "Ctrl+\\" },
        { { 70000, control }, &azerty, "Ctrl+Key 70000" },
    };
    // An empty function takes the place of a missing layout, so displayText has to test it before
    // calling it.
    for (const auto& c : cases)
        EXPECT_EQ(c.shortcut.displayText(c.layout ? *c.layout : QuickSearchShortcut::LayoutCharacter {}), c.text);
}
