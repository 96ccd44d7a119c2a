// The launch build of the object graph: its fixed order, what the test-host
// mode changes, and the choices made on the way.
#include "BrowserFixture.h"

#include "app/TestHost.h"
#include "store/AppearancePreferences.h"

#include <glib.h>

using namespace tavro;
using namespace tavro::testing;

TEST_F(BrowserFixture, AnOrdinaryLaunchBuildsTheGraphInItsFixedOrder)
{
    // The constructor does the whole build, so steps is complete as soon as it returns.
    Browser browser(Browser::Mode::ordinary, collaborators());
    EXPECT_EQ(steps, (std::vector<std::string> {
                         "on-disk container",
                         "standard defaults",
                         "download folders",
                         "download store",
                         "standard defaults", // the site permissions live in the standard defaults
                         "store",
                         "prune 180 days before now",
                         "registry offering setup",
                     }));
    EXPECT_EQ(browser.defaults(), standard);
    EXPECT_EQ(browser.registry()->store(), browser.store());
}

TEST_F(BrowserFixture, TheTestHostEmptiesItsSuitesBeforeOpeningThemAndPrunesNothing)
{
    // For both suites the removal comes before the opening, so values left by an earlier run are
    // not read. The missing "prune" and "download folders" steps matter as much as the ones
    // listed.
    Browser browser(Browser::Mode::testHost, collaborators());
    EXPECT_EQ(steps, (std::vector<std::string> {
                         "in-memory container",
                         "remove TavroMacTestHost",
                         "open TavroMacTestHost",
                         "download store",
                         "remove TavroMacTestHost.sitePermissions",
                         "open TavroMacTestHost.sitePermissions",
                         "store",
                         "registry", // no first-run setup in the test host
                     }));
    EXPECT_EQ(browser.defaults(), opened["TavroMacTestHost"]);
    EXPECT_FALSE(browser.registry()->offersSetup());
}

TEST_F(BrowserFixture, ATestHostSuiteThatCannotBeOpenedFallsBackToTheStandardDefaults)
{
    suitesOpen = false;
    Browser browser(Browser::Mode::testHost, collaborators());
    EXPECT_EQ(browser.defaults(), standard);
    // One fallback is for the main suite and one for the site permissions. The test-host build
    // does not ask for the standard defaults otherwise, so exactly two are expected.
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "standard defaults"), 2);
}

TEST_F(BrowserFixture, NoHistoryIsPrunedAfterAFailedLaunchRead)
{
    // Must be set before the Browser is built, because the spaces are read during its
    // construction.
    container->mainContext()->setFetchFailureForTesting(ModelKind::space);
    Browser browser(Browser::Mode::ordinary, collaborators());
    EXPECT_TRUE(browser.store()->launchReadFailed());
    EXPECT_EQ(std::count_if(steps.begin(), steps.end(), [](auto& step) { return step.starts_with("prune"); }), 0);
    // The failed read skips the pruning but does not stop the build, which still reaches its last
    // step.
    EXPECT_EQ(steps.back(), "registry offering setup");
}

TEST_F(BrowserFixture, AStoreWithoutSpacesMarksTheSetupPendingInEveryMode)
{
    for (auto mode : { Browser::Mode::ordinary, Browser::Mode::testHost }) {
        SCOPED_TRACE(mode == Browser::Mode::ordinary ? "ordinary" : "test host");
        // Both are replaced for each mode. The first build leaves spaces in its container, so a
        // second build over it would no longer find an empty store, and old defaults could already
        // hold the mark.
        container = ModelContainer::inMemory();
        standard = UserDefaults::inMemory("BrowserFixture." + Uuid::random().string());
        Browser browser(mode, collaborators());
        ASSERT_TRUE(browser.store()->launchFoundNoSpaces());
        EXPECT_TRUE(browser.registry()->appearance()->isSetupPending());
        // defaults() is the standard defaults in the ordinary mode and the opened suite in the
        // test host, so this one line checks both destinations.
        EXPECT_TRUE(browser.defaults()->boolForKey("mac.setupPending")) << "written into the suite in use";
    }

    // A store that found its spaces leaves the mark alone.
    standard = UserDefaults::inMemory("BrowserFixture." + Uuid::random().string());
    // The container is kept from the last round and so has spaces, while the defaults are new, so
    // a pending mark could come only from this build.
    Browser again(Browser::Mode::ordinary, collaborators());
    ASSERT_FALSE(again.store()->launchFoundNoSpaces());
    EXPECT_FALSE(again.registry()->appearance()->isSetupPending());
}

TEST_F(BrowserFixture, TheSearchEngineIsReadFromTheDefaultsAtEachCall)
{
    // Built once, before the loop. The rows then change the defaults under a living Browser, so a
    // value cached at construction would fail from the second row on.
    Browser browser(Browser::Mode::ordinary, collaborators());
    struct Row {
        std::optional<nlohmann::json> stored;
        SearchEngine expected;
    } rows[] = {
        { std::nullopt, SearchEngine::google },
        { "duckDuckGo", SearchEngine::duckDuckGo },
        { "bing", SearchEngine::bing },
        { "brave", SearchEngine::brave },
        { "DuckDuckGo", SearchEngine::google }, // raw values are exact
        { "yahoo", SearchEngine::google },
        { 3, SearchEngine::google },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.stored ? row.stored->dump() : "absent");
        if (row.stored)
            standard->set("searchEngine", *row.stored);
        else
            standard->remove("searchEngine");
        // An absent value, an unknown name, a name in the wrong case and a number instead of a
        // string all give Google.
        EXPECT_EQ(browser.engine(), row.expected);
    }
}

TEST(TestHost, IsTheEnvironmentVariableWithAnyValueEvenAnEmptyOne)
{
    const char* name = "XCTestConfigurationFilePath";
    std::optional<std::string> saved;
    // The value is copied into a string because the pointer from g_getenv may stop being valid
    // once the environment changes.
    if (auto* value = g_getenv(name))
        saved = value;

    g_unsetenv(name);
    EXPECT_FALSE(isTestHost());
    // An empty value still counts as set, so the answer depends on the variable's presence and not
    // on its text.
    g_setenv(name, "", TRUE);
    EXPECT_TRUE(isTestHost());
    g_setenv(name, "/tmp/config.xctestconfiguration", TRUE);
    EXPECT_TRUE(isTestHost());

    // Puts back what the process started with, since later tests read the same environment. The
    // checks above are EXPECT and not ASSERT, so a failure still gets here.
    if (saved)
        g_setenv(name, saved->c_str(), TRUE);
    else
        g_unsetenv(name);
}
