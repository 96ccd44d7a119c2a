// Launch read of a large store, one save after a single change, and the
// first key typed into the command bar after a launch.
// A store with 1,000 open tabs, 5,000 archived tabs, 100,000 visits and
// 1,000 bookmarks.
#include "BenchStore.h"
#include "FreshProcess.h"
#include "commandbar/CommandBarModel.h"
#include "commandbar/CommandBarSources.h"
#include "platform/UserDefaults.h"
#include "store/Bookmark.h"
#include "store/BrowserStore.h"

#include <benchmark/benchmark.h>
#include <glib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

using namespace tavro;

namespace {

struct LargeStore : bench::BenchStore {

    LargeStore()
    {
        auto context = fillingContext();
        Date now = std::chrono::system_clock::now();
        auto space = Uuid::random();
        context->insert(std::make_shared<Space>(space, "Personal", "sunset+rose@80", "house", 0, now));
        for (int i = 0; i < 6000; ++i) {
            bool archived = i >= 1000;
            auto url = Url::parse("https://site" + std::to_string(i) + ".example/page?i=" + std::to_string(i));
            auto tab = std::make_shared<Tab>(Uuid::random(), url, "Page " + std::to_string(i), std::nullopt, now, now, archived);
            // Saved page state is large and must not be read at launch.
            tab->setInteractionState(Bytes(4096, uint8_t(i)));
            context->insert(tab);
            if (!archived)
                context->insert(std::make_shared<SidebarEntry>(Uuid::random(), tab->id(), false, space, std::nullopt, i));
        }
        for (int i = 0; i < 100000; ++i) {
            auto url = *Url::parse("https://visited" + std::to_string(i % 5000) + ".example/article/" + std::to_string(i));
            context->insert(std::make_shared<HistoryEntry>(url, "Visited page " + std::to_string(i), now - std::chrono::seconds(i)));
        }
        for (int i = 0; i < 1000; ++i) {
            auto url = *Url::parse("https://www.saved" + std::to_string(i % 300) + ".example/recipes/" + std::to_string(i));
            context->insert(std::make_shared<Bookmark>(url, "Saved recipe " + std::to_string(i), now - std::chrono::hours(i)));
        }
        context->save();
    }
};

LargeStore& largeStore()
{
    static LargeStore store;
    return store;
}

void LaunchRead(benchmark::State& state)
{
    auto& store = largeStore();
    for (auto _ : state) {
        auto launched = store.launch();
        benchmark::DoNotOptimize(launched->allEntries().size());
        if (launched->allEntries().size() != 1000 || launched->modelContext()->saveCount() != 0)
            state.SkipWithError("the launch read did not find the store as made");
    }
}
BENCHMARK(LaunchRead)->Unit(benchmark::kMillisecond);

void SaveAfterOneChange(benchmark::State& state)
{
    auto launched = largeStore().launch();
    auto tab = launched->tabs().begin()->second;
    // The benchmark runs this function more than once on one store: titles
    // must differ across runs too, or a change would be no change.
    static int i = 0;
    for (auto _ : state) {
        tab->setTitle("Title " + std::to_string(++i));
        if (!launched->save() || launched->modelContext()->rowsWrittenBySave() != 1) {
            state.SkipWithError("the save wrote more than the changed row");
            break;
        }
    }
}
BENCHMARK(SaveAfterOneChange)->Unit(benchmark::kMillisecond);

constexpr const char* firstKeyFlag = "--first-key";

double threadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

double sinceMs(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The main loop's turns, watched by a 2 ms tick: the longest the loop went
// without running it, and the most processor time the main thread spent
// between two ticks (on a busy machine a gap also holds the time the thread
// waited for a core; its busy time does not).
struct HoldWatch {
    gint64 last = g_get_monotonic_time();
    double lastCpuMs = threadCpuMs();
    double longestGapMs = 0;
    double longestBusyMs = 0;
    guint timer = 0;

    HoldWatch()
    {
        timer = g_timeout_add(2, +[](gpointer data) -> gboolean {
            static_cast<HoldWatch*>(data)->tick();
            return G_SOURCE_CONTINUE;
        }, this);
    }
    ~HoldWatch() { g_source_remove(timer); }

    void tick()
    {
        gint64 now = g_get_monotonic_time();
        double cpuMs = threadCpuMs();
        longestGapMs = std::max(longestGapMs, (now - last) / 1000.0);
        longestBusyMs = std::max(longestBusyMs, cpuMs - lastCpuMs);
        last = now;
        lastCpuMs = cpuMs;
    }
    // Work done outside the loop counts as one hold.
    void hold(double wallMs, double cpuMs)
    {
        longestGapMs = std::max(longestGapMs, wallMs);
        longestBusyMs = std::max(longestBusyMs, cpuMs);
        last = g_get_monotonic_time();
        lastCpuMs = threadCpuMs();
    }
};

// Runs the main loop until `done` holds; false after 60 s.
bool runLoopUntil(const std::function<bool()>& done)
{
    gint64 limit = g_get_monotonic_time() + 60 * G_USEC_PER_SEC;
    while (!done()) {
        if (g_get_monotonic_time() > limit)
            return false;
        g_main_context_iteration(nullptr, TRUE);
    }
    return true;
}

// The child's side of FirstKeyAfterLaunch: launches the store as the program
// does and makes the command bar's sources, as the launch does next. With
// `atOnce`, the first key is typed right then, before the main loop ever
// turned; else once the sources are read. Prints, in milliseconds: the first
// key's answer (opening the bar and typing "v"), the time from the sources'
// making until the answer holds the completion from the history, the main
// loop's longest hold and longest busy stretch over that time, and the
// store's own launch read.
int runFirstKey(const char* storeFile, bool atOnce)
{
    auto launchStart = std::chrono::steady_clock::now();
    auto container = openModelContainer(storeFile, [] { return std::chrono::system_clock::now(); });
    auto store = BrowserStore::make(container, UserDefaults::inMemory("bench"), nullptr);
    double launchMs = sinceMs(launchStart);
    Uuid space = store->spaces().front()->id();

    HoldWatch watch;
    auto start = std::chrono::steady_clock::now();
    double startCpu = threadCpuMs();
    auto sources = CommandBarSources::of(store);
    watch.hold(sinceMs(start), threadCpuMs() - startCpu);

    std::unique_ptr<CommandBarModel> model;
    double keyMs = 0;
    auto typeFirstKey = [&] {
        auto keyStart = std::chrono::steady_clock::now();
        double keyCpu = threadCpuMs();
        model = std::make_unique<CommandBarModel>(store, CommandBarMode::newTab, space, std::nullopt, "", SearchEngine::google);
        model->edit("v", true);
        keyMs = sinceMs(keyStart);
        watch.hold(keyMs, threadCpuMs() - keyCpu);
    };
    // The loop's last turn before a condition held counts too: the tick
    // that would have noted it never runs.
    auto runUntil = [&](const std::function<bool()>& done) {
        bool held = runLoopUntil(done);
        watch.tick();
        return held;
    };
    if (atOnce)
        typeFirstKey();
    else if (!runUntil([&] { return !sources->isStale(); }))
        return 1;
    if (!atOnce)
        typeFirstKey();
    auto answered = [&] { return model->completion.get() && model->completion.get()->address.starts_with("visited"); };
    if (!runUntil([&] { return answered() && !sources->isStale(); }))
        return 1;
    double answeredMs = sinceMs(start);
    std::printf("%f %f %f %f %f\n", keyMs, answeredMs, watch.longestGapMs, watch.longestBusyMs, launchMs);
    return 0;
}

// Each iteration starts this program again on the large store's file and
// types the first key into the command bar after the launch: at once, before
// the main loop ever turned, or once the history and bookmarks are read.
// The iteration's time is the key's answer; the counters give the worst of
// the iterations for the main loop's longest hold (and busy stretch) from the
// launch until the key's answer held the history's completion, and the mean
// time to that full answer.
void FirstKeyAfterLaunch(benchmark::State& state, bool atOnce)
{
    auto file = largeStore().storeFile.string();
    double longestHold = 0;
    double longestBusy = 0;
    double answeredTotal = 0;
    double launchTotal = 0;
    int runs = 0;
    for (auto _ : state) {
        auto printed = bench::runFreshProcess({ firstKeyFlag, file, atOnce ? "at-once" : "when-read" });
        double keyMs = 0, answeredMs = 0, holdMs = 0, busyMs = 0, launchMs = 0;
        if (!printed || std::sscanf(printed->c_str(), "%lf %lf %lf %lf %lf", &keyMs, &answeredMs, &holdMs, &busyMs, &launchMs) != 5) {
            state.SkipWithError("the fresh process did not answer the first key");
            break;
        }
        state.SetIterationTime(keyMs / 1000);
        longestHold = std::max(longestHold, holdMs);
        longestBusy = std::max(longestBusy, busyMs);
        answeredTotal += answeredMs;
        launchTotal += launchMs;
        ++runs;
    }
    if (runs > 0) {
        state.counters["longestHoldMs"] = longestHold;
        state.counters["longestBusyMs"] = longestBusy;
        state.counters["fullAnswerMs"] = answeredTotal / runs;
        state.counters["storeLaunchMs"] = launchTotal / runs;
    }
}
BENCHMARK_CAPTURE(FirstKeyAfterLaunch, keyWhenRead, false)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FirstKeyAfterLaunch, keyAtOnce, true)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], firstKeyFlag) == 0)
        return runFirstKey(argv[2], std::strcmp(argv[3], "at-once") == 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
