// The filter lists' costs with Debian's copies of EasyList and EasyPrivacy:
// converting both to content-rule JSON (time, and the peak memory it adds),
// compiling the result with the web engine's store (time, and the longest
// the main loop waited meanwhile, with conversion on a worker as the updater
// does it), and putting the prepared lists on a page's user-content manager,
// which every navigation does. Run it on one core: `taskset -c 0`.
// Beside those, the longest the main loop waits while the program itself
// updates both lists (served on 127.0.0.1, converted, compiled, stored and
// prepared again) and while a later launch prepares them from the stored
// files: both must stay within 50 ms. Run those two without `taskset`: the
// worker and the compiler's process would share the main loop's one core.
#include "platform/Resources.h"
#include "platform/Task.h"
#include "platform/UserDefaults.h"
#include "site/ContentBlocker.h"
#include "site/FilterListUpdater.h"
#include "site/StoredFilterList.h"
#include "site/TextFile.h"
#include "site/WebKitRuleListStore.h"

#include <benchmark/benchmark.h>
#include <glib.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace tavro;

namespace {

const std::filesystem::path debianLists = "/usr/share/chromium/extensions/ublock-origin/assets/thirdparties/easylist";

struct PublishedLists {
    std::string easylist;
    std::string easyprivacy;
    bool isComplete() const { return !easylist.empty() && !easyprivacy.empty(); }
};

const PublishedLists& publishedLists()
{
    static const PublishedLists lists {
        readUtf8TextFile(debianLists / "easylist.txt").value_or(""),
        readUtf8TextFile(debianLists / "easyprivacy.txt").value_or(""),
    };
    return lists;
}

bool skipWithoutLists(benchmark::State& state)
{
    if (publishedLists().isComplete())
        return false;
    state.SkipWithError("EasyList or EasyPrivacy is missing: install webext-ublock-origin-chromium");
    return true;
}

// A field of /proc/self/status, in kB.
long statusKilobytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(field))
            return std::atol(line.c_str() + std::string_view(field).size());
    }
    return -1;
}

// Resets the process's peak resident size to its current one.
void resetPeakMemory()
{
    if (FILE* file = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", file);
        std::fclose(file);
    }
}

// Runs the main loop until the task ends (60 s at most), noting the longest
// time the loop went without running a 2 ms tick, and the most processor
// time the main thread spent between two ticks: on a busy machine a gap
// also holds the time the thread waited for a core, its busy time does not.
struct MainLoopRun {
    double longestGapMs = 0;
    double longestBusyMs = 0;
    bool finished = false;
};

double threadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

MainLoopRun runOnMainLoop(std::function<Task<void>()> work)
{
    MainLoopRun run;
    struct Tick {
        MainLoopRun* run;
        gint64 last = g_get_monotonic_time();
        double lastCpuMs = threadCpuMs();
    } tick { &run };
    guint timer = g_timeout_add(2, +[](gpointer data) -> gboolean {
        auto* tick = static_cast<Tick*>(data);
        gint64 now = g_get_monotonic_time();
        double cpuMs = threadCpuMs();
        tick->run->longestGapMs = std::max(tick->run->longestGapMs, (now - tick->last) / 1000.0);
        tick->run->longestBusyMs = std::max(tick->run->longestBusyMs, cpuMs - tick->lastCpuMs);
        tick->last = now;
        tick->lastCpuMs = cpuMs;
        return G_SOURCE_CONTINUE;
    }, &tick);
    spawn([&run, work = std::move(work)]() -> Task<void> {
        co_await work();
        run.finished = true;
    });
    gint64 limit = g_get_monotonic_time() + 60 * G_USEC_PER_SEC;
    while (!run.finished && g_get_monotonic_time() < limit)
        g_main_context_iteration(nullptr, TRUE);
    g_source_remove(timer);
    return run;
}

std::filesystem::path scratchFolder()
{
    static const std::filesystem::path folder = [] {
        char* made = g_dir_make_tmp("tavro-filterlists-XXXXXX", nullptr);
        std::filesystem::path path = made ? made : "/tmp/tavro-filterlists";
        g_free(made);
        return path;
    }();
    return folder;
}

// The memory one conversion of both lists adds at its peak over what the
// process held before (the list texts are read already). First, so that no
// earlier conversion has left freed memory behind to be reused.
void BM_ConvertPeakMemory(benchmark::State& state)
{
    if (skipWithoutLists(state))
        return;
    const auto& lists = publishedLists();
    long before = 0;
    long peak = 0;
    for (auto _ : state) {
        resetPeakMemory();
        before = statusKilobytes("VmRSS:");
        {
            auto easylist = FilterListUpdater::convertToJSON(lists.easylist);
            auto easyprivacy = FilterListUpdater::convertToJSON(lists.easyprivacy);
            benchmark::DoNotOptimize(easylist);
            benchmark::DoNotOptimize(easyprivacy);
            peak = statusKilobytes("VmHWM:");
        }
    }
    state.counters["addedPeakMB"] = (peak - before) / 1024.0;
    state.counters["processPeakMB"] = peak / 1024.0;
}
BENCHMARK(BM_ConvertPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ConvertEasyListAndEasyPrivacy(benchmark::State& state)
{
    if (skipWithoutLists(state))
        return;
    const auto& lists = publishedLists();
    size_t bytes = 0;
    for (auto _ : state) {
        auto easylist = FilterListUpdater::convertToJSON(lists.easylist);
        auto easyprivacy = FilterListUpdater::convertToJSON(lists.easyprivacy);
        bytes = easylist->size() + easyprivacy->size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["inputMB"] = (lists.easylist.size() + lists.easyprivacy.size()) / 1e6;
    state.counters["jsonMB"] = bytes / 1e6;
}
BENCHMARK(BM_ConvertEasyListAndEasyPrivacy)->Unit(benchmark::kMillisecond)->MinTime(3);

// As the updater does it: each list converted on a worker, then compiled by
// the engine's store under a fresh identifier, so nothing is looked up. The
// main loop runs a 2 ms tick meanwhile; the longest wait for it is noted for
// each step.
void BM_ConvertOnWorkerAndCompile(benchmark::State& state)
{
    if (skipWithoutLists(state))
        return;
    WebKitRuleListStore store(scratchFolder() / "Compiled");
    double conversionGap = 0;
    double compileGap = 0;
    double compileSeconds = 0;
    int round = 0;
    for (auto _ : state) {
        ++round;
        std::vector<std::string> converted;
        auto conversion = runOnMainLoop([&]() -> Task<void> {
            for (const auto* text : { &publishedLists().easylist, &publishedLists().easyprivacy }) {
                auto work = runOnWorker([text] { return FilterListUpdater::convertToJSON(*text).value_or(""); });
                converted.push_back(co_await std::move(work));
            }
        });
        bool compiledAll = true;
        gint64 start = g_get_monotonic_time();
        auto compile = runOnMainLoop([&]() -> Task<void> {
            for (size_t i = 0; i < converted.size(); ++i) {
                auto work = store.compile("bench." + std::to_string(round) + "." + std::to_string(i), std::move(converted[i]));
                auto compiled = co_await std::move(work);
                compiledAll = compiledAll && compiled.list;
            }
        });
        compileSeconds += (g_get_monotonic_time() - start) / 1e6;
        conversionGap = std::max(conversionGap, conversion.longestGapMs);
        compileGap = std::max(compileGap, compile.longestGapMs);
        if (!conversion.finished || !compile.finished || !compiledAll) {
            state.SkipWithError("the engine did not compile the lists");
            break;
        }
    }
    state.counters["compileMsPerRound"] = compileSeconds * 1000 / std::max(round, 1);
    state.counters["conversionLongestGapMs"] = conversionGap;
    state.counters["compileLongestGapMs"] = compileGap;
}
BENCHMARK(BM_ConvertOnWorkerAndCompile)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// One navigation's share: the manager emptied and the base list, EasyList
// and EasyPrivacy put on it again, with a web view attached as on a page.
void BM_ContentBlockerApply(benchmark::State& state)
{
    if (skipWithoutLists(state))
        return;
    const auto& lists = publishedLists();
    std::vector<StoredFilterList> stored {
        { "easylist", FilterListUpdater::convertToJSON(lists.easylist).value_or("") },
        { "easyprivacy", FilterListUpdater::convertToJSON(lists.easyprivacy).value_or("") },
    };
    auto defaults = UserDefaults::inMemory("bench.FilterLists");
    defaults->set(ContentBlocker::allowlistKey, nlohmann::json { "allowed1.example", "allowed2.example" });
    ContentBlocker blocker(ContentBlocker::Collaborators {
        .defaults = defaults,
        .store = std::make_shared<WebKitRuleListStore>(scratchFolder() / "Prepared"),
        .baseRules = [] { return shippedText("ContentBlockRules.json"); },
        .storedLists = [stored] { return stored; },
    });
    auto prepared = runOnMainLoop([&]() -> Task<void> { co_await blocker.preparationTask(); });
    if (!prepared.finished || blocker.ruleLists().size() != 3) {
        state.SkipWithError("the lists were not prepared");
        return;
    }

    GtkWidget* view = nullptr;
    WebKitUserContentManager* manager = webkit_user_content_manager_new();
    if (gtk_init_check()) {
        view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", manager, nullptr));
        g_object_ref_sink(view);
    }
    for (auto _ : state)
        blocker.apply(manager, std::string("news.example"));
    state.counters["withWebView"] = view ? 1 : 0;
    if (view)
        g_object_unref(view);
    g_object_unref(manager);
}
BENCHMARK(BM_ContentBlockerApply)->Unit(benchmark::kMicrosecond);

// The published lists as an update fetches them, from 127.0.0.1.
class ListServer {
public:
    ListServer()
        : server_(soup_server_new(nullptr, nullptr))
    {
        bodies_["/easylist.txt"] = publishedLists().easylist;
        bodies_["/easyprivacy.txt"] = publishedLists().easyprivacy;
        soup_server_add_handler(server_, nullptr, +[](SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data) {
            auto* bodies = static_cast<std::map<std::string, std::string>*>(data);
            auto found = bodies->find(path);
            if (found == bodies->end()) {
                soup_server_message_set_status(message, 404, nullptr);
                return;
            }
            soup_server_message_set_status(message, 200, nullptr);
            soup_server_message_set_response(message, "text/plain", SOUP_MEMORY_STATIC, found->second.data(), found->second.size());
        }, &bodies_, nullptr);
        GError* error = nullptr;
        if (soup_server_listen_local(server_, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
            GSList* uris = soup_server_get_uris(server_);
            if (uris) {
                char* text = g_uri_to_string(static_cast<GUri*>(uris->data));
                base_ = text;
                g_free(text);
            }
            g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
        }
        g_clear_error(&error);
    }
    ~ListServer() { g_object_unref(server_); }

    bool isListening() const { return !base_.empty(); }
    std::vector<FilterListUpdater::Source> sources() const
    {
        std::string base = base_.ends_with('/') ? base_.substr(0, base_.size() - 1) : base_;
        return { { "easylist", base + "/easylist.txt" }, { "easyprivacy", base + "/easyprivacy.txt" } };
    }

private:
    SoupServer* server_;
    std::map<std::string, std::string> bodies_;
    std::string base_;
};

// One profile of the program: its defaults, its "FilterLists" folder and the
// engine's store of compiled lists beside it.
struct Profile {
    std::filesystem::path folder;
    std::shared_ptr<UserDefaults> defaults;

    std::filesystem::path listsFolder() const { return folder / "FilterLists"; }

    // A content blocker as a launch makes it.
    std::shared_ptr<ContentBlocker> launchBlocker() const
    {
        return std::make_shared<ContentBlocker>(ContentBlocker::Collaborators {
            .defaults = defaults,
            .store = std::make_shared<WebKitRuleListStore>(listsFolder() / "Compiled"),
            .baseRules = [] { return shippedText("ContentBlockRules.json"); },
            .storedLists = [folder = listsFolder()] { return readStoredFilterLists(folder); },
        });
    }
};

Profile freshProfile(const std::string& name)
{
    static int made = 0;
    auto folder = scratchFolder() / (name + "." + std::to_string(++made));
    std::filesystem::create_directories(folder);
    return { folder, UserDefaults::inMemory("bench.FilterLists." + folder.filename().string()) };
}

// A forced update of both lists into a fresh profile, as the program runs
// it: downloaded from 127.0.0.1, converted, compiled, stored, and the
// content blocker's lists prepared again. The main loop's longest wait is
// noted for the whole update.
void BM_UpdateLongestMainLoopGap(benchmark::State& state)
{
    if (skipWithoutLists(state))
        return;
    ListServer server;
    if (!server.isListening()) {
        state.SkipWithError("the local list server did not start");
        return;
    }
    double longestGap = 0;
    double longestBusy = 0;
    double seconds = 0;
    for (auto _ : state) {
        auto profile = freshProfile("update");
        auto blocker = profile.launchBlocker();
        FilterListUpdater updater(FilterListUpdater::Collaborators {
            .defaults = profile.defaults,
            .blocking = blocker.get(),
            .compileList = [blocker](std::string identifier, std::string json) {
                return blocker->compileFilterList(std::move(identifier), std::move(json));
            },
            .sources = [&server] { return server.sources(); },
            .folder = profile.listsFolder(),
            .now = [] { return std::chrono::system_clock::now(); },
            .download = {},
        });
        auto result = FilterListUpdateResult::failed;
        gint64 start = g_get_monotonic_time();
        auto run = runOnMainLoop([&]() -> Task<void> { result = co_await updater.update(true); });
        seconds += (g_get_monotonic_time() - start) / 1e6;
        longestGap = std::max(longestGap, run.longestGapMs);
        longestBusy = std::max(longestBusy, run.longestBusyMs);
        if (!run.finished || result != FilterListUpdateResult::succeeded || blocker->ruleLists().size() != 3) {
            state.SkipWithError("the update did not store and prepare both lists");
            break;
        }
    }
    state.counters["updateSeconds"] = seconds / std::max<double>(state.iterations(), 1);
    state.counters["longestGapMs"] = longestGap;
    state.counters["longestBusyMs"] = longestBusy;
}
BENCHMARK(BM_UpdateLongestMainLoopGap)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// Launches with both lists stored and compiled, and their digests recorded:
// each launch's blocker reads the stored files and prepares the base list
// and both filter lists. The main loop's longest wait is noted meanwhile.
void BM_LaunchLongestMainLoopGap(benchmark::State& state)
{
    if (skipWithoutLists(state))
        return;
    auto profile = freshProfile("launch");
    std::filesystem::create_directories(profile.listsFolder());
    bool stored = true;
    for (const auto& [identifier, text] : { std::pair { "easylist", &publishedLists().easylist }, std::pair { "easyprivacy", &publishedLists().easyprivacy } }) {
        auto json = FilterListUpdater::convertToJSON(*text);
        stored = stored && json && !FilterListUpdater::writeList(profile.listsFolder(), *json, identifier);
    }
    // The first launch compiles; the ones measured find every list compiled.
    auto first = profile.launchBlocker();
    auto compiled = runOnMainLoop([&]() -> Task<void> { co_await first->preparationTask(); });
    if (!stored || !compiled.finished || first->ruleLists().size() != 3) {
        state.SkipWithError("the stored lists were not compiled");
        return;
    }
    double longestGap = 0;
    double longestBusy = 0;
    for (auto _ : state) {
        auto blocker = profile.launchBlocker();
        auto run = runOnMainLoop([&]() -> Task<void> { co_await blocker->preparationTask(); });
        longestGap = std::max(longestGap, run.longestGapMs);
        longestBusy = std::max(longestBusy, run.longestBusyMs);
        if (!run.finished || blocker->ruleLists().size() != 3) {
            state.SkipWithError("the launch did not prepare the stored lists");
            break;
        }
    }
    state.counters["longestGapMs"] = longestGap;
    state.counters["longestBusyMs"] = longestBusy;
}
BENCHMARK(BM_LaunchLongestMainLoopGap)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(scratchFolder(), ignored);
    return 0;
}
