// The Quick Search tray item: when it is on the desktop, the shortcut its
// menu shows, and what its entries do, against a watcher on the test's
// session bus.
#include "support/FakeStatusNotifierWatcher.h"
#include "support/MainLoop.h"

#include "platform/UserDefaults.h"
#include "platform/Uuid.h"
#include "store/AppearancePreferences.h"
#include "store/QuickSearchPreferences.h"
#include "window/QuickSearchMenuBarItem.h"

#include <gtest/gtest.h>

using namespace tavro;
using namespace tavro::testing;

namespace {

using Keys = std::optional<std::vector<std::string>>;
// These bits are joined with | in the shortcuts below. The expected key lists name them as
// Control, Alt, Shift, Super, however they were combined.
constexpr uint64_t ctrl = QuickSearchShortcut::control;
constexpr uint64_t alt = QuickSearchShortcut::alt;
constexpr uint64_t shift = QuickSearchShortcut::shift;
constexpr uint64_t super = QuickSearchShortcut::super;

// Gives each test its own preferences, a watcher that is not yet started and a log of what the
// menu entries asked for. Tests that need the item on the desktop start the watcher themselves.
class QuickSearchMenuBarItemTest : public ::testing::Test {
protected:
    // A skip here also keeps the test body from running, so a machine without a session bus
    // reports skips and not failures. The rules test below uses no fixture and runs there too.
    void SetUp() override
    {
        if (!FakeStatusNotifierWatcher::sessionBusAvailable())
            GTEST_SKIP() << "no session bus";
    }

    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory("MenuBarItemTest." + Uuid::random().string());
    // Both preference objects share the one store, so it has to be declared before them: members
    // are initialised in order of declaration.
    std::shared_ptr<QuickSearchPreferences> preferences = std::make_shared<QuickSearchPreferences>(defaults);
    std::shared_ptr<AppearancePreferences> appearance = std::make_shared<AppearancePreferences>(defaults);
    FakeStatusNotifierWatcher watcher;
    // Read through isCardShown when the item asks, so a test can flip it after the item is built.
    bool cardShown = false;
    std::vector<std::string> calls;

    // The callbacks capture the fixture, so the item must not outlive it; the tests keep it in a
    // local.
    std::unique_ptr<QuickSearchMenuBarItem> makeItem(bool isTestHost = false)
    {
        QuickSearchMenuBarItem::Collaborators parts;
        parts.preferences = preferences;
        parts.appearance = appearance;
        parts.isTestHost = isTestHost;
        parts.isCardShown = [this] { return cardShown; };
        // The time goes into the log so that a test can tell that the click's own timestamp
        // reached the card.
        parts.showCard = [this](uint32_t time) { calls.push_back("show " + std::to_string(time)); };
        parts.hideCard = [this] { calls.push_back("hide"); };
        parts.openNewWindow = [this] { calls.push_back("new window"); };
        parts.openSettings = [this] { calls.push_back("settings"); };
        parts.quit = [this] { calls.push_back("quit"); };
        return std::make_unique<QuickSearchMenuBarItem>(std::move(parts));
    }

    // Sends the menu event a tray host sends for a click: entry id, event name, data and
    // timestamp. The item must be shown first, because the call goes to its bus name. A failed
    // ASSERT leaves only this helper, and the calling test carries on.
    void click(const QuickSearchMenuBarItem& item, int32_t entry, uint32_t time)
    {
        // The v in the format takes over the floating int32, so the reply is what is left to
        // release here.
        GVariant* reply = watcher.call(item.item().busName(), StatusNotifierItem::menuPath, "com.canonical.dbusmenu",
            "Event", g_variant_new("(isvu)", entry, "clicked", g_variant_new_int32(0), time));
        ASSERT_TRUE(reply) << watcher.lastError;
        g_variant_unref(reply);
    }
};

} // namespace

TEST(QuickSearchMenuBarItemRules, PresenceAndTheShortcutAsTheTrayWritesIt)
{
    // Of the eight combinations only one is wanted: not the test host, no setup pending, and the
    // setting on.
    for (bool testHost : { false, true }) {
        for (bool pending : { false, true }) {
            for (bool wanted : { false, true })
                EXPECT_EQ(QuickSearchMenuBarItem::isWanted(testHost, pending, wanted), !testHost && !pending && wanted)
                    << testHost << pending << wanted;
        }
    }

    // A small keyboard layout that knows two keys. The ö has to come out as the key name
    // odiaeresis, not as the character itself.
    auto german = [](uint32_t keyCode) -> std::optional<std::string> {
        if (keyCode == 29)
            return "z";
        if (keyCode == 47)
            return "ö";
        return std::nullopt;
    };
    struct Case {
        QuickSearchShortcut shortcut;
        Keys expected;
        QuickSearchShortcut::LayoutCharacter layout = {};
    } cases[] = {
        { QuickSearchShortcut::defaultShortcut(), Keys({ "Alt", "space" }) },
        { { 45, ctrl | alt | shift | super }, Keys({ "Control", "Alt", "Shift", "Super", "k" }) },
        { { 59, ctrl }, Keys({ "Control", "comma" }) },
        { { 71, super }, Keys({ "Super", "F5" }) },
        { { 111, ctrl | alt }, Keys({ "Control", "Alt", "Up" }) },
        { { 22, alt }, Keys({ "Alt", "BackSpace" }) },
        { { 29, ctrl }, Keys({ "Control", "z" }), german },
        { { 47, ctrl }, Keys({ "Control", "odiaeresis" }), german },
        // No name of one character: no shortcut beside the entry.
        { { 250, ctrl }, std::nullopt },
    };
    for (auto& row : cases)
        EXPECT_EQ(QuickSearchMenuBarItem::shortcutKeys(row.shortcut, row.layout), row.expected) << row.shortcut.keyCode;
}

TEST_F(QuickSearchMenuBarItemTest, IsOnTheDesktopOnlyWhenWantedAndNeverInTheTestHost)
{
    ASSERT_TRUE(watcher.start());
    // Set before either item is made, so both start out with the setup pending.
    appearance->setSetupPending(true);
    auto item = makeItem();
    auto testHostItem = makeItem(true);
    EXPECT_FALSE(item->isWanted());
    EXPECT_TRUE(item->item().busName().empty()) << "not on the bus while the setup is pending";

    appearance->setSetupPending(false);
    // Registering goes over the bus, so the main loop has to run before the item counts as shown.
    ASSERT_TRUE(runMainLoopUntil([&] { return item->isShown(); }));
    EXPECT_EQ(watcher.registered.size(), 1u) << "the test host's item never registers";
    EXPECT_FALSE(testHostItem->isWanted());
    // Nothing is stored under the key, yet the item appeared: an absent setting counts as on.
    EXPECT_FALSE(defaults->object(QuickSearchPreferences::showsMenuBarIconKey)) << "the setting is untouched";

    int changes = 0;
    // Connected once the item is already up, so the count covers the hiding alone. Hiding takes
    // effect at once, without the main loop.
    item->shownChanged.connect([&] { ++changes; });
    preferences->setShowsMenuBarIcon(false);
    EXPECT_FALSE(item->isShown());
    EXPECT_EQ(changes, 1);
    preferences->setShowsMenuBarIcon(true);
    ASSERT_TRUE(runMainLoopUntil([&] { return item->isShown(); }));
    // Coming back is a fresh registration, which makes two in all.
    EXPECT_EQ(watcher.registered.size(), 2u);
    watcher.stop();
}

TEST_F(QuickSearchMenuBarItemTest, TheMenuShowsTheShortcutWhileOnAndItsEntriesAct)
{
    auto item = makeItem();
    auto menu = item->menu();
    // An ASSERT, because the checks below index up to entry 5.
    ASSERT_EQ(menu.size(), 6u);
    EXPECT_EQ(menu[0].label, "Quick Search");
    EXPECT_EQ(menu[0].shortcut, (std::vector<std::string> { "Alt", "space" }));
    EXPECT_TRUE(menu[1].separator);
    EXPECT_EQ(menu[2].label, "New Window");
    EXPECT_EQ(menu[3].label, "Settings…");
    EXPECT_TRUE(menu[4].separator);
    EXPECT_EQ(menu[5].label, "Quit Tavro");

    // Quick Search off: no key beside the entry, which still opens the card.
    preferences->setEnabled(false);
    // Read through the status item this time, so the check covers the menu the tray is given.
    EXPECT_TRUE(item->item().menu()[0].shortcut.empty());
    // With the setting on again, the missing shortcut can only come from the key.
    preferences->setShortcut({ 250, ctrl });
    preferences->setEnabled(true);
    EXPECT_TRUE(item->item().menu()[0].shortcut.empty()) << "a key without a one-character name";

    ASSERT_TRUE(watcher.start());
    ASSERT_TRUE(runMainLoopUntil([&] { return item->isShown(); }));
    click(*item, QuickSearchMenuBarItem::quickSearch, 17);
    // The show callback only logs, so the test marks the card as shown itself. The same entry then
    // hides it.
    cardShown = true;
    click(*item, QuickSearchMenuBarItem::quickSearch, 18);
    click(*item, QuickSearchMenuBarItem::newWindow, 19);
    click(*item, QuickSearchMenuBarItem::settings, 20);
    click(*item, QuickSearchMenuBarItem::quit, 21);
    EXPECT_EQ(calls, (std::vector<std::string> { "show 17", "hide", "new window", "settings", "quit" }));
    watcher.stop();
}
