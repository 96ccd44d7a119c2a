// The History list of the Library over 100,000 stored visits, without
// widgets: making its model (the first piece of its read, what opening the
// panel waits for), the whole read of the newest visits it goes on with in
// the main loop's idle time, refiltering it for one more typed character of
// a search (the whole filter, and the first search that folds every visit's
// texts), and the store's grouping of the shown rows into days.
#include "platform/UserDefaults.h"
#include "store/BrowserStore.h"
#include "store/HistoryDay.h"
#include "store/Calendar.h"
#include "store/HistoryEntry.h"
#include "store/LibraryListModel.h"
#include "store/LibraryVisit.h"
#include "store/ModelContainer.h"
#include "store/ModelContext.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace tavro;

namespace {

std::shared_ptr<BrowserStore> historyStore()
{
    static std::shared_ptr<BrowserStore> store = [] {
        auto made = BrowserStore::make(ModelContainer::inMemory(), UserDefaults::inMemory("bench.library"), nullptr);
        Date now = std::chrono::system_clock::now();
        for (int i = 0; i < 100'000; ++i) {
            auto address = "https://site" + std::to_string(i % 700) + ".example/page/" + std::to_string(i);
            made->modelContext()->insert(std::make_shared<HistoryEntry>(*Url::parse(address),
                "Página número " + std::to_string(i) + " de la Bibliothèque", now - std::chrono::minutes(i)));
        }
        made->save();
        return made;
    }();
    return store;
}

void openingTheHistoryList(benchmark::State& state)
{
    auto store = historyStore();
    for (auto _ : state)
        benchmark::DoNotOptimize(store->historyListModel());
}
BENCHMARK(openingTheHistoryList)->Unit(benchmark::kMillisecond);

// Every piece of the read at once: all the work opening leaves for later.
void readingAndShowingTheNewestVisits(benchmark::State& state)
{
    auto store = historyStore();
    for (auto _ : state)
        benchmark::DoNotOptimize(store->historyListModel({}));
}
BENCHMARK(readingAndShowingTheNewestVisits)->Unit(benchmark::kMillisecond);

// One page of the newest visits as plain rows, and the same visits read
// as the store's objects, as the command bar reads them.
void readingOnePageOfVisits(benchmark::State& state)
{
    auto store = historyStore();
    for (auto _ : state)
        benchmark::DoNotOptimize(store->modelContext()->fetchVisitPage(std::nullopt, 100));
}
BENCHMARK(readingOnePageOfVisits)->Unit(benchmark::kMicrosecond);

void readingTheNewestVisits(benchmark::State& state)
{
    auto store = historyStore();
    for (auto _ : state)
        benchmark::DoNotOptimize(store->latestVisits(BrowserStore::historyListFetchLimit));
}
BENCHMARK(readingTheNewestVisits)->Unit(benchmark::kMillisecond);

// The whole filter of a keystroke, its pieces run at once.
void searchKeystroke(benchmark::State& state)
{
    auto store = historyStore();
    auto model = store->historyListModel({});
    const std::string typed = "BIBLIOTHEQUE site42";
    size_t length = 1;
    for (auto _ : state) {
        model->setQuery(typed.substr(0, length));
        model->refilter(true);
        benchmark::DoNotOptimize(model->rows().data());
        length = length % typed.size() + 1;
    }
}
BENCHMARK(searchKeystroke)->Unit(benchmark::kMillisecond);

// The first character typed, which folds the texts of every visit read.
void firstSearchKeystroke(benchmark::State& state)
{
    auto store = historyStore();
    for (auto _ : state) {
        state.PauseTiming();
        auto model = store->historyListModel({});
        model->setQuery("b");
        state.ResumeTiming();
        model->refilter(true);
        benchmark::DoNotOptimize(model->rows().data());
    }
}
BENCHMARK(firstSearchKeystroke)->Unit(benchmark::kMillisecond);

void groupingTheShownRowsIntoDays(benchmark::State& state)
{
    auto store = historyStore();
    auto model = store->historyListModel({});
    auto calendar = Calendar::current();
    for (auto _ : state)
        benchmark::DoNotOptimize(historyDays(model->rows(), calendar));
}
BENCHMARK(groupingTheShownRowsIntoDays)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
