/*
 * Builds web view configurations and reads back, through WebKit's own getters, what landed in the
 * network session, the settings and the user content manager. The first argument asks for a
 * private session, the second can hand one in, and the third marks a web view for pages. No page
 * is loaded, so nothing here waits on the main loop. The last test swaps the content rules for a
 * recorder to see which managers they reach.
 */
#include "engine/WebViewConfiguration.h"
#include "platform/Paths.h"
#include "site/PageContentRules.h"
#include "support/GtkTestEnvironment.h"

#include <gtest/gtest.h>
#include <webkit/webkit.h>

#include <regex>

using namespace tavro;

TEST(WebViewConfiguration, PrivateTabsGetAnEphemeralSessionAndOthersTheDefaultOne)
{
    auto privateOne = makeWebViewConfiguration(true, {}, true);
    auto privateTwo = makeWebViewConfiguration(true, {}, true);
    EXPECT_TRUE(webkit_network_session_is_ephemeral(privateOne.networkSession.get()));
    // The references are compared by identity: two private configurations must not share one
    // session, or their cookies and storage would mix.
    EXPECT_NE(privateOne.networkSession, privateTwo.networkSession);

    auto normal = makeWebViewConfiguration(false, {}, true);
    EXPECT_FALSE(webkit_network_session_is_ephemeral(normal.networkSession.get()));
    EXPECT_EQ(normal.networkSession, defaultNetworkSession());
    auto* manager = webkit_network_session_get_website_data_manager(normal.networkSession.get());
    std::string dataFolder = webkit_website_data_manager_get_base_data_directory(manager);
    // Searching backwards from position 0 can match only at the start, so the result is 0 when the
    // folder lies under the data directory and npos otherwise.
    EXPECT_EQ(dataFolder.rfind(dataDirectory().string(), 0), 0u) << dataFolder;
    EXPECT_EQ(webkit_network_session_get_tls_errors_policy(normal.networkSession.get()), WEBKIT_TLS_ERRORS_POLICY_FAIL);
    EXPECT_FALSE(webkit_network_session_get_persistent_credential_storage_enabled(normal.networkSession.get()));

    // A store handed in is used exactly, private or not.
    auto given = GRef<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral());
    EXPECT_EQ(makeWebViewConfiguration(true, given, false).networkSession, given);
    // The given session is ephemeral although the flag says not private, which shows that a
    // session handed in wins over the flag.
    EXPECT_EQ(makeWebViewConfiguration(false, given, false).networkSession, given);
}

TEST(WebViewConfiguration, OnlyPageWebViewsLetScriptsOpenWindows)
{
    for (bool pageRelays : { true, false }) {
        SCOPED_TRACE(pageRelays ? "page web view" : "other web view");
        auto configuration = makeWebViewConfiguration(true, {}, pageRelays);
        auto* settings = configuration.settings.get();
        EXPECT_EQ(bool(webkit_settings_get_javascript_can_open_windows_automatically(settings)), pageRelays);
        EXPECT_TRUE(webkit_settings_get_enable_fullscreen(settings));
        EXPECT_FALSE(webkit_settings_get_enable_developer_extras(settings));
        EXPECT_EQ(configuration.hasPageRelays, pageRelays);
        // Every call makes a manager of its own.
        EXPECT_NE(configuration.userContentManager, makeWebViewConfiguration(true, {}, pageRelays).userContentManager);
    }
}

TEST(WebViewConfiguration, TheUserAgentEndsWithTheSystemVersionAndApplicationName)
{
    std::string name = userAgentApplicationName();
    // The whole string must match: "Version/26.0 Safari/605.1.15" passes, while "Version/26
    // Safari/605.1.15" fails for want of a minor number.
    EXPECT_TRUE(std::regex_match(name, std::regex(R"(Version/\d+\.\d+ Safari/605\.1\.15)"))) << name;

    // The text belongs to the settings, so it is copied into a string before the temporary
    // configuration goes at the end of the statement.
    std::string agent = webkit_settings_get_user_agent(makeWebViewConfiguration(true, {}, true).settings.get());
    EXPECT_TRUE(agent.ends_with(" " + name)) << agent;
    // The engine's own application part gives way to ours rather than doubling it.
    EXPECT_EQ(agent.find("Safari/"), agent.rfind("Safari/")) << agent;
}

TEST(WebViewConfiguration, NewManagersGetTheContentRulesForNoHost)
{
    struct RecordingRules final : PageContentRules {
        std::vector<WebKitUserContentManager*>* applied;
        explicit RecordingRules(std::vector<WebKitUserContentManager*>* list)
            : applied(list)
        {
        }
        void apply(WebKitUserContentManager* manager, std::optional<std::string> host) const override
        {
            EXPECT_FALSE(host);
            applied->push_back(manager);
        }
        bool areRulesMissing() const override { return false; }
        Task<void> preparationTask() override { co_return; }
    };
    std::vector<WebKitUserContentManager*> applied;
    auto rules = std::make_shared<RecordingRules>(&applied);
    auto configuration = makeWebViewConfiguration(true, {}, true, rules);
    auto controller = makeUserContentController(false, rules.get());

    // One entry for each call, in call order. The raw pointers can be compared because the
    // configuration and the controller still hold their managers here.
    EXPECT_EQ(applied, (std::vector<WebKitUserContentManager*> { configuration.userContentManager.get(), controller.get() }));
}
