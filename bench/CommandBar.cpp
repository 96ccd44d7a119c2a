// The command bar over a large store: opening it (reading the history, the
// bookmarks and the tabs, building the completion index and the first rows)
// and one keystroke's update of the completion and the rows.
// A store with 100,000 visits, 10,000 bookmarks and 1,000 open tabs.
#include "commandbar/CommandBarModel.h"
#include "BenchStore.h"
#include "platform/UserDefaults.h"
#include "store/Bookmark.h"
#include "store/BrowserStore.h"
#include "store/HistoryEntry.h"
#include "store/SidebarEntry.h"
#include "store/Space.h"
#include "store/Tab.h"

#include <benchmark/benchmark.h>
#include <glib.h>

#include <filesystem>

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

LargeStore& largeStore()
{
    static LargeStore store;
    return store;
}

std::shared_ptr<BrowserStore>& launchedStore()
{
    static std::shared_ptr<BrowserStore> store = largeStore().launch();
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

BENCHMARK_MAIN();
