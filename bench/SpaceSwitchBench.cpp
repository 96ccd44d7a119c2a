// A space switch as a person makes it: Ctrl+Alt+Right pressed through the X
// server (xdotool) on a whole browser window, as the program opens it, over
// twenty spaces of 200 tabs each whose pages have all been built once. Each
// switch is timed from the key reaching the window to the first frame drawn
// with the new space's page at rest on screen, and the main thread's own
// processor time over that span is its work (the target: one frame, 16 ms).
// Each space's selected tab shows its web view, built on the first visit;
// the tabs lead to a closed port on 127.0.0.1, so nothing leaves the machine.
// With the desktop's animations off the pages swap in place; with them on
// the pages slide, and the longest main-thread work between two frames of
// the slide is what could make it stutter. The spaces share one colour;
// with BENCH_SPACE_COLOURS=many in the environment they take the nine
// colours in turn, so that each switch changes the window's tint too.
// What a switch leaves for later (the pages beside the new one readied, and
// the selected tab's web view made again where it was let go: twenty spaces
// keep more tabs than live web views) runs once it is drawn, in turns of the
// main loop of its own; the longest such turn is reported too, as it could
// hold the next key.
// The pointer moving from one row of the shown page to the next is timed
// too, from the motion reaching the window to the frame that follows it (its
// main-thread work): a change of hover at the top of the window reaches
// every row of the twenty pages.
// Run under a display and a bus, away from the network:
//   unshare -rn sh -c 'ip link set lo up; xvfb-run -a dbus-run-session -- build/bench_SpaceSwitchBench'
#include "BenchBrowser.h"
#include "BenchMainLoop.h"
#include "app/Browser.h"
#include "app/Stylesheets.h"
#include "app/WindowActions.h"
#include "browser/BrowserWindow.h"
#include "browser/BrowserWindowRoot.h"
#include "design/KitLook.h"
#include "platform/GraphicsChoice.h"
#include "sidebar/SpacePage.h"
#include "sidebar/SpacePager.h"
#include "sidebar/TabRow.h"
#include "store/AppearancePreferences.h"
#include "store/BrowserStore.h"
#include "store/Space.h"
#include "store/SpaceTheme.h"
#include "window/WindowRegistry.h"
#include "window/WindowState.h"

#include <adwaita.h>
#include <benchmark/benchmark.h>
#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>
#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string_view>

using namespace tavro;

namespace {

constexpr int spaceCount = 20;
constexpr int tabsPerSpace = 200;

using Clock = std::chrono::steady_clock;

double threadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double msBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

SpacePager* pagerIn(GtkWidget* widget)
{
    if (auto* found = dynamic_cast<SpacePager*>(Glib::wrap(widget)))
        return found;
    for (auto* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        if (auto* found = pagerIn(child))
            return found;
    return nullptr;
}

// One browser window of the program over the spaces, with the program's
// keys, actions and look.
struct Window {
    std::unique_ptr<Browser> browser;
    GtkApplication* application = nullptr;
    BrowserWindowRoot* root = nullptr;
    SpacePager* pager = nullptr;
    std::vector<Uuid> spaces;

    Window()
    {
        browser = bench::startBrowser();
        auto& store = *browser->store();
        auto theme = SpaceTheme::fromText(store.spaces().front()->colorName());
        const char* colours = getenv("BENCH_SPACE_COLOURS");
        bool many = colours && std::string_view(colours) == "many";
        static const char* names[] = { "sunset", "amber", "sage", "teal", "sky", "indigo", "lilac", "rose", "graphite" };
        spaces.push_back(store.spaces().front()->id());
        for (int index = 1; index < spaceCount; ++index) {
            auto colour = many ? SpaceTheme::fromText(names[index % std::size(names)]) : theme;
            spaces.push_back(store.createSpace("Space " + std::to_string(index), colour, "star")->id());
        }
        for (int index = 0; index < spaceCount * tabsPerSpace; ++index) {
            auto url = *Url::parse("http://127.0.0.1:1/tab" + std::to_string(index));
            store.openNewTab(url, spaces[size_t(index / tabsPerSpace)]);
        }

        application = gtk_application_new("com.tavro.bench.space-switch", G_APPLICATION_NON_UNIQUE);
        g_application_register(G_APPLICATION(application), nullptr, nullptr);
        WindowActions::setAccelerators(application);
        root = BrowserWindowRoot::open(application, browser->registry(), browser->favicons(),
            { WindowState::SceneSelection { spaces.front(), std::nullopt }, std::nullopt, false });
        WindowActions::install(root->toplevel(), root->window());
        bench::runUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(root->toplevel())); });
        pager = pagerIn(GTK_WIDGET(root->view().gobj()));
        auto xid = gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(root->toplevel())));
        run("xdotool windowfocus --sync " + std::to_string(xid));
        bench::runUntil([&] { return restsOnCurrentSpace(); });
        // Every page built once, as after a round of visits.
        for (size_t round = 0; round < spaces.size(); ++round) {
            root->window()->stepSpace(true);
            bench::runUntil([&] { return restsOnCurrentSpace(); });
        }
        bench::drainMainLoop();
    }

    ~Window()
    {
        gtk_window_destroy(root->toplevel());
        bench::drainMainLoop();
        g_object_unref(application);
    }

    // Runs a command line to its end while the main loop turns.
    static void run(const std::string& commandLine)
    {
        gchar** argv = nullptr;
        if (!g_shell_parse_argv(commandLine.c_str(), nullptr, &argv, nullptr))
            return;
        bool ended = false;
        GPid pid = 0;
        if (g_spawn_async(nullptr, argv, nullptr, GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr,
                nullptr, &pid, nullptr)) {
            g_child_watch_add(pid, [](GPid child, gint, gpointer done) {
                g_spawn_close_pid(child);
                *static_cast<bool*>(done) = true;
            }, &ended);
            bench::runUntil([&] { return ended; });
        }
        g_strfreev(argv);
    }

    // The pager rests on the window's current space, its page laid out and
    // on screen.
    bool restsOnCurrentSpace() const
    {
        auto id = root->window()->currentSpaceID.get();
        auto index = pager->state().index(id);
        auto* page = pager->builtPage(id);
        return index && !pager->isSliding() && std::abs(pager->position() - *index) < 1e-6 && page && page->isOnScreen()
            && page->get_mapped() && page->get_height() > 0;
    }

    GdkFrameClock* frameClock() const { return gtk_widget_get_frame_clock(GTK_WIDGET(root->toplevel())); }
};

// What one switch took, seen from the window's frame clock.
struct SwitchWatch {
    Window& window;
    bool pressed = false, drawn = false;
    Clock::time_point keyAt, drawnAt, lastFrameAt;
    double keyCpu = 0, drawnCpu = 0, lastFrameCpu = 0;
    double longestBetweenFrames = 0; // main-thread processor time
    // Where the processor time went: between frames (the key's own work and
    // what it set off), and in the frames' phases.
    double betweenFrames = 0, updating = 0, layingOut = 0, painting = 0, phaseStart = 0;
    int frames = 0;
    std::vector<gulong> handlers;
    GtkEventController* keys = nullptr;

    explicit SwitchWatch(Window& shown)
        : window(shown)
    {
        // Ahead of the window's shortcuts: the moment the key arrives.
        keys = gtk_event_controller_key_new();
        gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
        g_signal_connect_swapped(keys, "key-pressed", G_CALLBACK(+[](SwitchWatch* self, guint key) {
            if (key == GDK_KEY_Right && !self->pressed)
                self->startAt(Clock::now(), threadCpuMs());
            return FALSE;
        }), this);
        gtk_widget_add_controller(GTK_WIDGET(window.root->toplevel()), keys);
        // Connected after GTK's own handlers: each runs as its phase ends.
        auto phase = [this](const char* signal, void (*handler)(SwitchWatch*)) {
            handlers.push_back(g_signal_connect_swapped(window.frameClock(), signal, G_CALLBACK(handler), this));
        };
        phase("before-paint", [](SwitchWatch* self) { self->enterPhase(&self->betweenFrames); });
        phase("update", [](SwitchWatch* self) { self->enterPhase(&self->updating); });
        phase("layout", [](SwitchWatch* self) { self->enterPhase(&self->layingOut); });
        phase("paint", [](SwitchWatch* self) { self->enterPhase(&self->painting); });
        phase("after-paint", [](SwitchWatch* self) { self->painted(); });
    }
    ~SwitchWatch()
    {
        for (auto handler : handlers)
            g_signal_handler_disconnect(window.frameClock(), handler);
        gtk_widget_remove_controller(GTK_WIDGET(window.root->toplevel()), keys);
    }

    void startAt(Clock::time_point at, double cpu)
    {
        pressed = true;
        keyAt = lastFrameAt = at;
        keyCpu = lastFrameCpu = phaseStart = cpu;
    }

    // Adds the processor time since the last phase ended to `spent`.
    void enterPhase(double* spent)
    {
        if (!pressed || drawn)
            return;
        double cpu = threadCpuMs();
        *spent += cpu - phaseStart;
        phaseStart = cpu;
    }

    void painted()
    {
        if (!pressed || drawn)
            return;
        auto now = Clock::now();
        double cpu = threadCpuMs();
        phaseStart = cpu;
        ++frames;
        longestBetweenFrames = std::max(longestBetweenFrames, cpu - lastFrameCpu);
        lastFrameAt = now;
        lastFrameCpu = cpu;
        if (window.restsOnCurrentSpace()) {
            drawn = true;
            drawnAt = now;
            drawnCpu = cpu;
        }
    }

    void reset()
    {
        pressed = drawn = false;
        frames = 0;
        longestBetweenFrames = 0;
    }

    void clearPhases() { betweenFrames = updating = layingOut = painting = 0; }
};

Window* shownWindow()
{
    static Window* made = bench::initialiseGtk() ? new Window() : nullptr;
    return made;
}

// Lets the window finish what a switch left for later: the main-thread
// processor time that took, and its longest single turn of the main loop.
struct Settling {
    double cpu = 0, longestTurn = 0;
};
Settling settleAfterSwitch()
{
    Settling settling;
    for (;;) {
        double before = threadCpuMs();
        if (!g_main_context_iteration(nullptr, FALSE))
            return settling;
        double turn = threadCpuMs() - before;
        settling.cpu += turn;
        settling.longestTurn = std::max(settling.longestTurn, turn);
    }
}

// Whether the desktop's animations were changed.
bool setAnimations(bool on)
{
    gboolean was = FALSE;
    g_object_get(gtk_settings_get_default(), "gtk-enable-animations", &was, nullptr);
    g_object_set(gtk_settings_get_default(), "gtk-enable-animations", on, nullptr);
    bench::drainMainLoop();
    return bool(was) != on;
}

// The shown window at rest on its space, with the desktop's animations on
// or off; none, and the benchmark skipped, without a display.
Window* windowAtRest(benchmark::State& state, bool animations)
{
    auto* window = shownWindow();
    if (!window) {
        state.SkipWithError("no display");
        return nullptr;
    }
    if (setAnimations(animations)) {
        // A change of the desktop's settings restyles every page, the hidden
        // ones when they next show: a round of visits first, so that the
        // switches measured are the ones a person makes between such changes.
        for (size_t round = 0; round < window->spaces.size(); ++round) {
            window->root->window()->stepSpace(true);
            bench::runUntil([&] { return window->restsOnCurrentSpace(); });
            bench::drainMainLoop();
        }
    }
    bench::runUntil([&] { return window->restsOnCurrentSpace(); });
    return window;
}

void keyToSpaceDrawn(benchmark::State& state, bool animations)
{
    auto* window = windowAtRest(state, animations);
    if (!window)
        return;
    SwitchWatch watch(*window);
    watch.clearPhases();
    double cpu = 0, longest = 0, worstCpu = 0, afterCpu = 0, longestAfter = 0;
    int frames = 0;
    bench::drainMainLoop();
    for (auto _ : state) {
        state.PauseTiming();
        watch.reset();
        auto from = window->root->window()->currentSpaceID.get();
        state.ResumeTiming();
        Window::run("xdotool key --clearmodifiers ctrl+alt+Right");
        bench::runUntil([&] { return watch.drawn && window->root->window()->currentSpaceID.get() != from; });
        state.SetIterationTime(msBetween(watch.keyAt, watch.drawnAt) / 1000.0);
        cpu += watch.drawnCpu - watch.keyCpu;
        worstCpu = std::max(worstCpu, watch.drawnCpu - watch.keyCpu);
        longest = std::max(longest, watch.longestBetweenFrames);
        frames += watch.frames;
        state.PauseTiming();
        auto settling = settleAfterSwitch();
        afterCpu += settling.cpu;
        longestAfter = std::max(longestAfter, settling.longestTurn);
        state.ResumeTiming();
    }
    double switches = double(state.iterations());
    state.counters["mainThreadCpuMs"] = cpu / switches;
    state.counters["worstMainThreadCpuMs"] = worstCpu;
    state.counters["longestFrameWorkMs"] = longest;
    state.counters["afterCpuMs"] = afterCpu / switches;
    state.counters["longestTurnAfterMs"] = longestAfter;
    state.counters["framesPerSwitch"] = frames / switches;
    state.counters["betweenFramesCpuMs"] = watch.betweenFrames / switches;
    state.counters["updateCpuMs"] = watch.updating / switches;
    state.counters["layoutCpuMs"] = watch.layingOut / switches;
    state.counters["paintCpuMs"] = watch.painting / switches;
    state.counters["pagesBuilt"] = double(window->pager->builtPageCount());
}

// Two rows of the shown page, wholly in view, in the window's coordinates.
std::vector<graphene_point_t> rowsInView(Window& window)
{
    std::vector<graphene_point_t> points;
    auto& store = *window.browser->store();
    auto* page = window.pager->builtPage(window.root->window()->currentSpaceID.get());
    auto* top = GTK_WIDGET(window.root->toplevel());
    for (auto& entry : store.looseEntries(window.root->window()->currentSpaceID.get())) {
        auto* row = page ? page->tabRow(entry->id()) : nullptr;
        if (!row || !row->get_mapped())
            continue;
        graphene_point_t inRow = GRAPHENE_POINT_INIT(40.f, float(row->get_height()) / 2), inWindow;
        if (!gtk_widget_compute_point(GTK_WIDGET(row->gobj()), top, &inRow, &inWindow))
            continue;
        if (inWindow.y > 100 && inWindow.y < float(gtk_widget_get_height(top)) - 100)
            points.push_back(inWindow);
        if (points.size() == 2)
            break;
    }
    return points;
}

void PointerToNextRowDrawn(benchmark::State& state)
{
    auto* window = windowAtRest(state, false);
    if (!window)
        return;
    auto rows = rowsInView(*window);
    if (rows.size() < 2) {
        state.SkipWithError("no two rows in view");
        return;
    }
    auto xid = gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window->root->toplevel())));
    auto moveTo = [&](const graphene_point_t& point) {
        Window::run("xdotool mousemove --window " + std::to_string(xid) + " " + std::to_string(int(point.x)) + " "
            + std::to_string(int(point.y)));
    };
    // Seen at the window before any widget in it, after GTK moved the
    // hover: from there on the work is the frame's.
    struct Seen {
        bool moved = false;
        int paints = 0;
        double movedCpu = 0, paintedCpu = 0;
    } seen;
    auto* motion = gtk_event_controller_motion_new();
    gtk_event_controller_set_propagation_phase(motion, GTK_PHASE_CAPTURE);
    g_signal_connect_swapped(motion, "motion", G_CALLBACK(+[](Seen* seen) {
        if (!seen->moved)
            seen->movedCpu = threadCpuMs();
        seen->moved = true;
    }), &seen);
    gtk_widget_add_controller(GTK_WIDGET(window->root->toplevel()), motion);
    auto painted = g_signal_connect_swapped(window->frameClock(), "after-paint", G_CALLBACK(+[](Seen* seen) {
        if (seen->moved && ++seen->paints == 1)
            seen->paintedCpu = threadCpuMs();
    }), &seen);
    moveTo(rows[1]);
    bench::drainMainLoop();
    double cpu = 0, worst = 0;
    size_t next = 0;
    for (auto _ : state) {
        seen = {};
        auto from = Clock::now();
        moveTo(rows[next]);
        // The move's own frame, then the one its hover asks for.
        bench::runUntil([&] { return seen.moved && seen.paints >= 1; });
        state.SetIterationTime(msBetween(from, Clock::now()) / 1000.0);
        double spent = seen.paintedCpu - seen.movedCpu;
        cpu += spent;
        worst = std::max(worst, spent);
        state.PauseTiming();
        settleAfterSwitch();
        next = 1 - next;
        state.ResumeTiming();
    }
    g_signal_handler_disconnect(window->frameClock(), painted);
    gtk_widget_remove_controller(GTK_WIDGET(window->root->toplevel()), motion);
    state.counters["mainThreadCpuMs"] = cpu / double(state.iterations());
    state.counters["worstMainThreadCpuMs"] = worst;
}

void CtrlAltRightToNewSpaceDrawnWithoutAnimations(benchmark::State& state) { keyToSpaceDrawn(state, false); }
void CtrlAltRightToNewSpaceDrawnSliding(benchmark::State& state) { keyToSpaceDrawn(state, true); }

} // namespace

BENCHMARK(CtrlAltRightToNewSpaceDrawnWithoutAnimations)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);
BENCHMARK(CtrlAltRightToNewSpaceDrawnSliding)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);
BENCHMARK(PointerToNextRowDrawn)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
