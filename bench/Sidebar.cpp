// The sidebar over a space of 500 tabs: showing it (making the page and its
// rows, the first layout and frame) and moving the selection from one tab to
// another (the rows' update, the selection fill's start and a layout pass);
// over 1,000 tabs, a whole move: its start, the fill's slide cut short and
// its hand-back to the row. Times are the main thread's CPU time.
// Run under a display: `xvfb-run -a build/bench_Sidebar`.
#include "BenchMainLoop.h"
#include "favicon/FaviconStore.h"
#include "host/LivePages.h"
#include "platform/UserDefaults.h"
#include "sidebar/SidebarView.h"
#include "sidebar/SelectionFillLayer.h"
#include "sidebar/SpacePage.h"
#include "store/BrowserStore.h"
#include "store/ModelContainer.h"
#include "store/SidebarEntry.h"
#include "store/Space.h"
#include "window/WindowState.h"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>
#include <gtkmm/window.h>

using namespace tavro;

namespace {

// A window's state over a store in memory with one space of `count` tabs.
// The store stays asleep, so selecting a tab makes no web view.
struct LargeSpace {
    std::shared_ptr<BrowserStore> store;
    std::shared_ptr<LivePages> pages;
    std::shared_ptr<WindowState> window;
    std::vector<std::shared_ptr<SidebarEntry>> tabs;

    explicit LargeSpace(int count = 500)
    {
        auto defaults = UserDefaults::inMemory("bench.sidebar");
        store = BrowserStore::make(ModelContainer::inMemory(), defaults, nullptr);
        pages = LivePages::make(store, { UserDefaults::inMemory("bench.sidebar.permissions"), nullptr, nullptr });
        store->setIsHibernating(true);
        Uuid space = store->spaces().front()->id();
        for (int index = 0; index < count; ++index) {
            auto url = *Url::parse("https://tab" + std::to_string(index) + ".example/page");
            tabs.push_back(store->openNewTab(url, space));
        }
        window = WindowState::make(store, pages, defaults, {}, false, WindowState::SceneSelection { space, std::nullopt });
    }
};

using bench::drainMainLoop;
using bench::initialiseGtk;
using bench::runUntil;

void ShowSidebarOf500Tabs(benchmark::State& state)
{
    if (!initialiseGtk()) {
        state.SkipWithError("no display");
        return;
    }
    LargeSpace large;
    // One window for every round: what is timed is the sidebar, not the
    // making of a window and its drawing context.
    Gtk::Window frame;
    frame.set_default_size(260, 900);
    frame.present();
    runUntil([&] { return frame.get_mapped(); });
    drainMainLoop();
    for (auto _ : state) {
        auto* view = Gtk::make_managed<SidebarView>(large.window, FaviconStore::inMemory(), nullptr);
        frame.set_child(*view);
        runUntil([&] { return view->get_mapped() && view->currentPage() && view->currentPage()->get_height() > 0; });
        drainMainLoop();
        state.PauseTiming();
        frame.unset_child();
        drainMainLoop();
        state.ResumeTiming();
    }
    frame.destroy();
}
BENCHMARK(ShowSidebarOf500Tabs)->Unit(benchmark::kMillisecond);

// The sidebar of `large` in `frame`, shown and at rest.
SidebarView* showSidebar(Gtk::Window& frame, LargeSpace& large)
{
    frame.set_default_size(260, 900);
    auto* view = Gtk::make_managed<SidebarView>(large.window, FaviconStore::inMemory(), nullptr);
    frame.set_child(*view);
    frame.present();
    runUntil([&] { return view->get_mapped() && view->currentPage() && view->currentPage()->get_height() > 0; });
    drainMainLoop();
    return view;
}

void SwitchTheSelectionAmong500Tabs(benchmark::State& state)
{
    if (!initialiseGtk()) {
        state.SkipWithError("no display");
        return;
    }
    LargeSpace large;
    Gtk::Window frame;
    showSidebar(frame, large);
    size_t step = 0;
    for (auto _ : state) {
        // Between two tabs in view, so the selection fill slides.
        large.window->setSelectedEntryID(large.tabs[(step++ % 2) * 5]->id());
        drainMainLoop();
    }
    frame.unset_child();
    frame.destroy();
}
BENCHMARK(SwitchTheSelectionAmong500Tabs)->Unit(benchmark::kMicrosecond);

void SelectAnotherTabAmong1000Tabs(benchmark::State& state)
{
    if (!initialiseGtk()) {
        state.SkipWithError("no display");
        return;
    }
    LargeSpace large(1000);
    Gtk::Window frame;
    auto* view = showSidebar(frame, large);
    auto& layer = view->currentPage()->fillLayer();
    size_t step = 0;
    for (auto _ : state) {
        // Between two tabs in view: the layer takes the fill over, and hands
        // it back to the row as the slide ends.
        large.window->setSelectedEntryID(large.tabs[(step++ % 2) * 5]->id());
        drainMainLoop();
        layer.finishAnimations();
        drainMainLoop();
        if (layer.drawsFill()) {
            state.SkipWithError("the fill stayed with the layer");
            break;
        }
    }
    frame.unset_child();
    frame.destroy();
}
BENCHMARK(SelectAnotherTabAmong1000Tabs)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
