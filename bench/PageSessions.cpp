// Page sessions on real web views: memory of the program and its web
// processes with 1, 8 and 20 tabs loaded, and the time from showing an
// unloaded tab to the first paint of its restored page.
// Run under a display (xvfb-run -a build/bench_PageSessions).
#include "engine/PageSession.h"
#include "engine/SessionWaiter.h"
#include "engine/TavroWebView.h"
#include "host/LivePages.h"
#include "platform/UserDefaults.h"
#include "store/BrowserStore.h"
#include "store/StoreWindows.h"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>

#include <dirent.h>
#include <fstream>
#include <sstream>

using namespace tavro;

namespace {

// Resident memory of this process and every process below it, in KiB.
long residentKiB()
{
    // Both maps come from a single pass over /proc, because a process can be listed before its
    // parent and the chains can only be followed once the pass is over.
    std::map<int, int> parents;
    std::map<int, long> resident;
    DIR* proc = opendir("/proc");
    while (auto* item = proc ? readdir(proc) : nullptr) {
        int pid = atoi(item->d_name);
        // atoi gives 0 for entries such as "self" or "meminfo", which leaves only the numbered
        // process folders.
        if (pid <= 0)
            continue;
        // A process may end after readdir named it; the stream then yields no lines and the
        // process is left out of the sum.
        std::ifstream status(std::string("/proc/") + item->d_name + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("PPid:", 0) == 0)
                parents[pid] = atoi(line.c_str() + 5);
            else if (line.rfind("VmRSS:", 0) == 0)
                resident[pid] = atol(line.c_str() + 6);
        }
    }
    if (proc)
        closedir(proc);
    long total = 0;
    int self = getpid();
    for (auto& [pid, kib] : resident) {
        // Climbs from each process towards init and adds its memory if the climb meets this
        // process. With self 100, a process 130 whose parent is 120, itself a child of 100, goes
        // 130, 120, 100 and counts. Self matches at once; an unknown parent becomes 0 and ends the
        // climb.
        for (int p = pid; p > 1; p = parents.count(p) ? parents[p] : 0) {
            if (p == self) {
                total += kib;
                break;
            }
        }
    }
    return total;
}

// Runs the main loop until done() holds or the time is up. The caller isn't told which, so a
// condition that is always false makes this a plain timed wait that still serves events.
void runUntil(const std::function<bool()>& done, double seconds = 30)
{
    gint64 end = g_get_monotonic_time() + gint64(seconds * 1e6);
    // A ticking source so that a quiet main loop still comes back to check.
    guint tick = g_timeout_add(20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    while (!done() && g_get_monotonic_time() < end)
        g_main_context_iteration(nullptr, TRUE);
    g_source_remove(tick);
}

struct Harness {
    SoupServer* server;
    std::string base;
    std::shared_ptr<BrowserStore> store;
    std::shared_ptr<LivePages> pages;
    // Empty until the first show(); afterwards the id of the entry last shown.
    std::optional<Uuid> shown;

    // The one window: it shows `shown`.
    struct ShownWindows final : StoreWindows {
        Harness* harness;
        explicit ShownWindows(Harness* owner)
            : harness(owner)
        {
        }
        std::set<Uuid> shownEntryIDs() const override
        {
            return harness->shown ? std::set<Uuid> { *harness->shown } : std::set<Uuid>();
        }
        void entriesRemoved(const std::vector<Uuid>&) override { }
        void folderDeleted(const Uuid&) override { }
    };
    // Keeps a bare pointer to this Harness, so the Harness must stay at one address.
    std::shared_ptr<ShownWindows> windows = std::make_shared<ShownWindows>(this);
    GtkWindow* window;
    GtkWidget* pane;

    Harness()
    {
        server = soup_server_new(nullptr, nullptr);
        soup_server_add_handler(server, nullptr, [](SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer) {
            std::string body = "<!doctype html><title>" + std::string(path) + "</title><h1>" + path
                + "</h1><p>" + std::string(2000, 'x') + "</p>";
            // The body is a local string, so the response takes a copy that outlives the handler.
            soup_server_message_set_status(message, 200, nullptr);
            soup_server_message_set_response(message, "text/html", SOUP_MEMORY_COPY, body.data(), body.size());
        }, nullptr, nullptr);
        GError* error = nullptr;
        // Port 0 lets the system pick a free port, which is why the base address is read back from
        // the server below.
        soup_server_listen_local(server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error);
        GSList* uris = soup_server_get_uris(server);
        char* text = g_uri_to_string(static_cast<GUri*>(uris->data));
        base = text;
        g_free(text);
        g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
        // Paths are appended with their own slash, so a trailing one here would double it.
        if (!base.empty() && base.back() == '/')
            base.pop_back();
        store = BrowserStore::make(ModelContainer::inMemory(), UserDefaults::inMemory("bench"), nullptr);
        store->setWindows(windows);
        pages = LivePages::make(store,
            { UserDefaults::inMemory("bench.permissions"), [] { return std::make_shared<SessionWaiter>(); }, nullptr });
        window = GTK_WINDOW(gtk_window_new());
        gtk_window_set_default_size(window, 1000, 700);
        pane = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        gtk_window_set_child(window, pane);
        gtk_window_present(window);
    }

    void show(const std::shared_ptr<SidebarEntry>& entry)
    {
        if (shown)
            pages->noteEntryHidden(*shown);
        // Set before activateEntry, so a call to shownEntryIDs() during the activation already
        // names the new entry.
        shown = entry->id();
        pages->activateEntry(*entry);
        // Removing the first child moves the next one up, so the loop ends with an empty pane.
        while (GtkWidget* child = gtk_widget_get_first_child(pane))
            gtk_box_remove(GTK_BOX(pane), child);
        if (auto view = pages->session(*entry)->webView()) {
            gtk_widget_set_vexpand(view->widget(), true);
            gtk_box_append(GTK_BOX(pane), view->widget());
        }
    }

    std::shared_ptr<SidebarEntry> openAndShow(int i)
    {
        auto url = *Url::parse(base + "/tab" + std::to_string(i));
        auto entry = pages->openNewTab(url, store->spaces()[0]->id(), nullptr, DownloadAsker::person());
        show(entry);
        auto session = pages->session(*entry);
        // Waits for a committed page as well as the paint flag; after 30 seconds the entry is
        // returned regardless.
        runUntil([&] { return session->committedPage.get() && !session->isAwaitingFirstPaint.get(); });
        return entry;
    }
};

Harness& harness()
{
    // Built on the first call, from within a benchmark, and so after main has called gtk_init.
    // Both benchmarks share it.
    static Harness instance;
    return instance;
}

void MemoryWithTabs(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        // Tabs left from the previous run are closed first, so that the 8-tab figure doesn't
        // include the tab of the 1-tab run.
        harness().store->closeEntries(harness().store->allEntries());
        runUntil([] { return false; }, 1);
        state.ResumeTiming();
        for (int i = 0; i < state.range(0); ++i)
            harness().openAndShow(i);
        state.PauseTiming();
        // A second for the processes to settle before measuring, with the clock stopped for this
        // and for the /proc scan.
        runUntil([] { return false; }, 1);
        state.counters["RSS_MiB"] = double(residentKiB()) / 1024;
        state.ResumeTiming();
    }
}
// Real time, since much of the loading happens in web processes whose CPU time this process's
// clock doesn't see.
BENCHMARK(MemoryWithTabs)->Arg(1)->Arg(8)->Arg(20)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void ShowUnloadedTabToFirstPaint(benchmark::State& state)
{
    auto& h = harness();
    auto first = h.openAndShow(100);
    auto other = h.openAndShow(101);
    for (auto _ : state) {
        state.PauseTiming();
        // The other tab takes the pane first, so the measured one is off screen when its web view
        // is unloaded.
        h.show(other);
        auto session = h.pages->session(*first);
        session->unloadWebView(true);
        state.ResumeTiming();
        h.show(first);
        // The web view is tested too, so the wait can't end on the paint flag alone while the
        // session has no view.
        runUntil([&] { return session->webView() && !session->isAwaitingFirstPaint.get(); });
    }
}
BENCHMARK(ShowUnloadedTabToFirstPaint)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // Must come before the benchmarks run, as the harness creates widgets.
    gtk_init();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
