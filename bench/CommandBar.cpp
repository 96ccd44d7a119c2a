// The command bar over a large store: its first opening in a fresh process
// (cold), a later opening with nothing changed (warm) and one after a visit,
// each also with the first key typed in it, and one keystroke's update of the
// completion and the rows.
// A store with 100,000 visits, 10,000 bookmarks and 1,000 open tabs.
#include "commandbar/CommandBarModel.h"
#include "commandbar/CommandBarSources.h"
#include "BenchStore.h"
#include "FreshProcess.h"
#include "platform/UserDefaults.h"
#include "store/Bookmark.h"
#include "store/BrowserStore.h"
#include "store/HistoryEntry.h"
#include "store/SidebarEntry.h"
#include "store/Space.h"
#include "store/Tab.h"

#include <benchmark/benchmark.h>
#include <glib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

using namespace tavro;

namespace {

struct LargeStore : bench::BenchStore {
    Uuid space = Uuid::random();

    LargeStore()
    {
        auto context = fillingContext();
        Date now = std::chrono::system_clock::now();
        context->insert(std::make_shared<Space>(space, "Personal", "sunset+rose@80", "house", 0, now));
        for (int i = 0; i < 1000; ++i) {
            auto url = Url::parse("https://tab" + std::to_string(i) + ".example/docs/page-" + std::to_string(i));
            auto tab = std::make_shared<Tab>(Uuid::random(), url, "Open tab " + std::to_string(i), std::nullopt, now,
                now - std::chrono::minutes(i), false);
            context->insert(tab);
            context->insert(std::make_shared<SidebarEntry>(Uuid::random(), tab->id(), i % 50 == 0, space, std::nullopt, i));
        }
        for (int i = 0; i < 10000; ++i) {
            auto url = *Url::parse("https://www.saved" + std::to_string(i % 3000) + ".example/recipes/" + std::to_string(i));
            context->insert(std::make_shared<Bookmark>(url, "Saved recipe " + std::to_string(i), now - std::chrono::hours(i)));
        }
        for (int i = 0; i < 100000; ++i) {
            auto url = *Url::parse("https://visited" + std::to_string(i % 5000) + ".example/article/" + std::to_string(i));
            context->insert(std::make_shared<HistoryEntry>(url, "Visited page " + std::to_string(i), now - std::chrono::seconds(i * 60)));
        }
        context->save();
    }
};

// The one space of the large store, as a fresh process finds it.
Uuid largeStoreSpace(BrowserStore& store)
{
    return store.spaces().front()->id();
}

LargeStore& largeStore()
{
    static LargeStore store;
    return store;
}

// Runs the main loop until the store's history and bookmarks are read and
// taken in by the command bar's sources (a worker reads them); false after 60 s.
bool waitForSources(CommandBarSources& sources)
{
    gint64 limit = g_get_monotonic_time() + 60 * G_USEC_PER_SEC;
    while (sources.isStale()) {
        if (g_get_monotonic_time() > limit)
            return false;
        g_main_context_iteration(nullptr, TRUE);
    }
    return true;
}

// Launched, with the launch's read of the bar's sources done.
std::shared_ptr<BrowserStore>& launchedStore()
{
    static std::shared_ptr<BrowserStore> store = [] {
        auto launched = largeStore().launch();
        waitForSources(*CommandBarSources::of(launched));
        return launched;
    }();
    return store;
}

std::unique_ptr<CommandBarModel> openBar()
{
    auto& store = launchedStore();
    return std::make_unique<CommandBarModel>(store, CommandBarMode::newTab, largeStore().space, std::nullopt, "",
        SearchEngine::google);
}

void OpenCommandBar(benchmark::State& state)
{
    launchedStore(); // making and launching the store is not the bar's cost
    for (auto _ : state) {
        auto model = openBar();
        benchmark::DoNotOptimize(model->results.get().size());
        if (model->results.get().size() != 6) {
            state.SkipWithError("the bar did not open with six recent tabs");
            break;
        }
        // Closing the bar is not part of opening it (CloseCommandBar).
        state.PauseTiming();
        model.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(OpenCommandBar)->Unit(benchmark::kMillisecond);

// An opening right after one new visit, and with `firstKey` the first key
// typed in it, which needs the history, the bookmarks and the index: the new
// visit is merged into the kept history and the index built again. With
// `idle`, the main loop was idle between the visit and the opening, as it is
// while a person reads a page, and did that work.
void OpenAfterAVisit(benchmark::State& state, bool idle, bool firstKey)
{
    auto& store = launchedStore();
    openBar()->edit("v", true);
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto url = *Url::parse("https://fresh" + std::to_string(++i) + ".example/");
        store->modelContext()->insert(std::make_shared<HistoryEntry>(url, "Fresh", store->now()));
        if (idle) {
            while (g_main_context_iteration(nullptr, false)) { }
        }
        state.ResumeTiming();
        auto model = openBar();
        if (firstKey)
            model->edit("f", true);
        benchmark::DoNotOptimize(model->results.get().size());
        state.PauseTiming();
        if (firstKey && !model->completion.get()) {
            state.SkipWithError("the first key found no completion");
            break;
        }
        model.reset();
        state.ResumeTiming();
    }
}
BENCHMARK_CAPTURE(OpenAfterAVisit, idleBetween, true, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OpenAfterAVisit, noIdleBetween, false, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OpenAfterAVisit, idleBetweenThenAKey, true, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OpenAfterAVisit, noIdleBetweenThenAKey, false, true)->Unit(benchmark::kMillisecond);

constexpr const char* coldOpenFlag = "--cold-open";

// The child's side of ColdFirstOpen: launches the store as the program does
// (with `prepared`, also letting the main loop go idle, when the program
// reads the bar's sources), then times the first opening only and prints it
// in nanoseconds.
int runColdOpen(const char* storeFile, bool prepared)
{
    auto container = openModelContainer(storeFile, [] { return std::chrono::system_clock::now(); });
    auto store = BrowserStore::make(container, UserDefaults::inMemory("bench"), nullptr);
    auto sources = CommandBarSources::of(store);
    if (prepared && !waitForSources(*sources))
        return 1;
    auto start = std::chrono::steady_clock::now();
    auto model = std::make_unique<CommandBarModel>(store, CommandBarMode::newTab, largeStoreSpace(*store), std::nullopt,
        "", SearchEngine::google);
    auto opened = std::chrono::steady_clock::now();
    if (model->results.get().size() != 6)
        return 1;
    // The first key typed before the main loop was ever idle: the rows then
    // answer with what is read so far.
    auto typing = std::chrono::steady_clock::now();
    model->edit("v", true);
    auto typed = std::chrono::steady_clock::now();
    if (!waitForSources(*sources) || !model->completion.get())
        return 1;
    auto nanoseconds = [](auto elapsed) {
        return static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count());
    };
    std::printf("%lld %lld\n", nanoseconds(opened - start), nanoseconds(typed - typing));
    return 0;
}

// Each iteration starts this program again on the large store's file. The
// first opening after a launch pays for every allocation; with `prepared`
// the launch's read of the sources has landed, without it (a bar opened
// before it did) the first key typed answers from what is read so far and
// the read fills the rows in when it lands. Times the opening, or with
// `firstKey` that first key.
void ColdFirst(benchmark::State& state, bool prepared, bool firstKey)
{
    auto file = largeStore().storeFile.string();
    for (auto _ : state) {
        auto printed = bench::runFreshProcess({ coldOpenFlag, file, prepared ? "prepared" : "unprepared" });
        if (!printed) {
            state.SkipWithError("the fresh process did not open the bar");
            break;
        }
        long long openNanoseconds = 0;
        long long keyNanoseconds = 0;
        std::sscanf(printed->c_str(), "%lld %lld", &openNanoseconds, &keyNanoseconds);
        state.SetIterationTime((firstKey ? keyNanoseconds : openNanoseconds) / 1e9);
    }
}
BENCHMARK_CAPTURE(ColdFirst, openAfterLaunchIdle, true, false)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ColdFirst, openBeforeLaunchIdle, false, false)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ColdFirst, keyAfterLaunchIdle, true, true)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ColdFirst, keyBeforeLaunchIdle, false, true)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

void CloseCommandBar(benchmark::State& state)
{
    launchedStore();
    for (auto _ : state) {
        state.PauseTiming();
        auto model = openBar();
        state.ResumeTiming();
        model.reset();
    }
}
BENCHMARK(CloseCommandBar)->Unit(benchmark::kMillisecond);

// Each iteration is one edit: typing an address one character at a time
// (completions found, rows of every kind), then deleting back to nothing.
void KeystrokeTypingAnAddress(benchmark::State& state)
{
    auto model = openBar();
    const std::string typed = "visited42.example/article/4";
    std::size_t length = 0;
    bool growing = true;
    for (auto _ : state) {
        length = growing ? length + 1 : length - 1;
        if (length == typed.size())
            growing = false;
        else if (length == 0)
            growing = true;
        model->edit(typed.substr(0, length), growing);
        benchmark::DoNotOptimize(model->results.get().size());
    }
}
BENCHMARK(KeystrokeTypingAnAddress)->Unit(benchmark::kMicrosecond);

// Words that match nothing: every bookmark, visit and tab is looked at.
void KeystrokeMatchingNothing(benchmark::State& state)
{
    auto model = openBar();
    int i = 0;
    for (auto _ : state) {
        model->edit(++i % 2 ? "qqqx" : "qqqy", true);
        benchmark::DoNotOptimize(model->results.get().size());
    }
}
BENCHMARK(KeystrokeMatchingNothing)->Unit(benchmark::kMicrosecond);

// Words found in titles across the store: the lists fill up quickly.
void KeystrokeMatchingWords(benchmark::State& state)
{
    auto model = openBar();
    int i = 0;
    for (auto _ : state) {
        model->edit(++i % 2 ? "recipe 1" : "page 2", true);
        benchmark::DoNotOptimize(model->results.get().size());
    }
}
BENCHMARK(KeystrokeMatchingWords)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], coldOpenFlag) == 0)
        return runColdOpen(argv[2], std::strcmp(argv[3], "prepared") == 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
