// What a new person meets in the real program under the test display, driven
// by real input: after the first-run setup the keys go to the command bar it
// leaves open; an address handed over on a fresh profile shows its page
// under the setup, which then is over for good once the person ends it; and
// a page that failed to load says why in the program's own words and Back
// returns to the page before it.
#include "AppLaunchFixture.h"

using namespace tavro;
using namespace tavro::testing;

namespace {

// Each test prepares the profile, launches the program on it and then alternates between sending
// input with xdotool and waiting for the windows report to show the result. The profile must be
// prepared before the launch that is meant to find it. Since a launch on the same bus can hand its
// address to a program already running, endProgram comes before a launch that is to stand on its
// own.
class AppLaunchDeadEndTest : public AppLaunchTest {
protected:
    void SetUp() override
    {
        // Set before the base SetUp, which reads it to decide whether to skip.
        needsRealInput = true;
        AppLaunchTest::SetUp();
    }

    static bool showsSetup(const nlohmann::json& windows)
    {
        // allOnScreen also requires exactly one window, so the index after it is reached only when
        // there is an element 0.
        return allOnScreen(windows, 1) && windows[0]["setup"].is_object() && windows[0]["setup"]["primary"].is_array();
    }

    static bool setupGone(const nlohmann::json& windows)
    {
        return allOnScreen(windows, 1) && windows[0]["setup"].is_null();
    }

    void endProgram(Child& program)
    {
        // A status means the child has already been reaped, and its pid may by then belong to
        // another process.
        if (!program.status)
            kill(program.pid, SIGTERM);
        ASSERT_TRUE(waitForExit(program));
        // The report outlives the process that wrote it. Left in place, it could satisfy the next
        // launch's waits with the old program's windows.
        std::filesystem::remove(report);
    }

    // Launches the program again on the same profile and tells whether its
    // window shows the setup.
    bool nextLaunchShowsSetup()
    {
        auto& program = launch();
        EXPECT_TRUE(waitForWindows([](auto& windows) { return allOnScreen(windows, 1); })) << windows().dump();
        EXPECT_TRUE(roundTrip());
        // windows() returns a fresh, mutable value, so indexing an empty report fills in nulls and
        // gives false here; the expectation above has then already failed.
        bool shows = windows()[0]["setup"].is_object();
        endProgram(program);
        return shows;
    }

    // A profile that has never been used: no store, and the setup not done.
    void freshProfile()
    {
        std::filesystem::remove_all(profile.path() / "data" / "tavro");
        // The settings lie under config, which the removal above does not reach. This call
        // rewrites their file whole, without the entry that marks the setup as done.
        markFilterListsCurrent(false);
    }

    std::string commandBarText()
    {
        // One copy serves both the check and the read, as the report may be replaced between two
        // calls.
        auto all = windows();
        if (all.size() != 1 || !all[0]["commandBar"].is_object())
            return "(no command bar)";
        return all[0]["commandBar"]["text"];
    }
};

TEST_F(AppLaunchDeadEndTest, AfterTheSetupTypedLettersReachTheCommandBarItLeavesOpen)
{
    enum class End { escape, skipButton };
    for (auto end : { End::escape, End::skipButton }) {
        SCOPED_TRACE(end == End::escape ? "Escape" : "Skip Setup");
        // The pass before ended the setup on this same profile, so without a reset the second pass
        // would not meet it.
        freshProfile();
        auto& program = launch();
        ASSERT_TRUE(waitForWindows(showsSetup)) << windows().dump();
        focusProgram(program.pid);
        if (end == End::escape) {
            ASSERT_TRUE(xdotool({ "key", "--clearmodifiers", "Escape" }));
        } else {
            // The button's place is used only once it has stayed the same for over 350 ms. If it
            // never settles, steady gives null and clickProgramAt returns false.
            auto skip = steady([&] {
                auto all = windows();
                return all.size() == 1 && all[0]["setup"].is_object() ? all[0]["setup"]["skip"] : nlohmann::json();
            });
            ASSERT_TRUE(clickProgramAt(program.pid, skip)) << windows().dump();
        }
        // Both must hold in the same report: letters typed before the bar is open could go
        // elsewhere.
        ASSERT_TRUE(waitForWindows([](auto& windows) {
            return setupGone(windows) && windows[0]["commandBar"].is_object();
        })) << windows().dump();
        // Nothing is clicked or focused first, because where the keyboard went by itself is what
        // is being tested.
        ASSERT_TRUE(xdotool({ "type", "--delay", "60", "wiki" }));
        EXPECT_TRUE(runMainLoopUntil([&] { return commandBarText() == "wiki"; }, 60s)) << windows().dump();
        auto all = windows();
        ASSERT_EQ(all.size(), 1u);
        EXPECT_TRUE(noPopoverShows(all[0])) << "no menu took the keys: " << all.dump();
        endProgram(program);
    }
}

TEST_F(AppLaunchDeadEndTest, AnAddressHandedOverOnAFreshProfileShowsItsPageUnderTheSetup)
{
    TestServer site;
    ASSERT_TRUE(site.isListening());
    site.route("/page", TestServer::Response { .body = "<title>Handed over</title>Here" });
    auto address = site.url("/page");

    enum class Path { onTheCommandLine, fromASecondLaunch };
    for (auto path : { Path::onTheCommandLine, Path::fromASecondLaunch }) {
        SCOPED_TRACE(path == Path::onTheCommandLine ? "on the command line" : "from a second launch");
        freshProfile();
        // A pointer, since each branch picks its own child. It stays valid when the second launch
        // grows `children`, which holds the children by unique_ptr.
        Child* program = nullptr;
        if (path == Path::onTheCommandLine) {
            program = &launch({ address });
        } else {
            program = &launch();
            ASSERT_TRUE(waitForWindows(showsSetup)) << windows().dump();
            auto& second = launch({ address });
            // The second process has to end by itself; `program` still names the first, whose
            // window must show the address.
            ASSERT_TRUE(waitForExit(second));
        }
        // The page opens at once, and the setup stays over it.
        ASSERT_TRUE(waitForWindows([&](auto& windows) { return showsSetup(windows) && windows[0]["url"] == address; }))
            << windows().dump();
        // Once the program has answered, the setup is checked again, so one that closes just after
        // the page opens is caught too.
        ASSERT_TRUE(roundTrip());
        EXPECT_TRUE(showsSetup(windows())) << windows().dump();
        EXPECT_EQ(windows()[0]["setup"]["screen"], 0);

        focusProgram(program->pid);
        ASSERT_TRUE(xdotool({ "key", "--clearmodifiers", "Escape" }));
        ASSERT_TRUE(waitForWindows(setupGone)) << windows().dump();
        ASSERT_TRUE(roundTrip());
        EXPECT_EQ(windows()[0]["url"], address) << "the page handed over stays in front";
        EXPECT_TRUE(windows()[0]["commandBar"].is_null()) << "a window with a page opens no bar for a first tab";
        EXPECT_TRUE(waitForWindows([](auto& windows) { return windows[0]["pageFocused"] == true; }))
            << "the page has the keys: " << windows().dump();
        endProgram(*program);
        // Runs on the profile as the ended program left it, so the answer comes from what that run
        // stored.
        EXPECT_FALSE(nextLaunchShowsSetup()) << "a setup the person ended is not offered again";
    }
}

TEST_F(AppLaunchDeadEndTest, BackAfterARefusedConnectionReturnsToThePageBefore)
{
    TestServer site;
    ASSERT_TRUE(site.isListening());
    site.route("/before", TestServer::Response { .body = "<title>Before</title>The page before" });
    auto before = site.url("/before");
    auto refused = "http://127.0.0.1:" + std::to_string(closedPort()) + "/refused";

    auto& program = launch({ before });
    ASSERT_TRUE(waitForWindows([&](auto& windows) {
        return allOnScreen(windows, 1) && windows[0]["url"] == before && windows[0]["title"] == "Before";
    })) << windows().dump();
    focusProgram(program.pid);

    struct Row {
        const char* name;
        std::vector<std::string> keys; // none: the Back button
    };
    const Row rows[] = {
        { "Alt+Left", { "alt+Left" } },
        { "Ctrl+[", { "ctrl+bracketleft" } },
        { "the Back button", {} },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The failing address, typed into the bar that Ctrl+L opens on this tab.
        ASSERT_TRUE(xdotool({ "key", "--clearmodifiers", "ctrl+l" }));
        ASSERT_TRUE(waitForWindows([](auto& windows) { return windows[0]["commandBar"].is_object(); }))
            << windows().dump();
        // Selects whatever the bar already holds, so that the typed address replaces it; the wait
        // below accepts only an exact match.
        ASSERT_TRUE(xdotool({ "key", "ctrl+a" }));
        ASSERT_TRUE(xdotool({ "type", "--delay", "20", refused }));
        // Return is held back until the whole address has arrived, or a part of it could be loaded
        // instead.
        ASSERT_TRUE(runMainLoopUntil([&] { return commandBarText() == refused; }, 60s)) << commandBarText();
        ASSERT_TRUE(xdotool({ "key", "Return" }));
        ASSERT_TRUE(waitForWindows([](auto& windows) { return windows[0]["failure"] == true; })) << windows().dump();
        EXPECT_EQ(windows()[0]["failureMessage"], "Could not connect to the server.") << windows().dump();
        EXPECT_EQ(windows()[0]["canGoBack"], true) << windows().dump();

        if (row.keys.empty()) {
            auto back = steady([&] { return windows()[0]["backButton"]; });
            ASSERT_TRUE(clickProgramAt(program.pid, back)) << windows().dump();
        } else {
            std::vector<std::string> arguments { "key", "--clearmodifiers" };
            // For the first row this gives `xdotool key --clearmodifiers alt+Left`.
            arguments.insert(arguments.end(), row.keys.begin(), row.keys.end());
            ASSERT_TRUE(xdotool(arguments));
        }
        // All rows share one program, so this end state is also where the next row starts.
        EXPECT_TRUE(waitForWindows([&](auto& windows) {
            return windows[0]["failure"] == false && windows[0]["url"] == before;
        })) << windows().dump();
    }
}

} // namespace
