// The History list of the Library over 100,000 stored visits, without
// widgets: making its model (the store's read of the newest visits and the
// first filter, what opening the panel reads), refiltering it for one more
// typed character of a search, and the store's grouping of the shown rows
// into days.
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

// The store's read alone, before any row is copied.
void readingTheNewestVisits(benchmark::State& state)
{
    auto store = historyStore();
    for (auto _ : state)
        benchmark::DoNotOptimize(store->latestVisits(BrowserStore::historyListFetchLimit));
}
BENCHMARK(readingTheNewestVisits)->Unit(benchmark::kMillisecond);

void searchKeystroke(benchmark::State& state)
{
    auto store = historyStore();
    auto model = store->historyListModel();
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

void groupingTheShownRowsIntoDays(benchmark::State& state)
{
    auto store = historyStore();
    auto model = store->historyListModel();
    auto calendar = Calendar::current();
    for (auto _ : state)
        benchmark::DoNotOptimize(historyDays(model->rows(), calendar));
}
BENCHMARK(groupingTheShownRowsIntoDays)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
