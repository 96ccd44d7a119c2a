// Launch read of a large store, and one save after a single change.
// A store with 1,000 open tabs, 5,000 archived tabs and 100,000 visits.
#include "BenchStore.h"
#include "platform/UserDefaults.h"
#include "store/BrowserStore.h"

#include <benchmark/benchmark.h>
#include <glib.h>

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

} // namespace

BENCHMARK_MAIN();
