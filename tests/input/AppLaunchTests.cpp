// The real program under the test display: one instance per private D-Bus
// session and profile, launches that hand their addresses to it, and the
// windows that come back after it is terminated. Each launch is watched
// through the windows report the program writes (WindowsReport.h).
#include "AppLaunchFixture.h"

using namespace tavro;
using namespace tavro::testing;

TEST_F(AppLaunchTest, APlainLaunchShowsOneWindow)
{
    launch();
    ASSERT_TRUE(waitForWindows([](auto& windows) { return allOnScreen(windows, 1); })) << windows().dump();
}

TEST_F(AppLaunchTest, ASecondLaunchOpensItsAddressInTheRunningProgramWithoutTheCredentials)
{
    auto& first = launch();
    ASSERT_TRUE(waitForWindows([](auto& windows) { return allOnScreen(windows, 1); }));
    auto address = "https://127.0.0.1:" + std::to_string(closedPort()) + "/page";
    auto& second = launch({ "https://user:pw@" + address.substr(std::string("https://").size()) });
    ASSERT_TRUE(waitForExit(second)) << "a second launch builds nothing and ends";
    EXPECT_TRUE(g_spawn_check_wait_status(*second.status, nullptr));
    ASSERT_TRUE(waitForWindows([&](auto& windows) { return windows.size() == 1 && windows[0]["url"] == address; }))
        << windows().dump();
    EXPECT_FALSE(first.status) << "the first program keeps running";
}

TEST_F(AppLaunchTest, AMailAddressAloneChangesNothing)
{
    // What a launch could change: the windows, their spaces, tabs and pages.
    // (Where things lie on screen settles on its own after the first report.)
    auto contents = [this] {
        auto all = windows();
        nlohmann::json kept = nlohmann::json::array();
        for (auto& window : all)
            kept.push_back({ { "url", window["url"] }, { "entry", window["entry"] }, { "rows", window["rows"] },
                { "tiles", window["tiles"] }, { "space", window["space"] }, { "spaces", window["spaces"] },
                { "popup", window["popup"] }, { "commandBar", window["commandBar"] } });
        return kept;
    };
    launch();
    ASSERT_TRUE(waitForWindows([](auto& windows) { return allOnScreen(windows, 1); }));
    auto before = contents();
    auto& second = launch({ "mailto:x" });
    ASSERT_TRUE(waitForExit(second));
    // The report is rewritten as a window or a tab changes; the program has
    // handled the launch before it answers.
    ASSERT_TRUE(roundTrip());
    EXPECT_EQ(contents(), before);
}

TEST_F(AppLaunchTest, TypedTextOnTheCommandLineOpensAsFromTheCommandBar)
{
    auto port = std::to_string(closedPort());
    auto& first = launch({ "127.0.0.1:" + port + "/first" });
    ASSERT_TRUE(waitForWindows([&](auto& windows) {
        return allOnScreen(windows, 1) && windows[0]["url"] == "http://127.0.0.1:" + port + "/first";
    })) << windows().dump();

    auto& second = launch({ "127.0.0.1:" + port + "/second" });
    ASSERT_TRUE(waitForExit(second));
    ASSERT_TRUE(waitForWindows([&](auto& windows) {
        return windows.size() == 1 && windows[0]["url"] == "http://127.0.0.1:" + port + "/second";
    })) << windows().dump();
    EXPECT_FALSE(first.status);
}

TEST_F(AppLaunchTest, AFirstLaunchWithWhatCannotBeOpenedStillShowsAWindow)
{
    // A file in the launch's folder whose name, read as typed text, would
    // be an address on this machine.
    auto file = "127.0.0.1:" + std::to_string(closedPort());
    std::ofstream(profile.path() / file) << "a file";
    folder = profile.path();
    for (auto& argument : { std::string("mailto:x"), file }) {
        SCOPED_TRACE(argument);
        std::filesystem::remove(report);
        auto& program = launch({ argument });
        ASSERT_TRUE(waitForWindows([](auto& windows) { return allOnScreen(windows, 1); })) << windows().dump();
        EXPECT_TRUE(windows()[0]["url"].is_null()) << windows().dump();
        kill(program.pid, SIGTERM);
        ASSERT_TRUE(waitForExit(program));
        // The next launch is a first one again: no window to restore.
        std::filesystem::remove(profile.path() / "config" / "tavro" / "com.tavro.browser.windows.json");
    }
}

TEST_F(AppLaunchTest, AfterALoginLaunchWhatCannotBeOpenedStillBringsAWindow)
{
    // Handed over by a later launch, and by the desktop's own open request.
    for (bool byTheDesktop : { false, true }) {
        SCOPED_TRACE(byTheDesktop ? "the desktop's open request" : "a later launch");
        std::filesystem::remove(report);
        auto& program = launch({ "--launched-at-login" });
        ASSERT_TRUE(waitForStart());
        if (byTheDesktop) {
            ASSERT_TRUE(callProgram("/com/tavro/browser", "org.freedesktop.Application", "Open",
                g_variant_new_parsed("(['mailto:x'], @a{sv} {})")));
        } else {
            auto& second = launch({ "mailto:x" });
            ASSERT_TRUE(waitForExit(second));
        }
        ASSERT_TRUE(waitForWindows([](auto& windows) { return allOnScreen(windows, 1); })) << windows().dump();
        // Once a window was open, the launch from login holds nothing up.
        ASSERT_TRUE(closeWindow(1));
        ASSERT_TRUE(waitForExit(program));
    }
}

TEST_F(AppLaunchTest, ClosingTheLastWindowQuitsAndTheWindowComesBackAtTheNextLaunch)
{
    auto kept = "http://127.0.0.1:" + std::to_string(closedPort()) + "/kept";
    auto& program = launch({ kept });
    ASSERT_TRUE(waitForWindows([&](auto& windows) { return allOnScreen(windows, 1) && windows[0]["url"] == kept; }))
        << windows().dump();
    auto entry = windows()[0]["entry"];

    // A second window, closed first: the program keeps running with the other.
    ASSERT_TRUE(callProgram("/com/tavro/browser", "org.gtk.Actions", "Activate",
        g_variant_new_parsed("('new-window', @av [], @a{sv} {})")));
    ASSERT_TRUE(waitForWindows([](auto& windows) { return allOnScreen(windows, 2); })) << windows().dump();
    ASSERT_TRUE(closeWindow(2));
    ASSERT_TRUE(waitForWindows([](auto& windows) { return windows.size() == 1; })) << windows().dump();
    EXPECT_FALSE(program.status);

    ASSERT_TRUE(closeWindow(1));
    ASSERT_TRUE(waitForExit(program)) << "no window is left, and nothing else of the program is on screen";
    EXPECT_TRUE(g_spawn_check_wait_status(*program.status, nullptr)) << "an orderly end";

    // The last window comes back as after Quit; the one closed before it does not.
    std::filesystem::remove(report);
    launch();
    ASSERT_TRUE(waitForWindows([](auto& windows) { return allOnScreen(windows, 1); })) << windows().dump();
    EXPECT_EQ(windows()[0]["entry"], entry);
    EXPECT_EQ(windows()[0]["url"], kept);
}

TEST_F(AppLaunchTest, ALaunchFromLoginOpensNoWindow)
{
    auto& program = launch({ "--launched-at-login" });
    ASSERT_TRUE(waitForStart());
    ASSERT_TRUE(roundTrip());
    EXPECT_TRUE(windows().empty());
    EXPECT_FALSE(program.status) << "it keeps running without a window";
}

TEST_F(AppLaunchTest, TerminatedWithTwoWindowsItBringsBothBackWithTheirSelections)
{
    // Two spaces with a tab each, and two windows on record showing them.
    Uuid work, home, workEntry, homeEntry;
    seedStore([&](BrowserStore& store) {
        work = store.spaces()[0]->id();
        home = store.createSpace("Home", SpaceTheme::fromText("sky@80"), "house")->id();
        auto port = std::to_string(closedPort());
        workEntry = store.openNewTab(*Url::parse("http://127.0.0.1:" + port + "/work"), work)->id();
        homeEntry = store.openNewTab(*Url::parse("http://127.0.0.1:" + port + "/home"), home)->id();
    });
    inProfile([&] {
        auto suite = UserDefaults::suite(WindowRecords::suiteName);
        ASSERT_TRUE(suite);
        WindowRecords(suite).write({ { work, workEntry, WindowRecords::Size { 900, 600 }, false },
            { home, homeEntry, WindowRecords::Size { 800, 500 }, false } });
    });

    auto& first = launch();
    ASSERT_TRUE(waitForWindows([](auto& windows) { return allOnScreen(windows, 2); })) << windows().dump();
    auto restored = windows();
    EXPECT_EQ(restored[0]["space"], work.string());
    EXPECT_EQ(restored[0]["entry"], workEntry.string());
    EXPECT_EQ(restored[1]["space"], home.string());
    EXPECT_EQ(restored[1]["entry"], homeEntry.string());

    // A link from outside changes the selection of one window, then the
    // program is told to end.
    auto opened = "http://127.0.0.1:" + std::to_string(closedPort()) + "/opened";
    auto& second = launch({ opened });
    ASSERT_TRUE(waitForExit(second));
    ASSERT_TRUE(waitForWindows([&](auto& windows) {
        return windows.size() == 2 && (windows[0]["url"] == opened || windows[1]["url"] == opened);
    }));
    auto before = windows();
    kill(first.pid, SIGTERM);
    ASSERT_TRUE(waitForExit(first));
    EXPECT_TRUE(g_spawn_check_wait_status(*first.status, nullptr)) << "an orderly end";

    std::filesystem::remove(report);
    launch();
    ASSERT_TRUE(waitForWindows([](auto& windows) { return allOnScreen(windows, 2); })) << windows().dump();
    auto after = windows();
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(after[i]["space"], before[i]["space"]);
        EXPECT_EQ(after[i]["entry"], before[i]["entry"]);
        EXPECT_EQ(after[i]["url"], before[i]["url"]);
    }
}

TEST_F(AppLaunchTest, AnAddressGivenAtLaunchShowsInPlaceOfTheRestoredEntryWhichLoadsOnlyWhenChosen)
{
    TestServer server;
    server.route("/restored", TestServer::Response { .body = "<!doctype html><title>Restored</title><p>Restored" });
    server.route("/asked", TestServer::Response { .body = "<!doctype html><title>Asked</title><p>Asked" });
    Uuid space, restoredEntry;
    seedStore([&](BrowserStore& store) {
        space = store.spaces()[0]->id();
        restoredEntry = store.openNewTab(*Url::parse(server.url("/restored")), space)->id();
    });
    seedWindowRecord(space, restoredEntry);

    auto asked = server.url("/asked");
    auto& program = launch({ asked });
    ASSERT_TRUE(waitForWindows([&](auto& windows) {
        return allOnScreen(windows, 1) && windows[0]["url"] == asked && windows[0]["rows"].size() == 2;
    })) << windows().dump();
    ASSERT_TRUE(runMainLoopUntil([&] { return !server.requestsTo("/asked").empty(); }));
    // Once the window has settled around the page asked for, the entry it
    // restored has still not been loaded.
    ASSERT_FALSE(steady([&] { return windows(); }).is_null());
    EXPECT_TRUE(server.requestsTo("/restored").empty());
    EXPECT_EQ(server.requestsTo("/asked").size(), 1u);

    if (!realInputAvailable())
        return;
    nlohmann::json restoredRow, shown = windows();
    for (auto& place : shown[0]["rowPlaces"]) {
        if (place["title"] != "Asked")
            restoredRow = place;
    }
    ASSERT_FALSE(restoredRow.is_null()) << shown.dump();
    ASSERT_TRUE(clickProgramAt(program.pid, nlohmann::json::array({ restoredRow["x"], restoredRow["y"] })));
    EXPECT_TRUE(waitForWindows([&](auto& windows) {
        return windows.size() == 1 && windows[0]["entry"] == restoredEntry.string();
    })) << windows().dump();
    EXPECT_TRUE(runMainLoopUntil([&] { return !server.requestsTo("/restored").empty(); }))
        << "the restored entry loads when the person chooses it";
}

TEST_F(AppLaunchTest, TheTestHostKeepsEverythingInMemoryAndRunsBesideTheProgram)
{
    auto& program = launch();
    ASSERT_TRUE(waitForWindows([](auto& windows) { return allOnScreen(windows, 1); }));
    kill(program.pid, SIGTERM);
    ASSERT_TRUE(waitForExit(program));
    // An ordinary run keeps its store and settings in the profile...
    ASSERT_TRUE(std::filesystem::exists(profile.path() / "data" / "tavro" / "default.store"));
    ASSERT_TRUE(std::filesystem::exists(profile.path() / "config" / "tavro" / "com.tavro.browser.windows.json"));
    std::filesystem::remove_all(profile.path() / "data");
    std::filesystem::remove_all(profile.path() / "config");
    std::filesystem::remove(report);

    // ...the test host none.
    asTestHost = true;
    auto& first = launch();
    EXPECT_TRUE(runMainLoopUntil([&] { return windows().size() == 1; }, 60s));
    // Not unique: the second test host does not hand over to the first but
    // shows a window of its own, in a report of its own.
    auto firstReport = report;
    report = profile.path() / "second-report.json";
    auto& second = launch();
    EXPECT_TRUE(runMainLoopUntil([&] { return windows().size() == 1; }, 60s));
    EXPECT_FALSE(second.status) << "it runs on its own";
    report = firstReport;
    kill(first.pid, SIGTERM);
    kill(second.pid, SIGTERM);
    ASSERT_TRUE(waitForExit(first));
    ASSERT_TRUE(waitForExit(second));
    EXPECT_FALSE(std::filesystem::exists(profile.path() / "data" / "tavro" / "default.store"));
    EXPECT_FALSE(std::filesystem::exists(profile.path() / "config" / "tavro" / "com.tavro.browser.json"));
    EXPECT_FALSE(std::filesystem::exists(profile.path() / "config" / "tavro" / "com.tavro.browser.windows.json"));
}

TEST_F(AppLaunchTest, CtrlTThenTypingCompletesAVisitedSiteAndReturnOpensItInANewTabRow)
{
    if (!realInputAvailable())
        GTEST_SKIP() << "needs an X display and xdotool";
    // A window showing a tab, so that the command bar is closed at first.
    Uuid space, shown;
    seedStore([&](BrowserStore& store) {
        store.modelContext()->insert(std::make_shared<HistoryEntry>(*Url::parse("http://example.test/"),
            "Example", std::chrono::system_clock::now() - std::chrono::hours(1)));
        space = store.spaces()[0]->id();
        shown = store.openNewTab(*Url::parse("http://127.0.0.1:" + std::to_string(closedPort()) + "/shown"), space)->id();
    });
    seedWindowRecord(space, shown);

    auto& program = launch();
    ASSERT_TRUE(waitForWindows([](auto& windows) { return allOnScreen(windows, 1); })) << windows().dump();
    ASSERT_TRUE(waitForWindows([](auto& windows) { return windows[0]["rows"].size() == 1; })) << windows().dump();
    ASSERT_TRUE(windows()[0]["commandBar"].is_null());
    focusProgram(program.pid);

    ASSERT_TRUE(xdotool({ "key", "--clearmodifiers", "ctrl+t" }));
    ASSERT_TRUE(waitForWindows([](auto& windows) { return windows.size() == 1 && !windows[0]["commandBar"].is_null(); }))
        << windows().dump();

    // What the person typed, then the completion's rest, selected.
    ASSERT_TRUE(xdotool({ "type", "--delay", "120", "exa" }));
    ASSERT_TRUE(waitForWindows([](auto& windows) {
        if (windows.size() != 1)
            return false;
        auto& bar = windows[0]["commandBar"];
        return !bar.is_null() && bar["text"] == "example.test" && bar["selectionStart"] == 3
            && bar["selectionEnd"] == 12;
    })) << windows().dump();

    ASSERT_TRUE(xdotool({ "key", "Return" }));
    ASSERT_TRUE(waitForWindows([](auto& windows) {
        if (windows.size() != 1)
            return false;
        auto& window = windows[0];
        return window["commandBar"].is_null() && window["rows"].size() == 2 && window["url"].is_string()
            && window["url"].template get<std::string>().find("example.test") != std::string::npos;
    })) << windows().dump();
    EXPECT_TRUE(runMainLoopUntil([&] {
        auto requests = proxy.requests();
        return std::any_of(requests.begin(), requests.end(),
            [](const std::string& request) { return request.find("example.test") != std::string::npos; });
    })) << "the page's host went to the test proxy, not to a resolver";
}

TEST_F(AppLaunchTest, AMailLinkThePersonClicksReachesTheDesktopsMailApp)
{
    if (!realInputAvailable())
        GTEST_SKIP() << "needs an X display and xdotool";
    // The desktop's mail app for this profile: it writes down the address it
    // was handed (whole, through a rename).
    auto received = profile.path() / "mail-app-received";
    auto app = profile.path() / "mail-app";
    std::ofstream(app) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << received.string() << ".part' && mv '"
                       << received.string() << ".part' '" << received.string() << "'\n";
    std::filesystem::permissions(app, std::filesystem::perms::owner_all);
    auto applications = profile.path() / "data" / "applications";
    std::filesystem::create_directories(applications);
    std::ofstream(applications / "tavro-test-mail.desktop")
        << "[Desktop Entry]\nType=Application\nName=Test Mail\nExec=" << app.string()
        << " %u\nMimeType=x-scheme-handler/mailto;\nNoDisplay=true\n";
    const char* defaults = "[Default Applications]\nx-scheme-handler/mailto=tavro-test-mail.desktop\n";
    std::ofstream(profile.path() / "config" / "mimeapps.list") << defaults;
    std::ofstream(applications / "mimeapps.list") << defaults;

    // A page that is one big mail link, and tells when it has loaded.
    TestServer server;
    const std::string mail = "mailto:ada@example.test?subject=Hello";
    server.route("/mail", TestServer::Response { .body = "<!DOCTYPE html><html><body style='margin:0'>"
        "<a href='" + mail + "' style='position:fixed;inset:0;display:block'>Write to Ada</a>"
        "<script>addEventListener('load', function () { fetch('/ready'); });</script></body></html>" });
    server.route("/ready", TestServer::Response { .body = "" });
    Uuid space, shown;
    seedStore([&](BrowserStore& store) {
        space = store.spaces()[0]->id();
        shown = store.openNewTab(*Url::parse(server.url("/mail")), space)->id();
    });
    seedWindowRecord(space, shown);

    auto& program = launch();
    ASSERT_TRUE(waitForWindows([](auto& windows) { return allOnScreen(windows, 1); })) << windows().dump();
    ASSERT_TRUE(runMainLoopUntil([&] { return !server.requestsTo("/ready").empty(); }, 60s));
    auto pid = std::to_string(program.pid);
    ASSERT_TRUE(xdotool({ "search", "--sync", "--onlyvisible", "--pid", pid, ".", "windowfocus", "--sync", "%1" }));
    // The right part of the window is the page, wherever the sidebar is.
    ASSERT_TRUE(xdotool({ "search", "--onlyvisible", "--pid", pid, ".", "mousemove", "--window", "%1", "--sync", "700",
        "300", "click", "1" }));

    ASSERT_TRUE(runMainLoopUntil([&] { return std::filesystem::exists(received); }, 60s))
        << "the desktop's mail app was not started";
    std::ifstream in(received);
    std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(got, mail);
    EXPECT_FALSE(program.status) << "the program keeps running";
}

TEST_F(AppLaunchTest, TheSiteButtonAndABlockedNoteOpenTheSiteMenuAndEscapeClosesIt)
{
    if (!realInputAvailable())
        GTEST_SKIP() << "needs an X display and xdotool";
    // A page that tries a pop-up by itself, which is blocked and noted.
    TestServer server;
    server.route("/", TestServer::Response { 200, "text/html; charset=utf-8",
                          "<title>Opener</title><p>A page</p><script>window.open('/popup')</script>" });
    server.route("/popup", TestServer::Response { 200, "text/html; charset=utf-8", "<title>Popup</title>" });
    auto address = server.url("/");
    auto& program = launch({ address });
    ASSERT_TRUE(waitForWindows([](auto& windows) {
        return windows.size() == 1 && windows[0]["blocked"] == 1 && windows[0]["siteButton"].is_array()
            && windows[0]["blockedNote"].is_array();
    })) << windows().dump();
    EXPECT_TRUE(server.requestsTo("/popup").empty()) << "the pop-up was blocked";

    ASSERT_TRUE(clickProgramAt(program.pid, windows()[0]["siteButton"]));
    ASSERT_TRUE(waitForWindows([&](auto& windows) {
        return windows.size() == 1 && windows[0]["siteMenu"] == address && windows[0]["siteMenuShown"] == true;
    })) << windows().dump();

    ASSERT_TRUE(xdotool({ "key", "Escape" }));
    ASSERT_TRUE(waitForWindows([](auto& windows) {
        return windows.size() == 1 && windows[0]["siteMenu"].is_null() && windows[0]["siteMenuShown"] == false
            && windows[0]["peekHeld"] == false && noPopoverShows(windows[0]);
    })) << windows().dump();

    ASSERT_TRUE(clickProgramAt(program.pid, windows()[0]["blockedNote"]));
    ASSERT_TRUE(waitForWindows([&](auto& windows) {
        return windows.size() == 1 && windows[0]["siteMenu"] == address && windows[0]["siteMenuShown"] == true;
    })) << windows().dump();
    ASSERT_TRUE(xdotool({ "key", "Escape" }));
    ASSERT_TRUE(waitForWindows([](auto& windows) {
        return windows.size() == 1 && windows[0]["siteMenu"].is_null() && windows[0]["peekHeld"] == false;
    })) << windows().dump();
}

TEST_F(AppLaunchTest, PinnedTabsShowAsTilesFourToARowAndAClickOnATileSelectsIt)
{
    if (!realInputAvailable())
        GTEST_SKIP() << "needs an X display and xdotool";
    Uuid space, shown;
    const char* pinnedAddresses[] = { "http://www.Mail.test/inbox", "http://news.test/", "http://maps.test/",
        "http://notes.test/", "http://music.test/" };
    seedStore([&](BrowserStore& store) {
        space = store.spaces()[0]->id();
        shown = store.openNewTab(*Url::parse("http://127.0.0.1:" + std::to_string(closedPort()) + "/shown"), space)->id();
        int index = 0;
        for (auto* address : pinnedAddresses)
            store.moveEntry(store.openNewTab(*Url::parse(address), space), SidebarDestination::pinned(index++));
    });
    seedWindowRecord(space, shown);

    auto& program = launch();
    ASSERT_TRUE(waitForWindows([](auto& windows) {
        return allOnScreen(windows, 1) && windows[0]["tiles"].size() == 5 && windows[0]["rows"].size() == 1;
    })) << windows().dump();
    // The shown tab's load has failed by the time the window has laid itself
    // out around it.
    ASSERT_TRUE(waitForWindows([](auto& windows) { return windows.size() == 1 && windows[0]["failure"] == true; }))
        << windows().dump();
    auto tiles = windows()[0]["tiles"];
    EXPECT_EQ(tiles[0]["label"], "mail.test");
    EXPECT_EQ(tiles[4]["label"], "music.test");
    // Two rows: the first four side by side from the left, the fifth under
    // the first.
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(tiles[i]["y"], tiles[0]["y"]) << tiles.dump();
        EXPECT_GT(tiles[i]["x"], tiles[i - 1]["x"]) << tiles.dump();
    }
    EXPECT_GT(tiles[4]["y"], tiles[0]["y"]) << tiles.dump();
    EXPECT_EQ(tiles[4]["x"], tiles[0]["x"]) << tiles.dump();
    for (auto& tile : tiles)
        EXPECT_EQ(tile["selected"], false);

    auto tile = tiles[4];
    ASSERT_TRUE(clickProgramAt(program.pid, nlohmann::json::array({ tile["x"], tile["y"] })));
    EXPECT_TRUE(waitForWindows([](auto& windows) {
        return windows.size() == 1 && windows[0]["tiles"].size() == 5 && windows[0]["tiles"][4]["selected"] == true;
    })) << windows().dump() << " after a click at " << tile.dump();
}

TEST_F(AppLaunchTest, BlockingSwitchedOffForASiteReloadsItUnblockedAndStaysOffAfterARestart)
{
    if (!realInputAvailable())
        GTEST_SKIP() << "needs an X display and xdotool";
    // An advertiser's image on a page of this machine: blocked, it is never
    // asked for; unblocked, the request reaches the test proxy. The page's
    // load event waits for its image either way, and tells the server.
    TestServer server;
    server.route("/", TestServer::Response { 200, "text/html; charset=utf-8",
                          "<title>Ads</title><p>A page</p><img src='http://ads.doubleclick.net/banner.png'>"
                          "<script>addEventListener('load', function () { fetch('/loaded'); });</script>" });
    server.route("/loaded", TestServer::Response { .body = "" });
    auto address = server.url("/");
    auto adRequests = [&] {
        auto requests = proxy.requests();
        return std::count_if(requests.begin(), requests.end(),
            [](const std::string& request) { return request.find("doubleclick.net") != std::string::npos; });
    };
    auto loads = [&] { return server.requestsTo("/loaded").size(); };
    auto& program = launch({ address });
    ASSERT_TRUE(waitForWindows([](auto& windows) {
        return windows.size() == 1 && !windows[0]["paintedAt"].is_null() && windows[0]["siteButton"].is_array();
    })) << windows().dump();
    ASSERT_TRUE(runMainLoopUntil([&] { return loads() == 1; }, 60s));
    EXPECT_EQ(adRequests(), 0) << "blocked at first";

    ASSERT_TRUE(clickProgramAt(program.pid, windows()[0]["siteButton"]));
    ASSERT_TRUE(waitForWindows([](auto& windows) {
        return windows.size() == 1 && windows[0]["siteMenuShown"] == true && windows[0]["blockingSwitch"].is_array();
    })) << windows().dump();
    ASSERT_TRUE(clickProgramAt(program.pid, windows()[0]["blockingSwitch"]));
    ASSERT_TRUE(runMainLoopUntil([&] { return loads() == 2 && adRequests() >= 1; }, 60s))
        << "the page loads again, unblocked: " << windows().dump();
    EXPECT_EQ(windows()[0]["siteMenu"], address) << "the menu stays open on the site";

    kill(program.pid, SIGTERM);
    ASSERT_TRUE(waitForExit(program));
    auto before = adRequests();
    auto& again = launch({ address });
    ASSERT_TRUE(runMainLoopUntil([&] { return loads() >= 3; }, 60s));
    EXPECT_GT(adRequests(), before) << "the site stays unblocked after a restart";
    kill(again.pid, SIGTERM);
    ASSERT_TRUE(waitForExit(again));
}

TEST_F(AppLaunchTest, DownloadsSetToDontAllowInTheSiteMenuRefuseTheSitesLinkAndContextMenuDownloads)
{
    if (!realInputAvailable())
        GTEST_SKIP() << "needs an X display and xdotool";
    // Downloads would go to the profile's own folder.
    auto downloads = profile.path() / "downloads";
    std::filesystem::create_directories(downloads);
    std::ofstream(profile.path() / "config" / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"" << downloads.string() << "\"\n";
    // The page's left half is a link to a file sent as an attachment, its
    // right half a link to another page.
    TestServer server;
    server.route("/", TestServer::Response { .body = "<!DOCTYPE html><html><body style='margin:0'>"
        "<a href='/file' style='position:fixed;left:0;top:0;bottom:0;width:50%'>Report</a>"
        "<a href='/after' style='position:fixed;right:0;top:0;bottom:0;width:50%'>After</a>"
        "<script>addEventListener('load', function () { fetch('/ready'); });</script></body></html>" });
    server.route("/ready", TestServer::Response { .body = "" });
    server.route("/after", TestServer::Response { .body = "<title>After</title>" });
    server.route("/file", TestServer::Response { .contentType = "text/plain", .body = "figures",
        .headers = { { "Content-Disposition", "attachment; filename=\"report.txt\"" } } });
    auto& program = launch({ server.url("/") });
    ASSERT_TRUE(waitForWindows([](auto& windows) {
        return windows.size() == 1 && !windows[0]["paintedAt"].is_null() && windows[0]["siteButton"].is_array();
    })) << windows().dump();
    ASSERT_TRUE(runMainLoopUntil([&] { return !server.requestsTo("/ready").empty(); }, 60s));

    ASSERT_TRUE(clickProgramAt(program.pid, windows()[0]["siteButton"]));
    ASSERT_TRUE(waitForWindows([](auto& windows) {
        return windows.size() == 1 && windows[0]["downloadsPicker"].is_array();
    })) << windows().dump();
    // The picker's list opens on its choices; the last is "Don’t Allow".
    ASSERT_TRUE(clickProgramAt(program.pid, windows()[0]["downloadsPicker"]));
    ASSERT_TRUE(xdotool({ "key", "--delay", "120", "End", "Return" }));
    ASSERT_TRUE(xdotool({ "key", "Escape" }));
    ASSERT_TRUE(waitForWindows([](auto& windows) { return windows.size() == 1 && windows[0]["siteMenu"].is_null(); }))
        << windows().dump();

    ASSERT_TRUE(clickProgramAt(program.pid, nlohmann::json::array({ 500, 300 })));
    ASSERT_TRUE(runMainLoopUntil([&] { return server.requestsTo("/file").size() == 1; }, 60s));
    // The same link's "Download Linked File" from the page's menu, by its
    // mnemonic.
    ASSERT_TRUE(clickProgramAt(program.pid, nlohmann::json::array({ 500, 300 }), 3));
    ASSERT_TRUE(xdotool({ "key", "--delay", "120", "d" }));
    // Both refused without asking: no sheet stands over the page, whose
    // other link still takes the next click, and none comes up after it.
    ASSERT_TRUE(clickProgramAt(program.pid, nlohmann::json::array({ 1000, 300 })));
    ASSERT_TRUE(waitForWindows([&](auto& windows) {
        return windows.size() == 1 && windows[0]["url"] == server.url("/after");
    })) << windows().dump();
    ASSERT_TRUE(roundTrip());
    gchar* named = nullptr;
    auto search = "xdotool search --onlyvisible --pid " + std::to_string(program.pid) + " --name .";
    ASSERT_TRUE(g_spawn_command_line_sync(search.c_str(), &named, nullptr, nullptr, nullptr));
    EXPECT_EQ(std::count(named, named + strlen(named), '\n'), 1) << "the browser window alone: " << named;
    g_free(named);
    // The menu's download is started and then refused, so its request may
    // reach the server; nothing of it reaches the Downloads folder.
    EXPECT_TRUE(std::filesystem::is_empty(downloads)) << "nothing was downloaded";
}
