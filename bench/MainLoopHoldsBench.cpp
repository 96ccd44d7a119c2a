// The main loop's longest hold in what a person does in a first hour, with a
// profile of 1,000 tabs, 5,000 visits, 100 bookmarks and 200 archived tabs:
// the launch, each Library section, the settings window and its panes, the
// command bar, Quick Search, clearing history, a download from 127.0.0.1, a
// second window over the 1,000 tabs and closing the first. One program runs them in turn, as a
// person runs it (PersonsRun.h), with its main-loop watch on
// (G_MESSAGES_DEBUG=com.tavro.browser). A flow lasts from its first step until
// the program answers five calls in a row at once; its counter is the
// longest hold the watch logged in that span (0: none past 50 ms), and its
// time is the span.
// Run in a network namespace under a display of its own:
//   unshare -rn sh -c 'ip link set lo up; xvfb-run -a -s "-screen 0 1600x1000x24" build/bench_MainLoopHoldsBench'
// TAVRO_HOLDS_LOG=FILE keeps the program's messages, with each hold's stack;
// TAVRO_HOLDS_SHOT=FILE.png keeps the screen with blocking turned off, to
// see that the clicks met the switch.
#include "FileServer.h"
#include "PersonsRun.h"
#include "platform/Url.h"
#include "platform/UserDefaults.h"
#include "store/BrowserStore.h"
#include "store/HistoryEntry.h"
#include "store/ModelContainer.h"
#include "store/ModelContext.h"
#include "store/SidebarEntry.h"
#include "store/Space.h"
#include "window/WindowRecords.h"

#include <benchmark/benchmark.h>
#include <gio/gio.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <regex>

using namespace tavro;
using tavro::bench::FileServer;
using tavro::bench::PersonsRun;

namespace {

constexpr int tabCount = 1000;
constexpr size_t downloadSize = size_t(64) << 20;

std::filesystem::path programBesideThisOne()
{
    return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "tavro";
}

bool isMainWindow(const bench::ShownWindow& window)
{
    return window.width >= 1000;
}

struct Hold {
    double milliseconds = 0;
    double from = 0; // seconds on the monotonic clock
    std::string line;
};

// The one program all the flows run in, made by the first flow that runs.
class Program {
public:
    static Program& shared()
    {
        static Program program;
        return program;
    }

    PersonsRun run;
    FileServer server { g_bytes_new_take(g_malloc0(downloadSize), downloadSize), "file.bin" };
    std::filesystem::path log = run.home() / "messages.log";
    gint64 startedAt = 0;
    bool running = false;

    ~Program()
    {
        if (bus_)
            g_object_unref(bus_);
        if (const char* kept = g_getenv("TAVRO_HOLDS_LOG")) {
            std::error_code ignored;
            std::filesystem::copy_file(log, kept, std::filesystem::copy_options::overwrite_existing, ignored);
        }
    }

    void seed()
    {
        auto config = run.configHome() / "tavro";
        std::filesystem::create_directories(config);
        std::filesystem::create_directories(run.dataHome() / "tavro");
        // Launching asks for the weekly filter-list update, which would
        // fetch the published lists: these were updated just now.
        GDateTime* now = g_date_time_new_now_utc();
        gchar* text = g_date_time_format_iso8601(now);
        std::ofstream(config / (std::string(UserDefaults::standardSuiteName) + ".json"))
            << nlohmann::json { { "filterListsUpdatedAt", text }, { "mac.setupPending", false } }.dump();
        g_free(text);
        g_date_time_unref(now);

        std::map<std::string, std::string> saved;
        for (auto* name : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME" })
            saved[name] = g_getenv(name) ? g_getenv(name) : "";
        g_setenv("XDG_CONFIG_HOME", run.configHome().c_str(), TRUE);
        g_setenv("XDG_DATA_HOME", run.dataHome().c_str(), TRUE);
        g_setenv("XDG_CACHE_HOME", run.cacheHome().c_str(), TRUE);
        {
            auto container = openModelContainer(defaultStoreFile(), [] { return std::chrono::system_clock::now(); });
            auto store = BrowserStore::make(container, UserDefaults::standard(), nullptr);
            store->setIsHibernating(true);
            auto space = store->spaces()[0]->id();
            // Nothing listens on port 9: a restored tab fails at once, on this machine.
            std::vector<std::shared_ptr<SidebarEntry>> archived;
            for (int i = 0; i < 200; ++i)
                archived.push_back(store->openNewTab(*Url::parse("http://127.0.0.1:9/archived/" + std::to_string(i)), space));
            store->archiveEntries(archived, std::chrono::system_clock::now());
            std::shared_ptr<SidebarEntry> first;
            for (int i = tabCount - 1; i >= 0; --i)
                first = store->openNewTab(*Url::parse("http://127.0.0.1:9/tab/" + std::to_string(i)), space);
            auto visitedAt = std::chrono::system_clock::now();
            for (int i = 0; i < 5000; ++i) {
                store->modelContext()->insert(std::make_shared<HistoryEntry>(
                    *Url::parse("http://127.0.0.1:9/visit/" + std::to_string(i)), "Visit " + std::to_string(i),
                    visitedAt - std::chrono::minutes(2 * i + 1)));
            }
            for (int i = 0; i < 100; ++i)
                store->toggleBookmark(*Url::parse("http://127.0.0.1:9/bookmark/" + std::to_string(i)), "Bookmark " + std::to_string(i));
            store->save();
            WindowRecords(UserDefaults::suite(WindowRecords::suiteName))
                .write({ { space, first->id(), WindowRecords::Size { 1200, 800 }, false } });
        }
        for (auto& [name, value] : saved)
            g_setenv(name.c_str(), value.c_str(), TRUE);
    }

    bool launch()
    {
        seed();
        startedAt = g_get_monotonic_time();
        run.start({ programBesideThisOne().string() },
            { "G_MESSAGES_DEBUG=com.tavro.browser" }, log);
        GError* error = nullptr;
        bus_ = g_dbus_connection_new_for_address_sync(run.busAddress().c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        if (error)
            g_error_free(error);
        // The windows report is left off: it walks every widget, which
        // over 1,000 tabs would itself hold the main loop.
        running = bus_ && !window(isMainWindow).id.empty();
        return running && settle();
    }

    static bool until(const std::function<bool()>& done)
    {
        gint64 limit = g_get_monotonic_time() + 60 * G_USEC_PER_SEC;
        while (!done()) {
            if (g_get_monotonic_time() > limit)
                return false;
            g_usleep(5 * 1000);
        }
        return true;
    }

    // Calls an action of the program ("/com/tavro/browser" for the
    // application's, ".../window/N" for a window's), as the desktop does.
    bool activate(const std::string& path, const char* action)
    {
        return call(path, "Activate", g_variant_new("(sava{sv})", action, nullptr, nullptr));
    }

    // Quiet: five calls in a row, 50 ms apart, each answered within 30 ms.
    bool settle()
    {
        int quiet = 0;
        gint64 limit = g_get_monotonic_time() + 60 * G_USEC_PER_SEC;
        while (quiet < 5 && g_get_monotonic_time() < limit) {
            gint64 asked = g_get_monotonic_time();
            if (!call("/com/tavro/browser", "List", g_variant_new("()")))
                return false;
            quiet = g_get_monotonic_time() - asked < 30 * 1000 ? quiet + 1 : 0;
            g_usleep(50 * 1000);
        }
        return quiet >= 5;
    }

    std::vector<Hold> holds(gint64 from, gint64 to) const
    {
        std::vector<Hold> found;
        std::ifstream in(log);
        static const std::regex held("held for ([0-9]+) ms from ([0-9.]+) s");
        std::string line;
        while (std::getline(in, line)) {
            std::smatch match;
            if (!std::regex_search(line, match, held))
                continue;
            Hold hold { std::stod(match[1]), std::stod(match[2]), line };
            // A hold counts from when the watch's beat was due, which may be
            // up to a beat (10 ms) before the work that held the loop began.
            if (hold.from * 1e6 >= double(from) - 20000 && hold.from * 1e6 <= double(to))
                found.push_back(hold);
        }
        return found;
    }

    // The main window (the largest one shown) and the others.
    bench::ShownWindow window(const std::function<bool(const bench::ShownWindow&)>& which)
    {
        bench::ShownWindow found;
        until([&] {
            for (const auto& shown : bench::shownWindowsOf(run.pid())) {
                if (which(shown)) {
                    found = shown;
                    return true;
                }
            }
            return false;
        });
        return found;
    }

private:
    Program() = default;

    bool call(const std::string& path, const char* method, GVariant* parameters)
    {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_sync(bus_, "com.tavro.browser", path.c_str(), "org.gtk.Actions", method,
            parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, 60000, nullptr, &error);
        if (error)
            g_error_free(error);
        if (reply)
            g_variant_unref(reply);
        return reply != nullptr;
    }

    GDBusConnection* bus_ = nullptr;
};

bool canRun(benchmark::State& state)
{
    if (g_getenv("DISPLAY") && g_find_program_in_path("xdotool") && g_find_program_in_path("dbus-daemon")
        && std::filesystem::exists(programBesideThisOne()))
        return true;
    state.SkipWithError("needs a display, xdotool, dbus-daemon and the program built beside the benchmark");
    return false;
}

Program* launched(benchmark::State& state)
{
    if (!canRun(state))
        return nullptr;
    auto& program = Program::shared();
    if (!program.running && !program.launch()) {
        state.SkipWithError("the program did not start");
        return nullptr;
    }
    return &program;
}

// Runs one flow: `steps` from now until the program is quiet, recorded
// under `name`.
void flow(benchmark::State& state, const std::function<bool(Program&)>& steps)
{
    for (auto _ : state) {
        auto* program = launched(state);
        if (!program)
            return;
        gint64 from = g_get_monotonic_time();
        if (!steps(*program) || !program->settle()) {
            state.SkipWithError("the flow did not finish");
            return;
        }
        gint64 to = g_get_monotonic_time();
        state.SetIterationTime(double(to - from) / 1e6);
        auto holds = program->holds(from, to);
        double longest = 0;
        for (const auto& hold : holds)
            longest = std::max(longest, hold.milliseconds);
        state.counters["longestHoldMs"] = longest;
        state.counters["holds"] = double(holds.size());
    }
}

const std::string window1 = "/com/tavro/browser/window/1";
const std::string application = "/com/tavro/browser";

void BM_Launch1000Tabs(benchmark::State& state)
{
    for (auto _ : state) {
        if (!canRun(state))
            return;
        auto& program = Program::shared();
        if (program.running) {
            state.SkipWithError("the program runs already");
            return;
        }
        if (!program.launch()) {
            state.SkipWithError("the program did not start");
            return;
        }
        gint64 to = g_get_monotonic_time();
        state.SetIterationTime(double(to - program.startedAt) / 1e6);
        auto holds = program.holds(program.startedAt, to);
        double longest = 0;
        for (const auto& hold : holds)
            longest = std::max(longest, hold.milliseconds);
        state.counters["longestHoldMs"] = longest;
        state.counters["holds"] = double(holds.size());
    }
}
BENCHMARK(BM_Launch1000Tabs)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_LibrarySection(benchmark::State& state, const char* action)
{
    flow(state, [action](Program& program) {
        return program.activate(window1, action) && program.settle() && program.activate(window1, action);
    });
}
BENCHMARK_CAPTURE(BM_LibrarySection, History, "show-history")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LibrarySection, Bookmarks, "show-bookmarks")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LibrarySection, Downloads, "show-downloads")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LibrarySection, Archived, "show-archived")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The settings window lies at the top left, its view switcher's five
// buttons side by side in the middle of its header, 100 pixels each.
bool isSettings(const bench::ShownWindow& window)
{
    return window.x < 50 && window.y < 50 && window.width > 500 && window.width < 900;
}

void BM_SettingsPanes(benchmark::State& state)
{
    flow(state, [](Program& program) {
        if (!program.activate(application, "settings") || !program.settle())
            return false;
        for (int pane : { 1, 2, 3, 4, 0 }) {
            auto settings = program.window(isSettings);
            bench::clickAt(settings.x + settings.width / 2 + (pane - 2) * 100, settings.y + 30);
            if (!program.settle())
                return false;
        }
        return true;
    });
}
BENCHMARK(BM_SettingsPanes)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The Privacy pane's switch (its first row, at the right) turns blocking
// off and on again, which prepares the built-in rules and the filter lists
// for every page once more.
void BM_FilterLists(benchmark::State& state)
{
    flow(state, [](Program& program) {
        if (!program.activate(application, "settings") || !program.settle())
            return false;
        auto settings = program.window(isSettings);
        bench::clickAt(settings.x + settings.width / 2, settings.y + 30);
        if (!program.settle())
            return false;
        for (int flip = 0; flip < 2; ++flip) {
            bench::clickAt(settings.x + settings.width - 56, settings.y + 100);
            if (!program.settle())
                return false;
            const char* shot = g_getenv("TAVRO_HOLDS_SHOT");
            if (flip == 0 && shot)
                bench::outputOf({ "import", "-window", "root", shot });
        }
        return true;
    });
}
BENCHMARK(BM_FilterLists)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Besides the whole flow's, `typingHoldMs` is the longest hold from the
// first key typed until the program is quiet again.
void BM_CommandBar(benchmark::State& state)
{
    flow(state, [&state](Program& program) {
        auto main = program.window(isMainWindow);
        bench::outputOf({ "xdotool", "windowfocus", "--sync", main.id });
        if (!program.activate(window1, "open-location") || !program.settle())
            return false;
        gint64 typing = g_get_monotonic_time();
        bench::outputOf({ "xdotool", "type", "--delay", "50", "visit 12" });
        if (!program.settle())
            return false;
        double longest = 0;
        for (const auto& hold : program.holds(typing, g_get_monotonic_time()))
            longest = std::max(longest, hold.milliseconds);
        state.counters["typingHoldMs"] = longest;
        bench::outputOf({ "xdotool", "key", "Escape" });
        return true;
    });
}
BENCHMARK(BM_CommandBar)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_QuickSearch(benchmark::State& state)
{
    flow(state, [](Program& program) {
        if (!program.activate(application, "toggle-quick-search") || !program.settle())
            return false;
        bench::outputOf({ "xdotool", "type", "--delay", "50", "visit 12" });
        return program.settle() && program.activate(application, "toggle-quick-search");
    });
}
BENCHMARK(BM_QuickSearch)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The confirmation lies at the top left too, narrower than the settings;
// "Clear" is its right button.
void BM_ClearHistory(benchmark::State& state)
{
    flow(state, [](Program& program) {
        if (!program.activate(application, "clear-history") || !program.settle())
            return false;
        auto question = program.window([](const bench::ShownWindow& window) { return window.width > 0 && window.width < 450; });
        bench::clickAt(question.x + question.width * 3 / 4, question.y + question.height - 20);
        return true;
    });
}
BENCHMARK(BM_ClearHistory)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// A second launch with the file's address, which the running program opens;
// its question, found by its words ("Allow a download…": an earlier flow's
// sheet may still be up), is answered "Allow Once" (its left button).
void BM_Download(benchmark::State& state)
{
    flow(state, [](Program& program) {
        program.run.runToEnd({ programBesideThisOne().string(), program.server.url() });
        bench::ShownWindow question;
        bool asked = Program::until([&] {
            std::istringstream ids(bench::outputOf({ "xdotool", "search", "--all", "--onlyvisible", "--pid",
                std::to_string(program.run.pid()), "--name", "^Allow " }));
            std::string id;
            if (!std::getline(ids, id))
                return false;
            for (const auto& shown : bench::shownWindowsOf(program.run.pid())) {
                if (shown.id == id)
                    question = shown;
            }
            return question.width > 0;
        });
        if (!asked)
            return false;
        bench::clickAt(question.x + question.width / 4, question.y + question.height - 20);
        auto placed = program.run.home() / "Downloads" / "file.bin";
        return Program::until([&] {
            std::error_code error;
            return std::filesystem::file_size(placed, error) == downloadSize && !error;
        });
    });
}
BENCHMARK(BM_Download)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// A second window, over the same space of 1,000 tabs, keeps the program
// running when the first one closes; each is a flow of its own.
void BM_NewWindowOver1000Tabs(benchmark::State& state)
{
    flow(state, [](Program& program) { return program.activate(application, "new-window"); });
}
BENCHMARK(BM_NewWindowOver1000Tabs)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The closed window is taken apart, and its rows freed, as idle work once
// the program has answered the close: the flow watches the two seconds after
// it as well, where those pieces run.
void BM_CloseWindowOf1000Tabs(benchmark::State& state)
{
    flow(state, [](Program& program) {
        if (!program.activate(window1, "close-window"))
            return false;
        g_usleep(2 * G_USEC_PER_SEC);
        return true;
    });
}
BENCHMARK(BM_CloseWindowOf1000Tabs)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
