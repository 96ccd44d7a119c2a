// Choosing the passages of one long page for a Deep Search answer: an
// article of 80,000 characters in paragraphs of ordinary sentences, some of
// them on the query, cut to one page's share. The whole choice (sentences,
// terms, weights and the greedy pick) runs on the main loop, so it must stay
// well under the time a person notices.
#include "deepsearch/DeepSearchModel.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

using namespace tavro;

namespace {

std::string articleText()
{
    static const char* sentences[] = {
        "The glacier retreated nearly two kilometres between 1950 and 2020, according to the survey.",
        "Meltwater from the ice feeds the river that runs through the valley below the town.",
        "Scientists measured the thickness of the ice with radar flown from a small aircraft.",
        "In winter the lake freezes over and villagers cross it on foot to reach the market.",
        "Tourism has grown since the road was paved, bringing both income and new pressures,",
        "and the local council now limits the number of buses that may climb the pass each day.",
        "Glaciers of this kind respond slowly to warming, so the changes seen today began decades ago.",
        "Records kept by the monastery describe the ice reaching the chapel in the eighteenth century.",
    };
    std::string text;
    int n = 0;
    while (text.size() < 80000) {
        text += sentences[n % 8];
        text += (n % 5 == 4) ? "\n\n" : (n % 8 == 4 ? "\n" : " ");
        ++n;
    }
    text.resize(80000);
    return text;
}

void BM_ExcerptOfALongPage(benchmark::State& state)
{
    const std::string text = articleText();
    for (auto _ : state) {
        auto excerpt = DeepSearchModel::excerpt(text, "Glacier retreat in the valley", "how fast is the glacier melting",
            DeepSearchModel::maximumShare);
        benchmark::DoNotOptimize(excerpt);
    }
}
BENCHMARK(BM_ExcerptOfALongPage)->Unit(benchmark::kMillisecond);

// The pipeline's own work between the reads and the model: five long pages
// cut to their passages within the shared budget, and the prompt built from
// them.
void BM_PassagesAndPromptOfFivePages(benchmark::State& state)
{
    const std::string text = articleText();
    std::vector<SummaryEngine::Passage> raw;
    for (int i = 0; i < 5; ++i)
        raw.push_back({ "Site " + std::to_string(i), "Glacier retreat " + std::to_string(i), text });
    const char* query = "how fast is the glacier melting";
    for (auto _ : state) {
        auto passages = DeepSearchModel::choosePassages(raw, query, DeepSearchModel::firstBudget);
        auto prompt = SummaryEngine::prompt(query, passages);
        benchmark::DoNotOptimize(prompt);
    }
}
BENCHMARK(BM_PassagesAndPromptOfFivePages)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
