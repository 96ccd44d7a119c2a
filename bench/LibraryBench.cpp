// The Library's History list as a person meets it, over 100,000 stored
// visits: opening it (the model's fetch and filter, the days, the list view's
// first layout), one more typed character of a search (refilter, regroup and
// relayout) and scrolling through the whole list a frame at a time, with the
// longest gap between two frames.
// Run under a display: `xvfb-run -a build/bench_LibraryBench`.
#include "BenchMainLoop.h"
#include "favicon/FaviconStore.h"
#include "host/LivePages.h"
#include "library/LibraryHistoryList.h"
#include "platform/UserDefaults.h"
#include "store/BrowserStore.h"
#include "store/HistoryEntry.h"
#include "store/ModelContainer.h"
#include "store/ModelContext.h"
#include "store/Space.h"
#include "window/WindowState.h"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <string>

using namespace tavro;

namespace {

struct LargeHistory {
    std::shared_ptr<BrowserStore> store;
    std::shared_ptr<LivePages> pages;
    std::shared_ptr<WindowState> window;

    LargeHistory()
    {
        auto defaults = UserDefaults::inMemory("bench.library");
        store = BrowserStore::make(ModelContainer::inMemory(), defaults, nullptr);
        pages = LivePages::make(store, { UserDefaults::inMemory("bench.library.permissions"), nullptr, nullptr });
        store->setIsHibernating(true);
        Date now = std::chrono::system_clock::now();
        for (int i = 0; i < 100'000; ++i) {
            auto address = "https://site" + std::to_string(i % 700) + ".example/page/" + std::to_string(i);
            store->modelContext()->insert(std::make_shared<HistoryEntry>(*Url::parse(address),
                "Página número " + std::to_string(i) + " de la Bibliothèque", now - std::chrono::minutes(i)));
        }
        store->save();
        Uuid space = store->spaces().front()->id();
        window = WindowState::make(store, pages, defaults, {}, false, WindowState::SceneSelection { space, std::nullopt });
        window->presentLibrary(LibrarySection::history, true, false);
    }

    static LargeHistory& shared()
    {
        static LargeHistory history;
        return history;
    }
};

using bench::drainMainLoop;
using bench::initialiseGtk;
using bench::runUntil;

// The list in a window of the Library card's size.
struct Shown {
    Gtk::Window frame;
    LibraryHistoryList* list = nullptr;

    Shown()
    {
        frame.set_default_size(760, 540);
        frame.present();
        runUntil([&] { return frame.get_mapped(); });
        drainMainLoop();
    }

    void show()
    {
        list = Gtk::make_managed<LibraryHistoryList>(LargeHistory::shared().window, FaviconStore::inMemory());
        frame.set_child(*list);
        runUntil([&] { return list->get_mapped() && list->scroller().get_vadjustment()->get_upper() > 0; });
        drainMainLoop();
    }

    ~Shown()
    {
        frame.unset_child();
        frame.destroy();
        drainMainLoop();
    }
};

void OpenHistoryOf100000Visits(benchmark::State& state)
{
    if (!initialiseGtk()) {
        state.SkipWithError("no display");
        return;
    }
    LargeHistory::shared();
    Shown shown;
    // The first showing also loads the theme, icons and fonts: not timed.
    shown.show();
    shown.frame.unset_child();
    drainMainLoop();
    for (auto _ : state) {
        shown.show();
        state.PauseTiming();
        shown.frame.unset_child();
        drainMainLoop();
        state.ResumeTiming();
    }
}
BENCHMARK(OpenHistoryOf100000Visits)->Unit(benchmark::kMillisecond)->Iterations(10);

void SearchKeystrokeIn100000Visits(benchmark::State& state)
{
    if (!initialiseGtk()) {
        state.SkipWithError("no display");
        return;
    }
    LargeHistory::shared();
    Shown shown;
    shown.show();
    // Typing, then starting over: every round is one more (or the first)
    // character, as the search field hands them in.
    const std::string typed = "BIBLIOTHEQUE site42";
    size_t length = 1;
    for (auto _ : state) {
        shown.list->setQuery(typed.substr(0, length));
        drainMainLoop();
        length = length % typed.size() + 1;
    }
}
BENCHMARK(SearchKeystrokeIn100000Visits)->Unit(benchmark::kMillisecond);

// Scrolls half a page every frame from the top to the end of the list and
// reports the longest and the mean gap between two frames: a gap much over
// a frame's 16.7 ms is a stall.
void ScrollTheWholeHistoryList(benchmark::State& state)
{
    if (!initialiseGtk()) {
        state.SkipWithError("no display");
        return;
    }
    LargeHistory::shared();
    Shown shown;
    shown.show();
    auto adjustment = shown.list->scroller().get_vadjustment();
    double worst = 0, total = 0;
    int frames = 0;
    for (auto _ : state) {
        adjustment->set_value(0);
        drainMainLoop();
        bool done = false;
        gint64 last = 0;
        auto tick = [&](const Glib::RefPtr<Gdk::FrameClock>&) {
            gint64 now = g_get_monotonic_time();
            if (last) {
                double gap = double(now - last) / 1000.0;
                worst = std::max(worst, gap);
                total += gap;
                ++frames;
            }
            last = now;
            double end = adjustment->get_upper() - adjustment->get_page_size();
            adjustment->set_value(std::min(end, adjustment->get_value() + adjustment->get_page_size() / 2));
            done = adjustment->get_value() >= end;
            return !done;
        };
        shown.list->add_tick_callback(tick);
        runUntil([&] { return done; });
    }
    state.counters["worstFrameGapMs"] = worst;
    state.counters["meanFrameGapMs"] = frames ? total / frames : 0;
    state.counters["frames"] = frames;
}
BENCHMARK(ScrollTheWholeHistoryList)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
