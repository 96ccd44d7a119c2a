#include "engine/WebViewConfiguration.h"

#include "engine/PageScripts.h"
#include "platform/GraphicsChoice.h"
#include "platform/Logger.h"
#include "platform/Paths.h"
#include "site/PageContentRules.h"

#include <webkit/webkit.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>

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

bool websiteDataInMemory = false;

// Made before the engine opens it, so that it is readable by this user only
// from the start (SQLite gives its journals the same mode). An existing file
// must be a regular file of this user; it loses any access others had.
// Gives why the file cannot be used, or none.
std::optional<std::string> preparePrivateFile(const std::filesystem::path& file)
{
    int descriptor = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return g_strerror(errno);
    std::optional<std::string> problem;
    struct stat status {};
    if (fstat(descriptor, &status) != 0)
        problem = g_strerror(errno);
    else if (!S_ISREG(status.st_mode) || status.st_uid != getuid())
        problem = "not a file of this user";
    else if ((status.st_mode & 0077) != 0 && fchmod(descriptor, 0600) != 0)
        problem = g_strerror(errno);
    ::close(descriptor);
    return problem;
}

// The own folder of a persistent session of the program: `folder` under the
// data folder and under the cache folder. In memory only where the program
// keeps nothing.
GRef<WebKitNetworkSession> programNetworkSession(const char* folder)
{
    if (websiteDataInMemory)
        return ephemeralNetworkSession();
    return makePersistentNetworkSession(dataDirectory() / folder, cacheDirectory() / folder);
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

GRef<WebKitNetworkSession> makePersistentNetworkSession(const std::filesystem::path& data,
    const std::filesystem::path& cache)
{
    if (!ensurePrivateDirectory(data) || !ensurePrivateDirectory(cache)) {
        // Pages still load; cookies and site data just do not outlive the run.
        tabsLog().error("Website data folders unavailable; website data is kept in memory only");
        return ephemeralNetworkSession();
    }
    auto session = GRef<WebKitNetworkSession>::adopt(webkit_network_session_new(data.c_str(), cache.c_str()));
    prepareNetworkSession(session.get());
    // Without a file of their own the engine keeps cookies in memory, and
    // every launch would find the person signed out of every site.
    auto cookies = data / cookieFileName;
    if (auto problem = preparePrivateFile(cookies)) {
        tabsLog().error("Cookie file unavailable ({}); cookies are kept in memory only", *problem);
        return session;
    }
    webkit_cookie_manager_set_persistent_storage(webkit_network_session_get_cookie_manager(session.get()),
        cookies.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    return session;
}

void keepWebsiteDataInMemory()
{
    websiteDataInMemory = true;
}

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
    static const auto* session = new GRef<WebKitNetworkSession>(programNetworkSession("WebsiteData"));
    return *session;
}

GRef<WebKitNetworkSession> quickSearchDataStore()
{
    // Never released, as the default session.
    static const auto* session = new GRef<WebKitNetworkSession>(programNetworkSession(quickSearchDataStoreID));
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
