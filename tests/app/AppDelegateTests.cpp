// The application's answers at launch, to addresses from outside, to a
// reopen and at quit.
#include "BrowserFixture.h"

#include "app/AppDelegate.h"
#include "store/SidebarEntry.h"
#include "store/Tab.h"
#include "support/TemporaryDirectory.h"

#include <fstream>

using namespace tavro;
using namespace tavro::testing;
using namespace std::chrono_literals;

namespace {

// Each test drives one delegate over the fixture's in-memory graph. The platform's answers are
// lambdas that read the members below when called, so setting loginLaunch or testHost in the
// middle of a test changes the next answer without building anything again.
class AppDelegateTest : public BrowserFixture {
protected:
    bool loginLaunch = false;
    bool noWindowCanBecomeMain = true;
    bool testHost = false;
    int activations = 0;
    int windowRequests = 0;
    std::shared_ptr<AppDelegate> delegate;
    // Neither pointer owns anything: both come from the Browser that make() hands to the delegate,
    // and each make() replaces them. Don't keep a copy across a second make().
    WindowRegistry* registry = nullptr;
    BrowserStore* store = nullptr;
    Connection asleep;

    void SetUp() override { make(); }

    // Runs once from SetUp and may run again within a test to get a fresh registry and store. The
    // scheduler, the records, the container and the two counters belong to the test object and
    // carry over.
    void make()
    {
        // The registry and store pointers have to be read from the Browser before it is moved into
        // the delegate at the end, since the local pointer is null after that.
        auto browser = std::make_unique<Browser>(Browser::Mode::ordinary, collaborators());
        registry = browser->registry().get();
        store = browser->store().get();
        asleep = keepAsleep(*store);
        // The request is only counted and no window is made. A window exists here only when a test
        // calls makeWindow itself.
        registry->requestWindow = [this] { ++windowRequests; };
        AppDelegate::Platform platform;
        platform.isLoginLaunch = [this] { return loginLaunch; };
        platform.noWindowCanBecomeMain = [this] { return noWindowCanBecomeMain; };
        platform.activateApplication = [this] { ++activations; };
        // Work put off to the next turn waits in the manual scheduler until runPending(), which
        // lets a test look at the state between two turns.
        platform.nextTurn = scheduler.scheduleFunction();
        platform.isTestHost = [this] { return testHost; };
        delegate = AppDelegate::make(std::move(browser), std::move(platform));
    }

    std::vector<std::string> pendingLinks() const
    {
        std::vector<std::string> texts;
        for (auto& url : registry->pendingLinks())
            texts.push_back(url.string());
        return texts;
    }
};

} // namespace

TEST_F(AppDelegateTest, AddressesFromOutsideAreHandedOnOnlyWhenOneIsAWebAddressWithAHost)
{
    struct Row {
        const char* name;
        std::vector<std::string> addresses;
        std::vector<std::string> waiting; // what the registry keeps for the next window
        bool activates;
    } rows[] = {
        { "a mail address alone", { "mailto:x" }, {}, false },
        { "an http address without a host", { "http:///path" }, {}, false },
        { "nothing that parses", { "not an address at all" }, {}, false },
        { "a web address beside a mail address",
            { "mailto:x", "https://user:pw@example.com/page" }, { "https://example.com/page" }, true },
        { "upper-case schemes count", { "HTTPS://example.org/" }, { "https://example.org/" }, true },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new registry for each row keeps the links that one row left waiting out of the next
        // row's comparison.
        make();
        // The return value and the activation go together. In the fourth row the mail address is
        // dropped, the web address is kept without its credentials, and the one activation covers
        // the whole call.
        EXPECT_EQ(delegate->openURLs(row.addresses), row.activates);
        EXPECT_EQ(pendingLinks(), row.waiting);
        EXPECT_EQ(activations, row.activates ? 1 : 0);
        // The counter belongs to the test object, so make() does not set it back to zero.
        activations = 0;
    }
}

TEST_F(AppDelegateTest, CommandLineArgumentsAreTypedTextButNeverAFileThatExists)
{
    // The folder holds one file and one directory whose names could both be read as hosts, so the
    // two kinds of entry are checked separately.
    TemporaryDirectory folder;
    std::ofstream(folder.path() / "notes.txt") << "private";
    std::filesystem::create_directory(folder.path() / "site.example");
    std::optional<std::filesystem::path> here = folder.path(), nowhere;
    // The rows also fix the scheme that typed text gets: example.com becomes https, while an IP
    // address with a port and a bare name with a port become http. Text with a space becomes a
    // search.
    struct Row {
        const char* argument;
        std::optional<std::filesystem::path> folder;
        std::optional<std::string> address;
    } rows[] = {
        { "example.com", here, "https://example.com" },
        { "127.0.0.1:8080/page", here, "http://127.0.0.1:8080/page" },
        { "printer:8080", here, "http://printer:8080" },
        // Credentials go later, in the registry, as for any address from outside.
        { "https://user:pw@127.0.0.1/page", here, "https://user:pw@127.0.0.1/page" },
        { "two words", here, "https://www.google.com/search?q=two%20words" },
        { "mailto:x", here, std::nullopt },
        { "javascript:alert(1)", here, std::nullopt },
        { "file:///etc/hostname", here, std::nullopt },
        { "/etc/hostname", nowhere, std::nullopt },
        // A file or folder in the launch's folder is not a host.
        { "notes.txt", here, std::nullopt },
        { "site.example", here, std::nullopt },
        { "notes.txt", nowhere, "https://notes.txt" },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(std::string(row.argument) + (row.folder ? " in the folder" : " without a folder"));
        auto address = AppDelegate::commandLineAddress(row.argument, row.folder, SearchEngine::google);
        // The address is turned into an optional string, so that a refused argument compares equal
        // to the row's nullopt instead of being dereferenced.
        EXPECT_EQ(address ? std::optional(address->string()) : std::nullopt, row.address);
    }
}

TEST_F(AppDelegateTest, LinksOpenInTheLastKeyWindowWithoutTheirCredentials)
{
    // With a window already registered, the link opens there at once and is not kept for a later
    // window, so the result is read from the window's selected entry.
    auto window = registry->makeWindow(std::nullopt);
    delegate->openURLs({ "https://user:pw@127.0.0.1:8080/page" });
    auto entry = window->selectedEntry();
    ASSERT_TRUE(entry);
    // Only the user:pw@ part is gone; the port and the path are unchanged.
    EXPECT_EQ(store->tab(*entry)->url()->string(), "https://127.0.0.1:8080/page");
    EXPECT_EQ(activations, 1);
}

TEST_F(AppDelegateTest, TheFirstWindowIsSettledOnTheTurnAfterLaunching)
{
    delegate->didFinishLaunching();
    EXPECT_TRUE(registry->isLaunching) << "until the after-launch block";
    EXPECT_TRUE(registry->isArchiving()) << "the registry starts outside the test host";
    // This turn runs the block that didFinishLaunching put off, and that block ends the launching
    // state.
    scheduler.runPending();
    EXPECT_FALSE(registry->isLaunching);
    // A window request made by that block would itself wait one more turn, so the zero below means
    // something only after this second run.
    scheduler.runPending();
    EXPECT_EQ(windowRequests, 0) << "nothing was owed";
}

TEST_F(AppDelegateTest, LinksThatArriveWhileLaunchingGetAWindowAfterTheLaunch)
{
    delegate->didFinishLaunching();
    delegate->openURLs({ "https://example.com/" });
    EXPECT_EQ(windowRequests, 0) << "no window is asked for while launching";
    scheduler.runPending(); // the after-launch block
    scheduler.runPending(); // the registry's request on the next turn
    EXPECT_EQ(windowRequests, 1);
    // The request was only counted, so no window registered and the registry is still waiting for
    // one.
    EXPECT_TRUE(registry->isWindowOnTheWay());
}

TEST_F(AppDelegateTest, AWindowOnScreenThatHasNotRegisteredIsAwaited)
{
    // The platform now reports a window that can become main although the registry knows of none.
    // The after-launch block then waits for that window and does not ask for a second one.
    noWindowCanBecomeMain = false;
    delegate->didFinishLaunching();
    scheduler.runPending();
    EXPECT_TRUE(registry->isWindowOnTheWay());
    EXPECT_EQ(windowRequests, 0);
}

TEST_F(AppDelegateTest, AWindowThatRegisteredDuringTheLaunchLeavesTheBlockNothingToDo)
{
    delegate->didFinishLaunching();
    registry->makeWindow(std::nullopt);
    // Registering a window ends the launching state by itself, before the postponed block has had
    // its turn.
    EXPECT_FALSE(registry->isLaunching);
    scheduler.runPending();
    EXPECT_FALSE(registry->isWindowOnTheWay());
    EXPECT_EQ(windowRequests, 0);
}

TEST_F(AppDelegateTest, ALaunchFromLoginOpensNoWindowAndSaysSoUntilTheNextTurn)
{
    // Must be set before didFinishLaunching, which takes note of how the program was started.
    loginLaunch = true;
    delegate->didFinishLaunching();
    EXPECT_TRUE(delegate->launchedAtLogin());
    EXPECT_FALSE(delegate->shouldOpenUntitledFile());
    scheduler.runPending();
    EXPECT_FALSE(delegate->launchedAtLogin());
    EXPECT_FALSE(delegate->shouldOpenUntitledFile()) << "the launch itself still came from login";

    // Only the platform's answer changes here, which shows that shouldOpenUntitledFile asks again
    // at each call, while launchedAtLogin had already lapsed with the turn.
    loginLaunch = false;
    EXPECT_TRUE(delegate->shouldOpenUntitledFile());
}

TEST_F(AppDelegateTest, TheTestHostStartsNoServiceButStillSettlesTheLaunch)
{
    testHost = true;
    delegate->didFinishLaunching();
    EXPECT_FALSE(registry->isArchiving());
    scheduler.runPending();
    EXPECT_FALSE(registry->isLaunching);
}

TEST_F(AppDelegateTest, AReopenWithoutWindowsAsksForOneAndOtherwiseFallsThrough)
{
    // Cleared by hand because no launch runs in this test, and a registry that is still launching
    // asks for no window.
    registry->isLaunching = false;
    EXPECT_FALSE(delegate->shouldHandleReopen()) << "the registry took care of it";
    // The request itself comes one turn after the reopen was answered.
    scheduler.runPending();
    EXPECT_EQ(windowRequests, 1);

    registry->makeWindow(std::nullopt);
    EXPECT_TRUE(delegate->shouldHandleReopen()) << "a window exists: the ordinary reopen";
    EXPECT_TRUE(delegate->shouldTerminateAfterLastWindowClosed()) << "nothing else of the program is on screen";
}

TEST_F(AppDelegateTest, QuittingRecordsTheWindowsAndSavesOnce)
{
    auto window = registry->makeWindow(std::nullopt);
    delegate->didFinishLaunching();
    delegate->willTerminate();
    EXPECT_TRUE(delegate->hasTerminated());
    EXPECT_FALSE(registry->isArchiving());
    // Read through the fixture's own records object, the same one the registry was given, so this
    // is what quitting really stored.
    auto recorded = records->read();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].spaceID, window->currentSpaceID.get());

    // Closing the window on the way out keeps it on the record.
    registry->windowClosed(*window);
    scheduler.runPending();
    EXPECT_EQ(records->read().size(), 1u);
    delegate->willTerminate();
}
