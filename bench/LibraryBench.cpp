// The Library's History list as a person meets it, over 100,000 stored
// visits in a store file launched as the program launches it: opening it
// (the model's read and filter, the days, the list's first layout and
// drawing), one more typed character of a search (refilter, regroup, and the
// frame that lays out and draws the new rows) and scrolling through the
// whole list a frame at a time.
// Opening reports its median to the first frame drawn with rows in
// `medianMs`; a keystroke reports its main-thread work (its handling and the
// frame that answers it) in `medianMs`. Both report the longest the main
// thread was held at one time until the work that followed was done, as
// time passes (`longestHoldMs`) and as the main thread's processor time
// (`longestHoldCpuMs`), and when that was (`settledMs`). Scrolling reports
// the gaps between frames (mean, worst, and the stalls: gaps of more than
// one and a half frames) and each frame's own work (mean, worst, and how
// many took over 16 ms, and the most processor time one took).
// The window draws with the renderer the program picks for this machine and
// its style sheets; opening and scrolling are timed for the list alone and
// inside the whole Library card over a browser window's size.
// Run under a display: `xvfb-run -a build/bench_LibraryBench`.
#include "BenchFigures.h"
#include "BenchMainLoop.h"
#include "BenchStore.h"
#include "app/Stylesheets.h"
#include "favicon/FaviconStore.h"
#include "host/LivePages.h"
#include "library/LibraryHistoryList.h"
#include "library/LibraryPanel.h"
#include "library/LibraryRecyclingList.h"
#include "library/LibrarySearchField.h"
#include "platform/GraphicsChoice.h"
#include "platform/UserDefaults.h"
#include "store/BrowserStore.h"
#include "store/HistoryEntry.h"
#include "store/ModelContainer.h"
#include "store/ModelContext.h"
#include "store/Space.h"
#include "window/WindowState.h"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/init.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <functional>
#include <ctime>
#include <string>
#include <vector>

using namespace tavro;

namespace {

using tavro::bench::median;

struct LargeHistory {
    bench::BenchStore file;
    std::shared_ptr<BrowserStore> store;
    std::shared_ptr<LivePages> pages;
    std::shared_ptr<WindowState> window;

    LargeHistory()
    {
        auto context = file.fillingContext();
        Date now = std::chrono::system_clock::now();
        for (int i = 0; i < 100'000; ++i) {
            auto address = "https://site" + std::to_string(i % 700) + ".example/page/" + std::to_string(i);
            context->insert(std::make_shared<HistoryEntry>(*Url::parse(address),
                "Página número " + std::to_string(i) + " de la Bibliothèque", now - std::chrono::minutes(i)));
        }
        context->save();
        store = file.launch();
        auto defaults = UserDefaults::inMemory("bench.library");
        pages = LivePages::make(store, { UserDefaults::inMemory("bench.library.permissions"), nullptr, nullptr });
        store->setIsHibernating(true);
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
using bench::runUntil;

// GTK with the program's renderer for this machine and its style sheets.
bool initialiseGtk()
{
    GraphicsChoice::applyForThisMachine();
    static const bool ready = bench::initialiseGtk() && (loadStylesheets(), true);
    return ready;
}

double millisecondsSince(gint64 start)
{
    return double(g_get_monotonic_time() - start) / 1000.0;
}

// The main thread's processor time, in milliseconds.
double threadMilliseconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

// The work of each frame the widget's clock draws, from its start (before
// the animations tick) to the end of its painting, in milliseconds: as time
// passes, and as the main thread's processor time (which leaves out the
// time other programs on a busy machine take from it).
class FrameWork {
public:
    explicit FrameWork(Gtk::Widget& widget) : clock_(gtk_widget_get_frame_clock(widget.gobj()))
    {
        g_object_ref(clock_);
        started_ = g_signal_connect_swapped(clock_, "before-paint", G_CALLBACK(+[](FrameWork* self) {
            self->start_ = g_get_monotonic_time();
            self->startCPU_ = threadMilliseconds();
        }), this);
        ended_ = g_signal_connect_swapped(clock_, "after-paint", G_CALLBACK(+[](FrameWork* self) {
            if (self->start_) {
                self->frames.push_back(millisecondsSince(self->start_));
                self->processor.push_back(threadMilliseconds() - self->startCPU_);
            }
            self->start_ = 0;
        }), this);
    }
    ~FrameWork()
    {
        g_signal_handler_disconnect(clock_, started_);
        g_signal_handler_disconnect(clock_, ended_);
        g_object_unref(clock_);
    }
    FrameWork(const FrameWork&) = delete;
    FrameWork& operator=(const FrameWork&) = delete;

    std::vector<double> frames;
    std::vector<double> processor;

private:
    GdkFrameClock* clock_;
    gulong started_ = 0, ended_ = 0;
    gint64 start_ = 0;
    double startCPU_ = 0;
};

// How long the main thread is held at one time: runs the main loop until
// `done` holds and nothing is left to dispatch, timing each dispatch.
struct Holds {
    double longest = 0;
    double longestCPU = 0;

    void note(double wall, double cpu)
    {
        longest = std::max(longest, wall);
        longestCPU = std::max(longestCPU, cpu);
    }

    void runUntil(const std::function<bool()>& done)
    {
        for (;;) {
            bool pending = g_main_context_pending(nullptr);
            if (!pending && done())
                return;
            if (!pending) {
                // Waiting for the next frame's time: a blocking iteration
                // would dispatch it untimed.
                g_usleep(100);
                continue;
            }
            gint64 start = g_get_monotonic_time();
            double startCPU = threadMilliseconds();
            g_main_context_iteration(nullptr, FALSE);
            note(millisecondsSince(start), threadMilliseconds() - startCPU);
        }
    }
};

// A window on screen showing the History list: alone, in a window of the
// Library card's size, or in the whole card as the Library button opens it,
// in a window of a browser window's size.
struct Shown {
    Gtk::Window frame;
    LibraryPanel* panel = nullptr;
    LibraryHistoryList* list = nullptr;

    Shown(int width, int height)
    {
        frame.set_default_size(width, height);
        frame.present();
        runUntil([&] { return frame.get_mapped(); });
        drainMainLoop();
    }

    // Each showing below returns once a frame was drawn with rows, and gives
    // the time from its start to the end of that frame.
    double showList(Holds* holds = nullptr)
    {
        return showing([&] {
            list = Gtk::make_managed<LibraryHistoryList>(LargeHistory::shared().window, FaviconStore::inMemory());
            frame.set_child(*list);
        }, holds);
    }

    // The card draws its glass around the list.
    double showCard(Holds* holds = nullptr)
    {
        return showing([&] {
            panel = Gtk::make_managed<LibraryPanel>(LargeHistory::shared().window, FaviconStore::inMemory());
            frame.set_child(*panel);
            list = panel->historyList();
        }, holds);
    }

    void clear()
    {
        frame.unset_child();
        list = nullptr;
        panel = nullptr;
        drainMainLoop();
    }

    ~Shown()
    {
        clear();
        frame.destroy();
        drainMainLoop();
    }

private:
    double showing(const std::function<void()>& show, Holds* holds)
    {
        auto* clock = gtk_widget_get_frame_clock(GTK_WIDGET(frame.gobj()));
        struct Watch {
            Shown* shown;
            gint64 drawn = 0;
        } watch { this };
        gulong painted = g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](Watch* watch) {
            auto* list = watch->shown->list;
            if (!watch->drawn && list && list->get_mapped() && !list->rows().boundCells().empty())
                watch->drawn = g_get_monotonic_time();
        }), &watch);
        gint64 start = g_get_monotonic_time();
        double startCPU = threadMilliseconds();
        show();
        if (holds) {
            holds->note(millisecondsSince(start), threadMilliseconds() - startCPU);
            holds->runUntil([&] { return watch.drawn != 0; });
        } else {
            runUntil([&] { return watch.drawn != 0; });
        }
        g_signal_handler_disconnect(clock, painted);
        drainMainLoop();
        return double(watch.drawn - start) / 1000.0;
    }
};

constexpr int cardWidth = 760, cardHeight = 540;
constexpr int windowWidth = 1200, windowHeight = 760;

void reportTimes(benchmark::State& state, const std::vector<double>& times)
{
    state.counters["medianMs"] = median(times);
    state.counters["worstMs"] = *std::max_element(times.begin(), times.end());
}

void reportHolds(benchmark::State& state, const std::vector<Holds>& holds, const std::vector<double>& settled)
{
    std::vector<double> longest, longestCPU;
    for (auto& hold : holds) {
        longest.push_back(hold.longest);
        longestCPU.push_back(hold.longestCPU);
    }
    state.counters["longestHoldMs"] = median(longest);
    state.counters["worstHoldMs"] = *std::max_element(longest.begin(), longest.end());
    state.counters["longestHoldCpuMs"] = median(longestCPU);
    state.counters["settledMs"] = median(settled);
}

// Times each showing to its first frame drawn with rows, and then lets the
// main loop run until it has nothing left to do, noting the longest it was
// held at one time. The first showing also loads the theme, icons and
// fonts, and is not timed.
void timeShowings(benchmark::State& state, Shown& shown, const std::function<double(Holds*)>& show)
{
    show(nullptr);
    shown.clear();
    std::vector<double> times, settled;
    std::vector<Holds> holds;
    for (auto _ : state) {
        gint64 start = g_get_monotonic_time();
        Holds hold;
        times.push_back(show(&hold));
        hold.runUntil([] { return true; });
        settled.push_back(millisecondsSince(start));
        holds.push_back(hold);
        state.PauseTiming();
        shown.clear();
        state.ResumeTiming();
    }
    reportTimes(state, times);
    reportHolds(state, holds, settled);
}

void OpenHistoryOf100000Visits(benchmark::State& state)
{
    if (!initialiseGtk()) {
        state.SkipWithError("no display");
        return;
    }
    LargeHistory::shared();
    Shown shown(cardWidth, cardHeight);
    timeShowings(state, shown, [&](Holds* holds) { return shown.showList(holds); });
}
BENCHMARK(OpenHistoryOf100000Visits)->Unit(benchmark::kMillisecond)->Iterations(15);

// The whole card as the Library button opens it, on History, to its first
// frame drawn with rows.
void OpenLibraryPanelOn100000Visits(benchmark::State& state)
{
    if (!initialiseGtk()) {
        state.SkipWithError("no display");
        return;
    }
    LargeHistory::shared();
    Shown shown(windowWidth, windowHeight);
    timeShowings(state, shown, [&](Holds* holds) { return shown.showCard(holds); });
}
BENCHMARK(OpenLibraryPanelOn100000Visits)->Unit(benchmark::kMillisecond)->Iterations(15);

// One typed character in the card's search field: its handling and the
// frame that answers it (`medianMs`), then the main loop until the search
// went through every visit and its rows were drawn (`settledMs`).
struct Keystroke {
    double work = 0;
    double settled = 0;
    Holds holds;
};

Keystroke typeInto(Shown& shown, FrameWork& frames, const std::string& text)
{
    Keystroke keystroke;
    gint64 start = g_get_monotonic_time();
    double startCPU = threadMilliseconds();
    shown.panel->searchField().set_text(text);
    double handled = millisecondsSince(start);
    keystroke.holds.note(handled, threadMilliseconds() - startCPU);
    size_t before = frames.frames.size();
    shown.list->queue_draw();
    keystroke.holds.runUntil([&] { return frames.frames.size() > before; });
    keystroke.work = handled + frames.frames[before];
    keystroke.holds.runUntil([] { return true; });
    // The frame that draws the last rows found.
    before = frames.frames.size();
    shown.list->queue_draw();
    keystroke.holds.runUntil([&] { return frames.frames.size() > before; });
    keystroke.settled = millisecondsSince(start);
    return keystroke;
}

void reportKeystrokes(benchmark::State& state, const std::vector<Keystroke>& keystrokes)
{
    std::vector<double> work, settled;
    std::vector<Holds> holds;
    for (auto& keystroke : keystrokes) {
        work.push_back(keystroke.work);
        settled.push_back(keystroke.settled);
        holds.push_back(keystroke.holds);
    }
    reportTimes(state, work);
    reportHolds(state, holds, settled);
}

void SearchKeystrokeIn100000Visits(benchmark::State& state)
{
    if (!initialiseGtk()) {
        state.SkipWithError("no display");
        return;
    }
    LargeHistory::shared();
    Shown shown(windowWidth, windowHeight);
    shown.showCard();
    // Typing, then starting over: every round is one more (or the first)
    // character, as the search field hands them in.
    const std::string typed = "BIBLIOTHEQUE site42";
    size_t length = 1;
    FrameWork frames(shown.frame);
    std::vector<Keystroke> keystrokes;
    for (auto _ : state) {
        keystrokes.push_back(typeInto(shown, frames, typed.substr(0, length)));
        length = length % typed.size() + 1;
    }
    reportKeystrokes(state, keystrokes);
}
BENCHMARK(SearchKeystrokeIn100000Visits)->Unit(benchmark::kMillisecond);

// The first character typed after the card opened, when no visit's texts
// were searched yet.
void FirstSearchKeystrokeIn100000Visits(benchmark::State& state)
{
    if (!initialiseGtk()) {
        state.SkipWithError("no display");
        return;
    }
    LargeHistory::shared();
    Shown shown(windowWidth, windowHeight);
    FrameWork frames(shown.frame);
    std::vector<Keystroke> keystrokes;
    for (auto _ : state) {
        state.PauseTiming();
        shown.clear();
        shown.showCard();
        Holds settling;
        settling.runUntil([] { return true; });
        state.ResumeTiming();
        keystrokes.push_back(typeInto(shown, frames, "b"));
    }
    reportKeystrokes(state, keystrokes);
}
BENCHMARK(FirstSearchKeystrokeIn100000Visits)->Unit(benchmark::kMillisecond)->Iterations(10);

// Scrolls `list`, drawn in `frame`, half a page every frame from the top to
// the end, `state`'s iterations times, and reports the frames' figures. The
// clock draws a frame every 16.7 ms: a gap of more than one and a half of
// those is a missed frame, a stall; and no frame's own work may take over
// 16 ms.
void scrollThrough(benchmark::State& state, Gtk::Window& frame, LibraryHistoryList& list)
{
    auto adjustment = list.scroller().get_vadjustment();
    double worst = 0, total = 0;
    int frames = 0, stalls = 0;
    double workWorst = 0, workTotal = 0;
    int workFrames = 0, workOver16 = 0;
    double processorWorst = 0;
    FrameWork work(frame);
    for (auto _ : state) {
        work.frames.clear();
        work.processor.clear();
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
                stalls += gap > 1.5 * 1000.0 / 60.0;
            }
            last = now;
            double end = adjustment->get_upper() - adjustment->get_page_size();
            adjustment->set_value(std::min(end, adjustment->get_value() + adjustment->get_page_size() / 2));
            done = adjustment->get_value() >= end;
            return !done;
        };
        list.add_tick_callback(tick);
        runUntil([&] { return done; });
        drainMainLoop();
        for (double frame : work.frames) {
            workWorst = std::max(workWorst, frame);
            workTotal += frame;
            workOver16 += frame > 16;
        }
        workFrames += int(work.frames.size());
        for (double frame : work.processor)
            processorWorst = std::max(processorWorst, frame);
    }
    state.counters["worstFrameGapMs"] = worst;
    state.counters["meanFrameGapMs"] = frames ? total / frames : 0;
    state.counters["stalls"] = stalls;
    state.counters["frames"] = frames;
    state.counters["worstFrameWorkMs"] = workWorst;
    state.counters["meanFrameWorkMs"] = workFrames ? workTotal / workFrames : 0;
    state.counters["framesOver16Ms"] = workOver16;
    state.counters["worstFrameProcessorMs"] = processorWorst;
}

void ScrollTheWholeHistoryList(benchmark::State& state)
{
    if (!initialiseGtk()) {
        state.SkipWithError("no display");
        return;
    }
    LargeHistory::shared();
    Shown shown(cardWidth, cardHeight);
    shown.showList();
    scrollThrough(state, shown.frame, *shown.list);
}
BENCHMARK(ScrollTheWholeHistoryList)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same inside the Library card over a browser window's size, which
// draws the card's glass around the list.
void ScrollTheHistoryListInTheCard(benchmark::State& state)
{
    if (!initialiseGtk()) {
        state.SkipWithError("no display");
        return;
    }
    LargeHistory::shared();
    Shown shown(windowWidth, windowHeight);
    shown.showCard();
    scrollThrough(state, shown.frame, *shown.list);
}
BENCHMARK(ScrollTheHistoryListInTheCard)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
