// Typing in the Quick Search card over a large store: one keystroke through
// the whole card (the text's change, the edit's report on the next turn of
// the main loop, the model's completion lookup and the field showing it),
// the model's share of it alone, and the first keystroke of a showing,
// which builds the completion index from the store.
// A store with 100,000 visits and 10,000 bookmarks. Needs a display (run it
// under xvfb-run).
#include "BenchMainLoop.h"
#include "BenchStore.h"
#include "commandbar/CommandBarSources.h"
#include "commandbar/InlineCompletionIndex.h"
#include "quicksearch/QuickSearchView.h"
#include "store/Bookmark.h"
#include "store/BrowserStore.h"
#include "store/HistoryEntry.h"
#include "store/Space.h"

#include <benchmark/benchmark.h>
#include <gtkmm/window.h>

#include <chrono>
#include <string>

using namespace tavro;

namespace {

struct LargeStore : bench::BenchStore {
    LargeStore()
    {
        auto context = fillingContext();
        Date now = std::chrono::system_clock::now();
        context->insert(std::make_shared<Space>(Uuid::random(), "Personal", "sunset+rose@80", "house", 0, now));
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

// Launched, with the launch's read of the history and bookmarks (on a
// worker) landed in the index the command bar keeps.
std::shared_ptr<BrowserStore>& launchedStore()
{
    static LargeStore file;
    static std::shared_ptr<BrowserStore> store = [] {
        auto launched = file.launch();
        auto sources = CommandBarSources::of(launched);
        gint64 limit = g_get_monotonic_time() + 60 * G_USEC_PER_SEC;
        while (sources->isStale() && g_get_monotonic_time() < limit)
            g_main_context_iteration(nullptr, TRUE);
        return launched;
    }();
    return store;
}

// Where a showing's completion index comes from: read and keyed from the
// store at the first key, or the index the command bar keeps up to date.
enum class Index { fromStore, kept };

std::unique_ptr<QuickSearchModel> makeModel(Index index)
{
    auto store = launchedStore();
    std::function<InlineCompletionIndex()> completions = QuickSearchModel::keptCompletions(store);
    if (index == Index::fromStore)
        completions = [store] { return InlineCompletionIndex::fromStore(*store, std::chrono::system_clock::now()); };
    return std::make_unique<QuickSearchModel>(QuickSearchModel::Collaborators {
        [] { return SearchEngine(SearchEngine::google); },
        [] { return std::chrono::system_clock::now(); },
        std::move(completions),
    });
}

// An address typed one character at a time and deleted again, as the
// field reports it: typing may complete, deleting may not.
struct Typist {
    const std::string typed = "visited42.example/article/4";
    std::size_t length = 0;
    bool growing = true;

    // Gives whether the step typed a character (else it deleted one).
    bool next()
    {
        bool typing = growing;
        length = growing ? length + 1 : length - 1;
        if (length == typed.size())
            growing = false;
        else if (length == 0)
            growing = true;
        return typing;
    }
    std::string text() const { return typed.substr(0, length); }
};

// The model's share of a keystroke: dropping the old offer and looking up
// the new one in the showing's index.
void KeystrokeInTheModel(benchmark::State& state)
{
    auto model = makeModel(Index::kept);
    model->edit("v", true);
    Typist typist;
    for (auto _ : state) {
        bool typing = typist.next();
        model->edit(typist.text(), typing);
        benchmark::DoNotOptimize(model->completion.get());
    }
}
BENCHMARK(KeystrokeInTheModel)->Unit(benchmark::kMicrosecond);

// The first key of a showing: the index of the 2,000 latest visits, every
// bookmark and every tab is built from the store (or taken from the kept
// one, brought up to date with what changed: here nothing), then looked up.
void FirstKeystrokeOfAShowing(benchmark::State& state, Index index)
{
    auto model = makeModel(index);
    model->edit("v", true);
    for (auto _ : state) {
        state.PauseTiming();
        model->leave();
        state.ResumeTiming();
        model->prepareForShow();
        model->edit("v", true);
        if (!model->completion.get()) {
            state.SkipWithError("the first key found no completion");
            break;
        }
    }
}
BENCHMARK_CAPTURE(FirstKeystrokeOfAShowing, indexFromStore, Index::fromStore)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FirstKeystrokeOfAShowing, keptIndex, Index::kept)->Unit(benchmark::kMicrosecond);

// A keystroke through the card on screen: a character typed over the
// selected completion (or Backspace), until the field shows what the model
// made of it. Drawing the frame is not included.
void KeystrokeInTheCard(benchmark::State& state)
{
    if (!bench::initialiseGtk(false)) {
        state.SkipWithError("no display");
        return;
    }
    auto model = makeModel(Index::kept);
    // The kept index is made once per store, not at a keystroke.
    model->edit("v", true);
    model->reset();
    Gtk::Window window;
    window.set_default_size(680, 560);
    auto* card = Gtk::make_managed<QuickSearchView>(*model, QuickSearchLook {}, 1, QuickSearchActions {});
    window.set_child(*card);
    window.present();
    auto& field = card->field();
    bench::runUntil([&] { return window.get_focus() == &field; });
    bench::drainMainLoop();

    int edits = 0;
    int completed = 0;
    // Told after the card has handed the edit to the model and updated the field.
    auto counting = field.edited.connect([&] { ++edits; });
    // The address typed to its end and deleted to nothing, over and over:
    // Backspace first takes a shown completion away, then one character.
    const std::string typed = Typist().typed;
    bool typing = true;
    for (auto _ : state) {
        const std::string& text = model->text.get();
        if (typing && text.size() >= typed.size())
            typing = false;
        else if (!typing && field.get_text().empty())
            typing = true;
        int before = edits;
        if (typing) {
            // What the text does for a typed character: it replaces the selection.
            field.delete_selection();
            g_signal_emit_by_name(field.gobj(), "insert-at-cursor", typed.substr(text.size(), 1).c_str());
        } else {
            g_signal_emit_by_name(field.gobj(), "backspace");
        }
        bench::runUntil([&] { return edits > before; });
        if (model->showsCompletion())
            ++completed;
    }
    counting.disconnect();
    // The share of keystrokes that left a completion on screen.
    state.counters["completed"] = double(completed) / double(state.iterations());
    window.destroy();
    bench::drainMainLoop();
}
BENCHMARK(KeystrokeInTheCard)->Unit(benchmark::kMicrosecond);

// The first key of a showing after a visit since the last: the kept index
// has taken in the one new page while the program was idle. Last: the
// visits it adds push the others out of the latest 2,000.
void FirstKeystrokeAfterAVisit(benchmark::State& state)
{
    auto& store = launchedStore();
    auto model = makeModel(Index::kept);
    model->edit("v", true);
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        model->leave();
        auto url = *Url::parse("https://fresh" + std::to_string(++i) + ".example/");
        store->modelContext()->insert(std::make_shared<HistoryEntry>(url, "Fresh", store->now()));
        // The person reads the page before the next showing: the kept
        // sources take the visit in when the main loop is idle.
        bench::drainMainLoop();
        state.ResumeTiming();
        model->prepareForShow();
        model->edit("fresh" + std::to_string(i), true);
        if (!model->completion.get()) {
            state.SkipWithError("the new visit was not offered");
            break;
        }
    }
}
BENCHMARK(FirstKeystrokeAfterAVisit)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
