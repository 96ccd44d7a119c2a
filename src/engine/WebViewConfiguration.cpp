#include "engine/WebViewConfiguration.h"

#include "engine/PageScripts.h"
#include "platform/GraphicsChoice.h"
#include "platform/Logger.h"
#include "platform/Paths.h"
#include "site/PageContentRules.h"

#include <webkit/webkit.h>
#include <sys/utsname.h>

#include <string>

namespace tavro {

namespace {

// "12" → (12, 0); "22.04" → (22, 4); "6.1.0-13-amd64" → (6, 1). None
// without a leading number.
std::optional<std::pair<unsigned, unsigned>> majorAndMinor(const char* text)
{
    if (!text || !g_ascii_isdigit(*text))
        return std::nullopt;
    char* end = nullptr;
    auto major = static_cast<unsigned>(g_ascii_strtoull(text, &end, 10));
    unsigned minor = 0;
    if (end && *end == '.' && g_ascii_isdigit(end[1]))
        minor = static_cast<unsigned>(g_ascii_strtoull(end + 1, nullptr, 10));
    return std::make_pair(major, minor);
}

// The running system's version: the distribution's own (os-release
// VERSION_ID), which is what a person calls the system's version; a rolling
// distribution has none, and then the kernel's release stands in.
std::pair<unsigned, unsigned> systemVersion()
{
    char* versionID = g_get_os_info(G_OS_INFO_KEY_VERSION_ID);
    auto fromDistribution = majorAndMinor(versionID);
    g_free(versionID);
    if (fromDistribution)
        return *fromDistribution;
    utsname system {};
    if (uname(&system) == 0) {
        if (auto fromKernel = majorAndMinor(system.release))
            return *fromKernel;
    }
    return { 0, 0 };
}

void prepareNetworkSession(WebKitNetworkSession* session)
{
    // A certificate problem fails the load; nothing lets it through.
    webkit_network_session_set_tls_errors_policy(session, WEBKIT_TLS_ERRORS_POLICY_FAIL);
    // Sign-in credentials are kept for the session only, never written to disk.
    webkit_network_session_set_persistent_credential_storage_enabled(session, FALSE);
}

GRef<WebKitNetworkSession> ephemeralNetworkSession()
{
    auto session = GRef<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral());
    prepareNetworkSession(session.get());
    return session;
}

// A persistent session whose data and cache live in folders of that name.
GRef<WebKitNetworkSession> makePersistentNetworkSession(const char* folder)
{
    auto data = dataDirectory() / folder;
    auto cache = cacheDirectory() / folder;
    if (!ensurePrivateDirectory(data) || !ensurePrivateDirectory(cache)) {
        // Pages still load; cookies and site data just do not outlive the run.
        tabsLog().error("Website data folders unavailable; website data is kept in memory only");
        return ephemeralNetworkSession();
    }
    auto session = GRef<WebKitNetworkSession>::adopt(webkit_network_session_new(data.c_str(), cache.c_str()));
    prepareNetworkSession(session.get());
    return session;
}

GRef<WebKitSettings> makeSettings(bool pageRelays)
{
    auto settings = GRef<WebKitSettings>::adopt(webkit_settings_new());
    webkit_settings_set_enable_fullscreen(settings.get(), TRUE);
    // Page web views let scripts ask for windows without a click: the
    // program's own window policy decides. The others never open windows.
    webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), pageRelays);
    webkit_settings_set_enable_developer_extras(settings.get(), FALSE);
    webkit_settings_set_user_agent(settings.get(), webViewUserAgent().c_str());
    // Without a GPU the engine's compositing runs on software GL: slower to
    // start, slower to paint and larger than painting without it.
    if (GraphicsChoice::current().webViewsWithoutAcceleration)
        webkit_settings_set_hardware_acceleration_policy(settings.get(), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    return settings;
}

} // namespace

const char* userAgentApplicationName()
{
    static const std::string name = [] {
        auto [major, minor] = systemVersion();
        return "Version/" + std::to_string(major) + "." + std::to_string(minor) + " Safari/605.1.15";
    }();
    return name.c_str();
}

// The engine's own user agent ends with an application part of its own
// ("Version/… Safari/…"); ours takes its place, so that the agent ends with
// our application name as the engine family's would.
const std::string& webViewUserAgent()
{
    static const std::string agent = [] {
        auto settings = GRef<WebKitSettings>::adopt(webkit_settings_new());
        std::string base = webkit_settings_get_user_agent(settings.get());
        if (auto at = base.rfind(" Version/"); at != std::string::npos && base.find(" Safari/", at) != std::string::npos)
            base.erase(at);
        return base + " " + userAgentApplicationName();
    }();
    return agent;
}

GRef<WebKitNetworkSession> defaultNetworkSession()
{
    // Never released: web views may still use it while the program ends.
    static const auto* session = new GRef<WebKitNetworkSession>(makePersistentNetworkSession("WebsiteData"));
    return *session;
}

GRef<WebKitNetworkSession> quickSearchDataStore()
{
    // Never released, as the default session.
    static const auto* session = new GRef<WebKitNetworkSession>(makePersistentNetworkSession(quickSearchDataStoreID));
    return *session;
}

GRef<WebKitUserContentManager> makeUserContentController(bool pageRelays, const PageContentRules* contentRules)
{
    auto manager = GRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    webkit_user_content_manager_add_script(manager.get(), resultPageStyleScript());
    webkit_user_content_manager_add_script(manager.get(), firstPaintScript());
    webkit_user_content_manager_register_script_message_handler(manager.get(), firstPaintHandler, nullptr);
    if (pageRelays) {
        webkit_user_content_manager_add_script(manager.get(), inputSignalScript());
        webkit_user_content_manager_register_script_message_handler(manager.get(), inputHandler, pageScriptWorld);
        webkit_user_content_manager_add_script(manager.get(), declaredIconScript());
        webkit_user_content_manager_register_script_message_handler(manager.get(), iconHandler, pageScriptWorld);
    }
    if (contentRules)
        contentRules->apply(manager.get(), std::nullopt);
    return manager;
}

WebViewConfiguration makeWebViewConfiguration(bool isPrivate, GRef<WebKitNetworkSession> dataStore, bool pageRelays,
    std::shared_ptr<PageContentRules> contentRules)
{
    WebViewConfiguration configuration;
    configuration.userContentManager = makeUserContentController(pageRelays, contentRules.get());
    configuration.contentRules = std::move(contentRules);
    configuration.settings = makeSettings(pageRelays);
    if (dataStore)
        configuration.networkSession = std::move(dataStore);
    else if (isPrivate)
        configuration.networkSession = ephemeralNetworkSession();
    else
        configuration.networkSession = defaultNetworkSession();
    configuration.hasPageRelays = pageRelays;
    return configuration;
}

} // namespace tavro
