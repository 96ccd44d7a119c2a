// The Library's History list as a person meets it, over 100,000 stored
// visits: opening it (the model's fetch and filter, the days, the list's
// first layout and drawing), one more typed character of a search (refilter,
// regroup, and the frame that lays out and draws the new rows) and scrolling
// through the whole list a frame at a time.
// Each reports its median in `medianMs`; scrolling reports the gaps between
// frames (mean, worst, and the stalls: gaps of more than one and a half
// frames) and each frame's own work (mean, worst, and how many took over
// 16 ms, and the most processor time one took).
// The window draws with the renderer the program picks for this machine and
// its style sheets; opening and scrolling are timed for the list alone and
// inside the whole Library card over a browser window's size.
// Run under a display: `xvfb-run -a build/bench_LibraryBench`.
#include "BenchMainLoop.h"
#include "app/Stylesheets.h"
#include "favicon/FaviconStore.h"
#include "host/LivePages.h"
#include "library/LibraryHistoryList.h"
#include "library/LibraryPanel.h"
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
using bench::runUntil;

// GTK with the program's renderer for this machine and its style sheets.
bool initialiseGtk()
{
    GraphicsChoice::applyForThisMachine();
    static const bool ready = bench::initialiseGtk() && (loadStylesheets(), true);
    return ready;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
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

// A window on screen showing the History list: alone, in a window of the
// Library card's size, or in the whole card as the Library button opens it,
// in a window of a browser window's size.
struct Shown {
    Gtk::Window frame;
    LibraryHistoryList* list = nullptr;

    Shown(int width, int height)
    {
        frame.set_default_size(width, height);
        frame.present();
        runUntil([&] { return frame.get_mapped(); });
        drainMainLoop();
    }

    void showList()
    {
        list = Gtk::make_managed<LibraryHistoryList>(LargeHistory::shared().window, FaviconStore::inMemory());
        frame.set_child(*list);
        waitForRows([&] { return list; });
    }

    // The card draws its glass around the list.
    void showCard()
    {
        auto* panel = Gtk::make_managed<LibraryPanel>(LargeHistory::shared().window, FaviconStore::inMemory());
        frame.set_child(*panel);
        waitForRows([panel] { return panel->historyList(); });
    }

    void clear()
    {
        frame.unset_child();
        list = nullptr;
        drainMainLoop();
    }

    ~Shown()
    {
        clear();
        frame.destroy();
        drainMainLoop();
    }

private:
    void waitForRows(const std::function<LibraryHistoryList*()>& shownList)
    {
        runUntil([&] {
            list = shownList();
            return list && list->get_mapped() && list->scroller().get_vadjustment()->get_upper() > 0;
        });
        drainMainLoop();
    }
};

constexpr int cardWidth = 760, cardHeight = 540;
constexpr int windowWidth = 1200, windowHeight = 760;

void reportTimes(benchmark::State& state, const std::vector<double>& times)
{
    state.counters["medianMs"] = median(times);
    state.counters["worstMs"] = *std::max_element(times.begin(), times.end());
}

// Times each showing to its first drawn frame; the first showing also loads
// the theme, icons and fonts, and is not timed.
void timeShowings(benchmark::State& state, Shown& shown, const std::function<void()>& show)
{
    show();
    shown.clear();
    std::vector<double> times;
    for (auto _ : state) {
        gint64 start = g_get_monotonic_time();
        show();
        times.push_back(millisecondsSince(start));
        state.PauseTiming();
        shown.clear();
        state.ResumeTiming();
    }
    reportTimes(state, times);
}

void OpenHistoryOf100000Visits(benchmark::State& state)
{
    if (!initialiseGtk()) {
        state.SkipWithError("no display");
        return;
    }
    LargeHistory::shared();
    Shown shown(cardWidth, cardHeight);
    timeShowings(state, shown, [&] { shown.showList(); });
}
BENCHMARK(OpenHistoryOf100000Visits)->Unit(benchmark::kMillisecond)->Iterations(15);

// The whole card as the Library button opens it, on History, to its first
// drawn frame.
void OpenLibraryPanelOn100000Visits(benchmark::State& state)
{
    if (!initialiseGtk()) {
        state.SkipWithError("no display");
        return;
    }
    LargeHistory::shared();
    Shown shown(windowWidth, windowHeight);
    timeShowings(state, shown, [&] { shown.showCard(); });
}
BENCHMARK(OpenLibraryPanelOn100000Visits)->Unit(benchmark::kMillisecond)->Iterations(15);

void SearchKeystrokeIn100000Visits(benchmark::State& state)
{
    if (!initialiseGtk()) {
        state.SkipWithError("no display");
        return;
    }
    LargeHistory::shared();
    Shown shown(cardWidth, cardHeight);
    shown.showList();
    // Typing, then starting over: every round is one more (or the first)
    // character, as the search field hands them in. A keystroke costs its
    // refilter and the frame that shows the new rows; the frame is asked for
    // even when the rows stay the same.
    const std::string typed = "BIBLIOTHEQUE site42";
    size_t length = 1;
    FrameWork work(shown.frame);
    std::vector<double> times;
    for (auto _ : state) {
        gint64 start = g_get_monotonic_time();
        shown.list->setQuery(typed.substr(0, length));
        double refilter = millisecondsSince(start);
        size_t before = work.frames.size();
        shown.list->queue_draw();
        runUntil([&] { return work.frames.size() > before; });
        times.push_back(refilter + work.frames.back());
        drainMainLoop();
        length = length % typed.size() + 1;
    }
    reportTimes(state, times);
}
BENCHMARK(SearchKeystrokeIn100000Visits)->Unit(benchmark::kMillisecond);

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
