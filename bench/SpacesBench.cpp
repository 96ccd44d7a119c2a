// Twenty spaces of 200 tabs each: showing the sidebar (the pager builds the
// current page and its neighbours), switching to a space whose page was never
// built, and switching among spaces whose pages stand (the target: one frame,
// 16 ms, per switch after the first). Memory is reported as the growth of the
// resident set while the pages are built. The desktop's animations are off,
// so a switch is timed without its slide.
// Run under a display: `xvfb-run -a build/bench_SpacesBench`.
#include "BenchMainLoop.h"
#include "favicon/FaviconStore.h"
#include "host/LivePages.h"
#include "platform/UserDefaults.h"
#include "sidebar/SidebarView.h"
#include "sidebar/SpacePage.h"
#include "sidebar/SpacePager.h"
#include "store/BrowserStore.h"
#include "store/ModelContainer.h"
#include "store/SidebarEntry.h"
#include "store/Space.h"
#include "store/SpaceTheme.h"
#include "window/WindowState.h"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>
#include <gtkmm/window.h>
#include <unistd.h>

#include <cmath>
#include <fstream>

using namespace tavro;

namespace {

constexpr int spaceCount = 20;
constexpr int tabsPerSpace = 200;

// A window's state over a store in memory; the store stays asleep, so
// switching spaces makes no web view.
struct ManySpaces {
    std::shared_ptr<BrowserStore> store;
    std::shared_ptr<LivePages> pages;
    std::shared_ptr<WindowState> window;
    std::vector<Uuid> spaces;

    ManySpaces()
    {
        auto defaults = UserDefaults::inMemory("bench.spaces");
        store = BrowserStore::make(ModelContainer::inMemory(), defaults, nullptr);
        pages = LivePages::make(store, { UserDefaults::inMemory("bench.spaces.permissions"), nullptr, nullptr });
        store->setIsHibernating(true);
        auto theme = SpaceTheme::fromText(store->spaces().front()->colorName());
        spaces.push_back(store->spaces().front()->id());
        for (int index = 1; index < spaceCount; ++index)
            spaces.push_back(store->createSpace("Space " + std::to_string(index), theme, "star")->id());
        for (int index = 0; index < spaceCount * tabsPerSpace; ++index) {
            auto url = *Url::parse("https://tab" + std::to_string(index) + ".example/page");
            store->openNewTab(url, spaces[size_t(index / tabsPerSpace)]);
        }
        window = WindowState::make(
            store, pages, defaults, {}, false, WindowState::SceneSelection { spaces.front(), std::nullopt });
    }
};

using bench::drainMainLoop;
using bench::runUntil;

// The pages swap without motion, so a switch is timed to its end.
bool initialiseGtk()
{
    return bench::initialiseGtk(false);
}

double residentMiB()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The pager rests on the window's current space with its page laid out.
bool showsCurrentSpace(SidebarView& view, WindowState& window)
{
    auto& pager = view.pager();
    auto index = pager.state().index(window.currentSpaceID.get());
    auto* page = pager.builtPage(window.currentSpaceID.get());
    return index && !pager.isSliding() && std::abs(pager.position() - *index) < 1e-6 && page && page->get_mapped()
        && page->get_height() > 0;
}

struct Shown {
    Gtk::Window frame;
    SidebarView* view = nullptr;

    explicit Shown(ManySpaces& spaces)
    {
        frame.set_default_size(260, 900);
        frame.present();
        runUntil([&] { return frame.get_mapped(); });
        drainMainLoop();
        view = Gtk::make_managed<SidebarView>(spaces.window, FaviconStore::inMemory());
        frame.set_child(*view);
        runUntil([&] { return showsCurrentSpace(*view, *spaces.window); });
        drainMainLoop();
    }
    ~Shown()
    {
        frame.unset_child();
        frame.destroy();
        drainMainLoop();
    }
};

void ShowTheSidebarOf20SpacesOf200Tabs(benchmark::State& state)
{
    if (!initialiseGtk()) {
        state.SkipWithError("no display");
        return;
    }
    ManySpaces spaces;
    double grown = 0;
    size_t built = 0;
    for (auto _ : state) {
        double before = residentMiB();
        {
            Shown shown(spaces);
            state.PauseTiming();
            grown = residentMiB() - before;
            built = shown.view->pager().builtPageCount();
        }
        state.ResumeTiming();
    }
    state.counters["pagesBuilt"] = double(built);
    state.counters["residentGrowthMiB"] = grown;
}
BENCHMARK(ShowTheSidebarOf20SpacesOf200Tabs)->Unit(benchmark::kMillisecond)->Iterations(5);

// The first visit to a far space builds its page and its neighbours'.
void SwitchToASpaceNeverShown(benchmark::State& state)
{
    if (!initialiseGtk()) {
        state.SkipWithError("no display");
        return;
    }
    ManySpaces spaces;
    for (auto _ : state) {
        state.PauseTiming();
        auto shown = std::make_unique<Shown>(spaces);
        spaces.window->switchToSpace(spaces.spaces.front(), true);
        runUntil([&] { return showsCurrentSpace(*shown->view, *spaces.window); });
        drainMainLoop();
        state.ResumeTiming();
        spaces.window->switchToSpace(spaces.spaces[spaceCount / 2], true);
        runUntil([&] { return showsCurrentSpace(*shown->view, *spaces.window); });
        state.PauseTiming();
        shown.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(SwitchToASpaceNeverShown)->Unit(benchmark::kMillisecond)->Iterations(5);

// Every page stands after one round of visits; each switch then goes to the
// next space and is timed until the pager rests on its laid-out page.
void SwitchAmong20BuiltSpaces(benchmark::State& state)
{
    if (!initialiseGtk()) {
        state.SkipWithError("no display");
        return;
    }
    ManySpaces spaces;
    Shown shown(spaces);
    double before = residentMiB();
    for (auto& id : spaces.spaces) {
        spaces.window->switchToSpace(id, true);
        runUntil([&] { return showsCurrentSpace(*shown.view, *spaces.window); });
    }
    drainMainLoop();
    state.counters["pagesBuilt"] = double(shown.view->pager().builtPageCount());
    state.counters["residentGrowthMiBAllPages"] = residentMiB() - before;
    size_t next = 0;
    for (auto _ : state) {
        spaces.window->switchToSpace(spaces.spaces[next++ % spaces.spaces.size()], true);
        runUntil([&] { return showsCurrentSpace(*shown.view, *spaces.window); });
    }
}
BENCHMARK(SwitchAmong20BuiltSpaces)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
