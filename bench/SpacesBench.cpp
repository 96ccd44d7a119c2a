// Twenty spaces of 200 tabs each: showing the sidebar (the pager builds the
// current page and its neighbours), switching to a space whose page was never
// built, and switching among spaces whose pages stand (the target: one frame,
// 16 ms, per switch after the first). Memory is reported as the growth of the
// resident set while the pages are built. The desktop's animations are off,
// so a switch is timed without its slide. The window draws with the renderer
// the program picks for this machine (GSK_RENDERER overrides it), in the
// program's look.
// Run under a display: `xvfb-run -a build/bench_SpacesBench`.
#include "BenchMainLoop.h"
#include "app/Stylesheets.h"
#include "design/KitLook.h"
#include "favicon/FaviconStore.h"
#include "host/LivePages.h"
#include "platform/GraphicsChoice.h"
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

#include <adwaita.h>
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>
#include <gtkmm/window.h>
#include <unistd.h>

#include <chrono>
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

// The pages swap without motion, so a switch is timed to its end. The rows
// wear the program's look, as drawing them costs what it costs there.
bool initialiseGtk()
{
    GraphicsChoice::applyForThisMachine();
    static const bool ready = [] {
        if (!bench::initialiseGtk(false))
            return false;
        adw_init();
        KitLook::install();
        loadStylesheets();
        return true;
    }();
    return ready;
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
    return index && !pager.isSliding() && std::abs(pager.position() - *index) < 1e-6 && page && page->isOnScreen()
        && page->get_mapped() && page->get_height() > 0;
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

// Where the time of the switches goes: the switch itself (the window's
// change and everything that hears of it at once), and the phases of the
// window's frames that follow it (animations, layout and drawing).
struct FramePhases {
    using Clock = std::chrono::steady_clock;
    GdkFrameClock* clock = nullptr;
    std::vector<gulong> handlers;
    Clock::time_point frameStart, updated, laidOut, painted;
    double updateMs = 0, layoutMs = 0, paintMs = 0, switchMs = 0;
    int frames = 0;

    static double since(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

    explicit FramePhases(Gtk::Window& window)
    {
        clock = gtk_widget_get_frame_clock(GTK_WIDGET(window.gobj()));
        // Connected after GTK's own handlers: each runs when its phase's work is done.
        auto connect = [this](const char* signal, void (*handler)(GdkFrameClock*, FramePhases*)) {
            handlers.push_back(g_signal_connect(clock, signal, G_CALLBACK(handler), this));
        };
        connect("before-paint", [](GdkFrameClock*, FramePhases* self) { self->frameStart = Clock::now(); });
        connect("update", [](GdkFrameClock*, FramePhases* self) {
            self->updated = Clock::now();
            self->updateMs += std::chrono::duration<double, std::milli>(self->updated - self->frameStart).count();
        });
        connect("layout", [](GdkFrameClock*, FramePhases* self) {
            self->laidOut = Clock::now();
            self->layoutMs += std::chrono::duration<double, std::milli>(self->laidOut - self->updated).count();
        });
        connect("paint", [](GdkFrameClock*, FramePhases* self) {
            self->paintMs += since(self->laidOut);
            self->painted = Clock::now();
            ++self->frames;
        });
    }
    ~FramePhases()
    {
        for (auto handler : handlers)
            g_signal_handler_disconnect(clock, handler);
    }

    // Runs the main loop until what is queued is done and the window may
    // draw its next frame at once: a refresh interval after the last one.
    void waitForRest() const
    {
        drainMainLoop();
        gint64 interval = 0, presentation = 0;
        gdk_frame_clock_get_refresh_info(clock, g_get_monotonic_time(), &interval, &presentation);
        auto ready = painted + std::chrono::microseconds(interval > 0 ? interval : 16667) + std::chrono::milliseconds(1);
        while (Clock::now() < ready) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(ready - Clock::now()).count();
            g_timeout_add(guint(std::max<long>(left, 1)), [](gpointer) { return G_SOURCE_REMOVE; }, nullptr);
            g_main_context_iteration(nullptr, TRUE);
        }
        drainMainLoop();
    }

    void report(benchmark::State& state, double switches) const
    {
        state.counters["switchMs"] = switchMs / switches;
        state.counters["updateMs"] = updateMs / switches;
        state.counters["layoutMs"] = layoutMs / switches;
        state.counters["paintMs"] = paintMs / switches;
        state.counters["framesPerSwitch"] = frames / switches;
    }
};

// Every page stands after one round of visits; each switch then goes to the
// next space and is timed until the pager rests on its laid-out page. The
// switches follow each other at once, so the wall time of each is at least
// the refresh interval when it needs a frame; the processor time is the work.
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
    FramePhases phases(shown.frame);
    for (auto _ : state) {
        auto start = FramePhases::Clock::now();
        spaces.window->switchToSpace(spaces.spaces[next++ % spaces.spaces.size()], true);
        phases.switchMs += FramePhases::since(start);
        runUntil([&] { return showsCurrentSpace(*shown.view, *spaces.window); });
    }
    phases.report(state, double(state.iterations()));
}
BENCHMARK(SwitchAmong20BuiltSpaces)->Unit(benchmark::kMillisecond);

// The same switches, each made while the window rests (as after a key press):
// the wall time is the wait from the switch to the drawn frame that shows
// the page, which is what a person sees.
void SwitchAmong20BuiltSpacesFromRest(benchmark::State& state)
{
    if (!initialiseGtk()) {
        state.SkipWithError("no display");
        return;
    }
    ManySpaces spaces;
    Shown shown(spaces);
    for (auto& id : spaces.spaces) {
        spaces.window->switchToSpace(id, true);
        runUntil([&] { return showsCurrentSpace(*shown.view, *spaces.window); });
    }
    size_t next = 0;
    FramePhases phases(shown.frame);
    for (auto _ : state) {
        state.PauseTiming();
        phases.waitForRest();
        state.ResumeTiming();
        auto start = FramePhases::Clock::now();
        spaces.window->switchToSpace(spaces.spaces[next++ % spaces.spaces.size()], true);
        phases.switchMs += FramePhases::since(start);
        runUntil([&] { return showsCurrentSpace(*shown.view, *spaces.window); });
    }
    phases.report(state, double(state.iterations()));
}
BENCHMARK(SwitchAmong20BuiltSpacesFromRest)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
