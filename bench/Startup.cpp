// Time from starting the program to its first window on screen, and to the
// first paint of a page on 127.0.0.1 named on its command line, with an empty
// profile and with a profile of 1,000 open tabs. The program runs as a person
// starts it (its own process, its own session bus) on the current display;
// it reports when its window showed and painted through its windows report,
// on the same monotonic clock as the start taken here. Warm cache: every
// figure is over repeated launches.
#include "platform/Url.h"
#include "platform/UserDefaults.h"
#include "store/BrowserStore.h"
#include "store/ModelContainer.h"
#include "store/SidebarEntry.h"
#include "store/Space.h"
#include "window/WindowRecords.h"

#include <benchmark/benchmark.h>
#include <glib.h>
#include <libsoup/soup.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <vector>

using namespace tavro;

namespace {

std::filesystem::path programPath()
{
    return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "tavro";
}

std::filesystem::path scratchFolder()
{
    char* made = g_dir_make_tmp("tavro-startup-XXXXXX", nullptr);
    std::filesystem::path folder = made;
    g_free(made);
    return folder;
}

// A page served from this process.
struct PageServer {
    SoupServer* server = soup_server_new(nullptr, nullptr);
    int port = 0;

    PageServer()
    {
        soup_server_add_handler(server, "/", +[](SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer) {
            static const char body[] = "<!doctype html><title>Start</title><h1>First paint</h1><p>Served on 127.0.0.1.</p>";
            soup_server_message_set_status(message, 200, nullptr);
            soup_server_message_set_response(message, "text/html", SOUP_MEMORY_STATIC, body, sizeof body - 1);
        }, nullptr, nullptr);
        soup_server_listen_local(server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, nullptr);
        auto* uris = soup_server_get_uris(server);
        port = g_uri_get_port(static_cast<GUri*>(uris->data));
        g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    }
    ~PageServer() { g_object_unref(server); }
};

// One session bus for all launches, so that each launch is the first
// instance of the program on it.
struct Bus {
    GPid pid = 0;
    std::string address;
    Bus()
    {
        const char* argv[] = { "dbus-daemon", "--session", "--nofork", "--print-address=1", nullptr };
        int out = -1;
        g_spawn_async_with_pipes(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &pid,
            nullptr, &out, nullptr, nullptr);
        char c;
        while (out >= 0 && read(out, &c, 1) == 1 && c != '\n')
            address += c;
        if (out >= 0)
            close(out);
    }
    ~Bus()
    {
        if (pid)
            kill(pid, SIGTERM);
    }
};

Bus& bus()
{
    static Bus shared;
    return shared;
}

struct Profile {
    std::filesystem::path folder = scratchFolder();

    Profile()
    {
        for (auto* sub : { "config/tavro", "data/tavro", "cache" })
            std::filesystem::create_directories(folder / sub);
        // Launching asks for the weekly filter-list update, which would fetch
        // the published lists from the internet: these were updated just now.
        GDateTime* now = g_date_time_new_now_utc();
        gchar* text = g_date_time_format_iso8601(now);
        nlohmann::json defaults { { "filterListsUpdatedAt", text } };
        g_free(text);
        g_date_time_unref(now);
        std::ofstream(folder / "config" / "tavro" / (std::string(UserDefaults::standardSuiteName) + ".json")) << defaults.dump();
    }
    ~Profile()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // 1,000 tabs in one space, and one window on record showing the first.
    void fillWithTabs(int count)
    {
        std::map<std::string, std::string> saved;
        for (auto* name : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME" })
            saved[name] = g_getenv(name) ? g_getenv(name) : "";
        g_setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), TRUE);
        g_setenv("XDG_DATA_HOME", (folder / "data").c_str(), TRUE);
        g_setenv("XDG_CACHE_HOME", (folder / "cache").c_str(), TRUE);
        {
            auto container = openModelContainer(defaultStoreFile(), [] { return std::chrono::system_clock::now(); });
            auto defaults = UserDefaults::standard();
            auto store = BrowserStore::make(container, defaults, nullptr);
            store->setIsHibernating(true);
            auto space = store->spaces()[0]->id();
            std::shared_ptr<SidebarEntry> first;
            // Nothing listens on port 9: a restored tab fails at once, on this machine.
            for (int i = count - 1; i >= 0; --i)
                first = store->openNewTab(*Url::parse("http://127.0.0.1:9/tab/" + std::to_string(i)), space);
            store->save();
            WindowRecords(UserDefaults::suite(WindowRecords::suiteName)).write({ { space, first->id(), std::nullopt, false } });
        }
        for (auto& [name, value] : saved)
            g_setenv(name.c_str(), value.c_str(), TRUE);
    }
};

// Starts the program and waits until the report says `field` of the first
// window is set; gives the time from the start to that moment.
std::optional<double> launchAndTime(Profile& profile, const char* field, std::vector<std::string> arguments)
{
    auto report = profile.folder / "report.json";
    std::filesystem::remove(report);
    std::vector<std::string> env;
    for (auto** entry = g_get_environ(); entry && *entry; ++entry)
        env.emplace_back(*entry);
    env.push_back("XDG_CONFIG_HOME=" + (profile.folder / "config").string());
    env.push_back("XDG_DATA_HOME=" + (profile.folder / "data").string());
    env.push_back("XDG_CACHE_HOME=" + (profile.folder / "cache").string());
    env.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus().address);
    env.push_back("TAVRO_WINDOWS_REPORT=" + report.string());
    std::vector<char*> envp;
    for (auto& item : env)
        envp.push_back(item.data());
    envp.push_back(nullptr);
    arguments.insert(arguments.begin(), programPath().string());
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    GPid pid = 0;
    int64_t start = g_get_monotonic_time();
    if (!g_spawn_async(nullptr, argv.data(), envp.data(), G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &pid, nullptr))
        return std::nullopt;
    std::optional<double> seconds;
    int64_t deadline = start + 30 * G_USEC_PER_SEC;
    while (!seconds && g_get_monotonic_time() < deadline) {
        // The page server answers from this loop.
        while (g_main_context_iteration(nullptr, FALSE)) { }
        std::ifstream in(report);
        auto parsed = in ? nlohmann::json::parse(in, nullptr, false) : nlohmann::json();
        if (parsed.is_object() && !parsed["windows"].empty() && parsed["windows"][0][field].is_number())
            seconds = (parsed["windows"][0][field].get<int64_t>() - start) / 1e6;
        else
            g_usleep(1000);
    }
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    g_spawn_close_pid(pid);
    return seconds;
}

void run(benchmark::State& state, int tabs, const char* field, bool opensAPage)
{
    if (!g_getenv("DISPLAY") && !g_getenv("WAYLAND_DISPLAY")) {
        state.SkipWithError("no display");
        return;
    }
    PageServer server;
    std::optional<Profile> filled;
    if (tabs > 0) {
        filled.emplace();
        filled->fillWithTabs(tabs);
    }
    std::vector<std::string> arguments;
    if (opensAPage)
        arguments.push_back("http://127.0.0.1:" + std::to_string(server.port) + "/");
    for (auto _ : state) {
        std::optional<Profile> empty;
        if (!filled)
            empty.emplace();
        auto seconds = launchAndTime(filled ? *filled : *empty, field, arguments);
        if (!seconds) {
            state.SkipWithError("the program never reported");
            return;
        }
        state.SetIterationTime(*seconds);
    }
}

} // namespace

BENCHMARK_CAPTURE(run, FirstWindowEmptyProfile, 0, "shownAt", false)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run, FirstWindow1000Tabs, 1000, "shownAt", false)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run, FirstPaintEmptyProfile, 0, "paintedAt", true)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run, FirstPaint1000Tabs, 1000, "paintedAt", true)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
