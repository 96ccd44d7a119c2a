// The first-run setup in the real program under the test display, driven by
// real input (xdotool) and watched through the windows report: a fresh
// profile shows it, Escape skips it for good, closing the window on its
// first screen leaves it for the next launch, the starter spaces picked
// are the ones made, and a strength tried with the slider still held is
// kept by Skip.
#include "AppLaunchFixture.h"

using namespace tavro;
using namespace tavro::testing;

namespace {

class AppLaunchSetupTest : public AppLaunchTest {
protected:
    void SetUp() override
    {
        AppLaunchTest::SetUp();
        if (IsSkipped())
            return;
        if (!realInputAvailable())
            GTEST_SKIP() << "needs an X display and xdotool";
        // A profile that has never been through the setup.
        markFilterListsCurrent(false);
    }

    static bool showsSetupOn(const nlohmann::json& windows, int screen)
    {
        return allOnScreen(windows, 1) && windows[0]["setup"].is_object() && windows[0]["setup"]["screen"] == screen
            && windows[0]["setup"]["primary"].is_array();
    }

    nlohmann::json spaces(const char* key = "spaces") const
    {
        std::ifstream in(report);
        auto parsed = nlohmann::json::parse(in, nullptr, false);
        return parsed.is_discarded() ? nlohmann::json() : parsed[key];
    }

    void endProgram(Child& program)
    {
        if (!program.status)
            kill(program.pid, SIGTERM);
        ASSERT_TRUE(waitForExit(program));
        std::filesystem::remove(report);
    }

    // A part of the setup's card as the report places it; null without one.
    nlohmann::json setupPart(const char* name)
    {
        auto all = windows();
        if (all.size() != 1 || !all[0]["setup"].is_object())
            return nullptr;
        return all[0]["setup"][name];
    }

    // Presses the primary button until the setup shows `screen`.
    void continueTo(GPid program, int screen)
    {
        for (int shown = windows()[0]["setup"]["screen"]; shown < screen; ++shown) {
            // The card grows and the words move between screens: the button is
            // aimed at once it rests.
            auto primary = steady([&] { return setupPart("primary"); });
            ASSERT_FALSE(primary.is_null()) << windows().dump();
            ASSERT_TRUE(clickProgramAt(program, primary)) << windows().dump();
            ASSERT_TRUE(waitForWindows([&](auto& windows) { return showsSetupOn(windows, shown + 1); }))
                << windows().dump();
        }
    }
};

TEST_F(AppLaunchSetupTest, AFreshProfileShowsTheSetupAndEscapeSkipsItForGood)
{
    auto& first = launch();
    ASSERT_TRUE(waitForWindows([](auto& windows) { return showsSetupOn(windows, 0); })) << windows().dump();
    focusProgram(first.pid);
    ASSERT_TRUE(xdotool({ "key", "--clearmodifiers", "Escape" }));
    ASSERT_TRUE(waitForWindows([](auto& windows) { return allOnScreen(windows, 1) && windows[0]["setup"].is_null(); }))
        << windows().dump();
    // Skipping opens the command bar for a first tab.
    EXPECT_TRUE(waitForWindows([](auto& windows) { return windows[0]["commandBar"].is_object(); })) << windows().dump();
    endProgram(first);

    launch();
    ASSERT_TRUE(waitForWindows([](auto& windows) { return allOnScreen(windows, 1); })) << windows().dump();
    ASSERT_TRUE(roundTrip());
    EXPECT_TRUE(windows()[0]["setup"].is_null()) << windows().dump();
}

TEST_F(AppLaunchSetupTest, ClosingTheWindowOnTheWelcomeScreenOffersTheSetupAgain)
{
    auto& first = launch();
    ASSERT_TRUE(waitForWindows([](auto& windows) { return showsSetupOn(windows, 0); })) << windows().dump();
    ASSERT_TRUE(closeWindow(1));
    ASSERT_TRUE(runMainLoopUntil([&] { return first.status.has_value() || windows().empty(); }, 60s));
    endProgram(first);

    launch();
    ASSERT_TRUE(waitForWindows([](auto& windows) { return showsSetupOn(windows, 0); })) << windows().dump();
}

TEST_F(AppLaunchSetupTest, ChoosingTwoStarterSpacesMakesExactlyThose)
{
    auto& program = launch();
    ASSERT_TRUE(waitForWindows([](auto& windows) { return showsSetupOn(windows, 0); })) << windows().dump();
    EXPECT_EQ(spaces(), nlohmann::json::array({ "Personal" }));
    continueTo(program.pid, 3);

    auto chip = [&](const char* name) { return windows()[0]["setup"]["chips"][name]; };
    ASSERT_TRUE(waitForWindows([&](auto&) { return chip("Work").is_array() && chip("Travel").is_array(); }));
    // Pick Work and Travel, then let go of the default Personal.
    for (auto* name : { "Work", "Travel", "Personal" }) {
        auto place = steady([&] { return chip(name); });
        ASSERT_FALSE(place.is_null()) << name << ": " << windows().dump();
        ASSERT_TRUE(clickProgramAt(program.pid, place)) << name;
    }
    ASSERT_TRUE(roundTrip());
    EXPECT_EQ(spaces(), nlohmann::json::array({ "Personal" })) << "picking makes nothing yet";

    continueTo(program.pid, 4);
    ASSERT_TRUE(runMainLoopUntil([&] { return spaces() == nlohmann::json::array({ "Work", "Travel" }); }, 60s))
        << spaces().dump();
    continueTo(program.pid, 5);
    auto finish = steady([&] { return setupPart("primary"); });
    ASSERT_FALSE(finish.is_null()) << windows().dump();
    ASSERT_TRUE(clickProgramAt(program.pid, finish));
    ASSERT_TRUE(waitForWindows([](auto& windows) { return allOnScreen(windows, 1) && windows[0]["setup"].is_null(); }))
        << windows().dump();
    endProgram(program);

    launch();
    ASSERT_TRUE(waitForWindows([](auto& windows) { return allOnScreen(windows, 1); })) << windows().dump();
    ASSERT_TRUE(roundTrip());
    EXPECT_TRUE(windows()[0]["setup"].is_null()) << "a finished setup is not offered again";
    EXPECT_EQ(spaces(), nlohmann::json::array({ "Work", "Travel" }));
}

TEST_F(AppLaunchSetupTest, AStrengthTriedWithTheSliderStillHeldIsKeptBySkip)
{
    auto& program = launch();
    ASSERT_TRUE(waitForWindows([](auto& windows) { return showsSetupOn(windows, 0); })) << windows().dump();
    auto before = spaces("spaceThemes");
    ASSERT_EQ(before.size(), 1u);
    continueTo(program.pid, 1);
    ASSERT_TRUE(waitForWindows([](auto& windows) { return windows[0]["setup"]["strength"].is_array(); }))
        << windows().dump();

    // Press on the slider and drag it towards "Quiet", never letting go.
    ASSERT_FALSE(steady([&] { return setupPart("strength"); }).is_null()) << windows().dump();
    auto setup = windows()[0]["setup"];
    int centreX = setup["strength"][0], y = setup["strength"][1], width = setup["strengthWidth"];
    auto at = [&](double share) { return std::to_string(centreX - width / 2 + int(width * share)); };
    ASSERT_TRUE(xdotool({ "search", "--sync", "--onlyvisible", "--pid", std::to_string(program.pid), "--name", ".",
        "mousemove", "--window", "%1", "--sync", at(0.6), std::to_string(y), "mousedown", "1" }));
    ASSERT_TRUE(xdotool({ "search", "--sync", "--onlyvisible", "--pid", std::to_string(program.pid), "--name", ".",
        "mousemove", "--window", "%1", "--sync", at(0.3), std::to_string(y) }));
    ASSERT_TRUE(waitForWindows([](auto& windows) {
        auto& tried = windows[0]["setup"]["tried"];
        return tried.is_string() && SpaceTheme::fromText(tried.template get<std::string>()).strength < 60;
    })) << windows().dump();
    std::string tried = windows()[0]["setup"]["tried"];
    EXPECT_EQ(spaces("spaceThemes"), before) << "a tried strength is not saved while the slider is held";

    // Skip, with the button still down.
    ASSERT_TRUE(xdotool({ "key", "Escape" }));
    ASSERT_TRUE(waitForWindows([](auto& windows) { return allOnScreen(windows, 1) && windows[0]["setup"].is_null(); }))
        << windows().dump();
    EXPECT_EQ(spaces("spaceThemes"), nlohmann::json::array({ tried }));
    ASSERT_TRUE(xdotool({ "mouseup", "1" }));
    ASSERT_TRUE(roundTrip());
    EXPECT_EQ(spaces("spaceThemes"), nlohmann::json::array({ tried })) << "letting go afterwards changes nothing";
    endProgram(program);

    launch();
    ASSERT_TRUE(waitForWindows([](auto& windows) { return allOnScreen(windows, 1); })) << windows().dump();
    ASSERT_TRUE(roundTrip());
    EXPECT_TRUE(windows()[0]["setup"].is_null()) << "a skipped setup is not offered again";
    EXPECT_EQ(spaces("spaceThemes"), nlohmann::json::array({ tried })) << "the kept theme was saved";
}

} // namespace
