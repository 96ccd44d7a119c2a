/*
 * Exercises AppearancePreferences, which exposes a window style, a sidebar side and a setup flag
 * over UserDefaults keys. The tests watch two channels: the defaults' changed signal reports
 * writes, while the preferences' own signals report changes of value. An assignment writes even
 * when the value stays the same, but its signal fires just for a real change. Most tests use
 * in-memory defaults; the last one uses a named suite so that a second instance can read what the
 * first wrote.
 */
#include "platform/UserDefaults.h"
#include "platform/Uuid.h"
#include "store/AppearancePreferences.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

using namespace tavro;
using nlohmann::json;

namespace {

// A random name keeps tests from sharing a suite, whatever order they run in.
std::shared_ptr<UserDefaults> freshDefaults()
{
    return UserDefaults::inMemory("appearance-" + Uuid::random().string());
}

// Counts each signal apart, so a test can also show that setting one preference does not notify
// for another.
struct SignalCounts {
    // The lambdas hold this, so the object must stay where it was built, and no preference may
    // change once it is gone.
    explicit SignalCounts(AppearancePreferences& preferences)
    {
        preferences.windowStyleChanged.connect([this] { ++style; });
        preferences.sidebarSideChanged.connect([this] { ++side; });
        preferences.isSetupPendingChanged.connect([this] { ++setup; });
    }
    int style = 0;
    int side = 0;
    int setup = 0;
};

} // namespace

TEST(AppearancePreferences, EmptyDefaultsGiveGlassControlsLeftAndNoSetup)
{
    auto defaults = freshDefaults();
    std::vector<std::string> written;
    // Connected before the preferences are built, so a write made by the constructor would be
    // caught as well.
    defaults->changed.connect([&](const std::string& key) { written.push_back(key); });

    AppearancePreferences preferences(defaults);
    EXPECT_EQ(preferences.windowStyle(), WindowStyle::glassControls);
    EXPECT_EQ(preferences.sidebarSide(), SidebarSide::left);
    EXPECT_FALSE(preferences.isSetupPending());
    EXPECT_TRUE(written.empty()) << "reading writes nothing";
}

TEST(AppearancePreferences, StoredValuesReadExactlyOrAsTheDefault)
{
    struct Case {
        const char* key;
        json stored;
        WindowStyle style;
        SidebarSide side;
        bool setupPending;
    };
    // A row sets one key and states all three results, so the other two must stay at their
    // defaults. The style and side strings match exactly: "Solid" and "RIGHT" fall back to
    // glassControls and left, as do numbers. The setup flag is read more loosely: 1 and "YES"
    // count as true, "no" and "0" as false.
    const Case cases[] = {
        { "mac.windowStyle", "seeThrough", WindowStyle::seeThrough, SidebarSide::left, false },
        { "mac.windowStyle", "solid", WindowStyle::solid, SidebarSide::left, false },
        { "mac.windowStyle", "glassSidebar", WindowStyle::glassSidebar, SidebarSide::left, false },
        { "mac.windowStyle", "Solid", WindowStyle::glassControls, SidebarSide::left, false },
        { "mac.windowStyle", "opaque", WindowStyle::glassControls, SidebarSide::left, false },
        { "mac.windowStyle", 3, WindowStyle::glassControls, SidebarSide::left, false },
        { "mac.sidebarSide", "right", WindowStyle::glassControls, SidebarSide::right, false },
        { "mac.sidebarSide", "RIGHT", WindowStyle::glassControls, SidebarSide::left, false },
        { "mac.sidebarSide", "left", WindowStyle::glassControls, SidebarSide::left, false },
        { "mac.sidebarSide", 1, WindowStyle::glassControls, SidebarSide::left, false },
        { "mac.setupPending", true, WindowStyle::glassControls, SidebarSide::left, true },
        { "mac.setupPending", 1, WindowStyle::glassControls, SidebarSide::left, true },
        { "mac.setupPending", "YES", WindowStyle::glassControls, SidebarSide::left, true },
        { "mac.setupPending", "no", WindowStyle::glassControls, SidebarSide::left, false },
        { "mac.setupPending", "0", WindowStyle::glassControls, SidebarSide::left, false },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(std::string(row.key) + " = " + row.stored.dump());
        auto defaults = freshDefaults();
        defaults->set(row.key, row.stored);
        AppearancePreferences preferences(defaults);
        EXPECT_EQ(preferences.windowStyle(), row.style);
        EXPECT_EQ(preferences.sidebarSide(), row.side);
        EXPECT_EQ(preferences.isSetupPending(), row.setupPending);
    }
}

TEST(AppearancePreferences, EveryAssignmentWritesButOnlyChangesNotify)
{
    auto defaults = freshDefaults();
    defaults->set("mac.sidebarSide", "RIGHT");
    AppearancePreferences preferences(defaults);
    SignalCounts counts(preferences);
    // Connected after "RIGHT" is put in place, so the list holds just the writes made by the
    // setters.
    std::vector<std::string> written;
    defaults->changed.connect([&](const std::string& key) { written.push_back(key); });

    // The unreadable value reads as left; assigning left replaces it.
    preferences.setSidebarSide(SidebarSide::left);
    EXPECT_EQ(defaults->object("mac.sidebarSide"), json("left"));
    // The comparison is between values as read: "RIGHT" already read as left, so the stored text
    // changes without a notification.
    EXPECT_EQ(counts.side, 0);

    preferences.setSidebarSide(SidebarSide::right);
    preferences.setSidebarSide(SidebarSide::right);
    EXPECT_EQ(defaults->object("mac.sidebarSide"), json("right"));
    EXPECT_EQ(counts.side, 1);
    // Three assignments, left, right and right, make three writes, but only the step from left to
    // right raised the count.
    EXPECT_EQ(written, std::vector<std::string>(3, "mac.sidebarSide"));

    preferences.setSetupPending(true);
    preferences.setSetupPending(true);
    EXPECT_EQ(defaults->object("mac.setupPending"), json(true));
    EXPECT_EQ(counts.setup, 1);

    // Nothing is stored for the style yet, and glassControls is the default. Assigning it stores
    // the value without notifying.
    preferences.setWindowStyle(WindowStyle::glassControls);
    EXPECT_EQ(defaults->object("mac.windowStyle"), json("glassControls"));
    EXPECT_EQ(counts.style, 0);
    preferences.setWindowStyle(WindowStyle::seeThrough);
    EXPECT_EQ(counts.style, 1);
    // The side and setup counts stand where they were, so the style change did not set off the
    // other signals.
    EXPECT_EQ(counts.side, 1);
    EXPECT_EQ(counts.setup, 1);
}

TEST(AppearancePreferences, ObserversReadTheNewValue)
{
    AppearancePreferences preferences(freshDefaults());
    std::optional<WindowStyle> seen;
    std::optional<json> stored;
    // Runs inside setWindowStyle, so it sees the state at the moment of the signal. Both the
    // property and the stored value must be new by then; a signal sent before the write would
    // record the old ones.
    preferences.windowStyleChanged.connect([&] {
        seen = preferences.windowStyle();
        stored = preferences.defaults()->object("mac.windowStyle");
    });
    preferences.setWindowStyle(WindowStyle::solid);
    EXPECT_EQ(seen, WindowStyle::solid);
    EXPECT_EQ(stored, json("solid"));
}

TEST(AppearancePreferences, ANewInstanceReadsWhatTheLastOneWrote)
{
    // The name is kept in a variable because the suite is opened twice and then removed by it.
    auto name = "appearance-" + Uuid::random().string();
    {
        // The inner scope ends the first instance before the second is built, so nothing passes
        // between the two objects except the suite.
        AppearancePreferences preferences(UserDefaults::suite(name));
        preferences.setWindowStyle(WindowStyle::solid);
        preferences.setSidebarSide(SidebarSide::right);
        preferences.setSetupPending(true);
    }
    // A fresh read of the suite's file, as at the next launch.
    auto defaults = UserDefaults::suite(name);
    defaults->reloadForTesting();
    AppearancePreferences preferences(defaults);
    EXPECT_EQ(preferences.windowStyle(), WindowStyle::solid);
    EXPECT_EQ(preferences.sidebarSide(), SidebarSide::right);
    EXPECT_TRUE(preferences.isSetupPending());
    // The suite has a file, so the test removes it. The checks above are EXPECTs, which do not
    // return on failure, so this line is still reached.
    UserDefaults::removePersistentDomain(name);
}
