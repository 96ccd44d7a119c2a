// A 512 MB download from 127.0.0.1 through a real web view, the engine
// adapter and the download store: the time from the request to the placed
// file, with the Downloads folder on the same file system as the staging
// folder and on another one (a copy off the main thread), beside the engine
// alone, GNOME Web (run as a person runs it, the address on its command
// line) and `curl -o` of the same file from the same server in the same run.
// Each gives the time from the server's last byte to the file in place
// (for GNOME Web: to the file under its name in its Downloads folder; for
// curl: to its exit), and the runs through our store the longest gap between
// two turns of the main loop while the download ran.
// Run in a network namespace under a display of its own:
//   unshare -rn sh -c 'ip link set lo up; xvfb-run -a build/bench_DownloadBench'
#include "engine/WebKitDownloads.h"
#include "store/DownloadStore.h"
#include "FileServer.h"
#include "BenchFigures.h"
#include "PersonsRun.h"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <webkit/webkit.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

using namespace tavro;
using tavro::bench::FileServer;
using tavro::bench::PersonsRun;

namespace {

using tavro::bench::median;

constexpr size_t fileSize = size_t(512) << 20;

std::filesystem::path scratchFolder()
{
    static std::filesystem::path folder = [] {
        char* made = g_dir_make_tmp("tavro-download-bench-XXXXXX", nullptr);
        std::filesystem::path path = made ? made : "/tmp/tavro-download-bench";
        g_free(made);
        return path;
    }();
    return folder;
}

std::filesystem::path servedFile()
{
    auto file = scratchFolder() / "served" / "big.bin";
    if (std::filesystem::exists(file) && std::filesystem::file_size(file) == fileSize)
        return file;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    std::string block(1 << 20, '\0');
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = char((i * 2654435761u) >> 13);
    for (size_t written = 0; written < fileSize; written += block.size())
        out.write(block.data(), std::streamsize(block.size()));
    return file;
}

FileServer& server()
{
    static FileServer running([] {
        GMappedFile* mapped = g_mapped_file_new(servedFile().c_str(), FALSE, nullptr);
        GBytes* bytes = g_mapped_file_get_bytes(mapped);
        g_mapped_file_unref(mapped);
        return bytes;
    }(), "big.bin");
    return running;
}

// The longest time between two turns of the main loop, measured by a source
// that asks to run every millisecond.
struct TickWatch {
    gint64 last = g_get_monotonic_time();
    gint64 longest = 0;
    guint source = g_timeout_add(1, [](gpointer data) -> gboolean {
        auto* watch = static_cast<TickWatch*>(data);
        gint64 now = g_get_monotonic_time();
        watch->longest = std::max(watch->longest, now - watch->last);
        watch->last = now;
        return G_SOURCE_CONTINUE;
    }, this);
    ~TickWatch() { g_source_remove(source); }
};

double millisecondsBetween(gint64 from, gint64 to)
{
    return double(to - from) / 1000.0;
}

// The engine's end of a download, noted before the adapter hears of it.
struct EngineEnd {
    gint64 finishedAt = 0;
};

void downloadThroughWebView(benchmark::State& state, const std::filesystem::path& stagingRoot)
{
    if (!gtk_init_check()) {
        state.SkipWithError("no display");
        return;
    }
    auto downloads = scratchFolder() / "Downloads";
    std::filesystem::create_directories(downloads);
    auto parts = DownloadStore::Collaborators::standard();
    parts.directory = [downloads]() -> std::optional<std::filesystem::path> { return downloads; };
    parts.stagingRoot = stagingRoot;
    auto store = DownloadStore::make(parts);
    auto adapter = WebKitDownloads::make(store);

    struct Started {
        WebKitDownloads* adapter;
        EngineEnd* end;
    };
    EngineEnd end;
    Started started { adapter.get(), &end };
    WebKitNetworkSession* session = webkit_network_session_new_ephemeral();
    g_signal_connect(session, "download-started", G_CALLBACK(+[](WebKitNetworkSession*, WebKitDownload* download, gpointer data) {
        auto* started = static_cast<Started*>(data);
        g_signal_connect(download, "finished", G_CALLBACK(+[](WebKitDownload*, gpointer end) {
            static_cast<EngineEnd*>(end)->finishedAt = g_get_monotonic_time();
        }), started->end);
        started->adapter->track(download, "127.0.0.1", false);
    }), &started);
    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", session, nullptr));
    GtkWindow* window = GTK_WINDOW(gtk_window_new());
    gtk_window_set_child(window, view);
    gtk_window_present(window);

    std::string url = server().url();
    double longestGap = 0;
    double longestLaterGap = 0; // after the first download, which starts the network process
    int iteration = 0;
    bool placed = true;
    std::vector<double> toEngineEnd, toPlaced, lastByteToPlaced, requestToPlaced;
    for (auto _ : state) {
        size_t before = store->items.get().size();
        server().forgetLastRequest();
        end = {};
        TickWatch watch;
        auto start = std::chrono::steady_clock::now();
        WebKitDownload* download = webkit_web_view_download_uri(WEBKIT_WEB_VIEW(view), url.c_str());
        auto ended = [&] {
            if (store->items.get().size() <= before)
                return false;
            return !store->items.get().front().state.isInProgress();
        };
        while (!ended())
            g_main_context_iteration(nullptr, TRUE);
        gint64 placedAt = g_get_monotonic_time();
        auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(elapsed);
        if (gint64 lastByte = server().lastByteAt(); lastByte && end.finishedAt) {
            toEngineEnd.push_back(millisecondsBetween(lastByte, end.finishedAt));
            toPlaced.push_back(millisecondsBetween(end.finishedAt, placedAt));
            lastByteToPlaced.push_back(millisecondsBetween(lastByte, placedAt));
            requestToPlaced.push_back(millisecondsBetween(server().requestAt(), placedAt));
        }
        longestGap = std::max(longestGap, double(watch.longest) / 1000.0);
        if (iteration++ > 0)
            longestLaterGap = std::max(longestLaterGap, double(watch.longest) / 1000.0);
        const auto& item = store->items.get().front();
        placed = placed && item.fileURL && std::filesystem::file_size(*item.fileURL) == fileSize;
        if (item.fileURL)
            std::filesystem::remove(*item.fileURL);
        g_object_unref(download);
    }
    if (!placed)
        state.SkipWithError("a download was not placed whole");
    state.counters["MBps"] = benchmark::Counter(double(fileSize) / (1 << 20), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["longestMainLoopGapMs"] = longestGap;
    state.counters["laterLongestGapMs"] = longestLaterGap;
    // Medians over the runs.
    state.counters["lastByteToEngineEndMs"] = median(toEngineEnd);
    state.counters["engineEndToPlacedMs"] = median(toPlaced);
    state.counters["lastByteToPlacedMs"] = median(lastByteToPlaced);
    state.counters["requestToPlacedMs"] = median(requestToPlaced);

    gtk_window_destroy(window);
    while (adapter->followedCount() > 0)
        g_main_context_iteration(nullptr, TRUE);
    g_object_unref(session);
}

void BM_WebViewDownloadSameFileSystem(benchmark::State& state)
{
    downloadThroughWebView(state, scratchFolder() / "Downloads-in-progress");
}
BENCHMARK(BM_WebViewDownloadSameFileSystem)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_WebViewDownloadAcrossFileSystems(benchmark::State& state)
{
    struct stat memory {}, disk {};
    if (stat("/dev/shm", &memory) != 0 || stat(scratchFolder().c_str(), &disk) != 0 || memory.st_dev == disk.st_dev) {
        state.SkipWithError("no second file system");
        return;
    }
    auto staging = std::filesystem::path("/dev/shm") / ("tavro-download-bench-" + Uuid::random().string());
    downloadThroughWebView(state, staging);
    std::error_code ignored;
    std::filesystem::remove_all(staging, ignored);
}
BENCHMARK(BM_WebViewDownloadAcrossFileSystems)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// The engine on its own, for comparison: a destination answered at once, no
// progress followed, no placement.
void BM_WebViewDownloadEngineAlone(benchmark::State& state)
{
    if (!gtk_init_check()) {
        state.SkipWithError("no display");
        return;
    }
    auto target = scratchFolder() / "engine.bin";
    WebKitNetworkSession* session = webkit_network_session_new_ephemeral();
    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", session, nullptr));
    GtkWindow* window = GTK_WINDOW(gtk_window_new());
    gtk_window_set_child(window, view);
    gtk_window_present(window);
    std::string url = server().url();
    double longestGap = 0;
    std::vector<double> toEnd;
    for (auto _ : state) {
        bool finished = false;
        server().forgetLastRequest();
        TickWatch watch; // the same wake-ups as the store's runs
        auto start = std::chrono::steady_clock::now();
        WebKitDownload* download = webkit_web_view_download_uri(WEBKIT_WEB_VIEW(view), url.c_str());
        g_signal_connect(download, "decide-destination", G_CALLBACK(+[](WebKitDownload* download, const char*, gpointer path) {
            webkit_download_set_destination(download, static_cast<std::filesystem::path*>(path)->c_str());
            return TRUE;
        }), &target);
        g_signal_connect(download, "finished", G_CALLBACK(+[](WebKitDownload*, gpointer done) {
            *static_cast<bool*>(done) = true;
        }), &finished);
        while (!finished)
            g_main_context_iteration(nullptr, TRUE);
        gint64 finishedAt = g_get_monotonic_time();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (gint64 lastByte = server().lastByteAt())
            toEnd.push_back(millisecondsBetween(lastByte, finishedAt));
        longestGap = std::max(longestGap, double(watch.longest) / 1000.0);
        g_signal_handlers_disconnect_by_data(download, &finished);
        g_object_unref(download);
        std::filesystem::remove(target);
    }
    state.counters["MBps"] = benchmark::Counter(double(fileSize) / (1 << 20), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["longestMainLoopGapMs"] = longestGap;
    state.counters["lastByteToEngineEndMs"] = median(toEnd);
    gtk_window_destroy(window);
    g_object_unref(session);
}
BENCHMARK(BM_WebViewDownloadEngineAlone)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_CurlSameFile(benchmark::State& state)
{
    auto target = scratchFolder() / "curl.bin";
    std::string url = server().url();
    std::vector<double> toExit, requestToExit;
    for (auto _ : state) {
        server().forgetLastRequest();
        auto start = std::chrono::steady_clock::now();
        const char* argv[] = { "curl", "-s", "-o", target.c_str(), url.c_str(), nullptr };
        int status = 0;
        if (!g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                nullptr, &status, nullptr) || status != 0) {
            state.SkipWithError("curl failed");
            return;
        }
        gint64 exitedAt = g_get_monotonic_time();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (gint64 lastByte = server().lastByteAt())
            toExit.push_back(millisecondsBetween(lastByte, exitedAt));
        requestToExit.push_back(millisecondsBetween(server().requestAt(), exitedAt));
        std::filesystem::remove(target);
    }
    state.counters["MBps"] = benchmark::Counter(double(fileSize) / (1 << 20), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["lastByteToPlacedMs"] = median(toExit);
    state.counters["requestToPlacedMs"] = median(requestToExit);
}
BENCHMARK(BM_CurlSameFile)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// A browser run as a person runs it (PersonsRun.h), with the file's address
// on its command line: the time from its request (the server's answer
// starting) to the file under its own name in its Downloads folder, whole,
// and from the server's last byte to that moment. The folder is looked at
// every half millisecond.
gint64 waitForPlacedFile(const PersonsRun& run, const std::function<void()>& meanwhile)
{
    auto placed = run.home() / "Downloads" / "big.bin";
    gint64 limit = g_get_monotonic_time() + 120 * G_USEC_PER_SEC;
    while (g_get_monotonic_time() < limit) {
        std::error_code error;
        if (std::filesystem::file_size(placed, error) == fileSize && !error)
            return g_get_monotonic_time();
        meanwhile();
        g_usleep(500);
    }
    return 0;
}

void downloadAsAPerson(benchmark::State& state, const std::function<void(PersonsRun&)>& start,
    const std::function<gint64(PersonsRun&)>& meanwhile = {})
{
    std::vector<double> lastByteToPlaced, requestToPlaced, answerToPlaced;
    for (auto _ : state) {
        gint64 answeredAt = 0;
        PersonsRun run;
        server().forgetLastRequest();
        start(run);
        gint64 placedAt = waitForPlacedFile(run, [&] {
            if (meanwhile && !answeredAt)
                answeredAt = meanwhile(run);
        });
        gint64 lastByte = server().lastByteAt();
        if (!placedAt || !lastByte) {
            state.SkipWithError("the file was not placed within two minutes");
            return;
        }
        state.SetIterationTime(millisecondsBetween(server().requestAt(), placedAt) / 1000.0);
        lastByteToPlaced.push_back(millisecondsBetween(lastByte, placedAt));
        requestToPlaced.push_back(millisecondsBetween(server().requestAt(), placedAt));
        if (answeredAt)
            answerToPlaced.push_back(millisecondsBetween(answeredAt, placedAt));
    }
    state.counters["lastByteToPlacedMs"] = median(lastByteToPlaced);
    state.counters["requestToPlacedMs"] = median(requestToPlaced);
    if (!answerToPlaced.empty())
        state.counters["answerToPlacedMs"] = median(answerToPlaced);
}

bool canRunAPersonsProgram(benchmark::State& state, const char* program)
{
    if (g_getenv("DISPLAY") && g_find_program_in_path(program) && g_find_program_in_path("dbus-daemon"))
        return true;
    state.SkipWithError("needs a display, dbus-daemon and the program (scripts/install-deps --bench)");
    return false;
}

void BM_GnomeWebDownload(benchmark::State& state)
{
    if (!canRunAPersonsProgram(state, "epiphany-browser"))
        return;
    downloadAsAPerson(state, [](PersonsRun& run) {
        run.start({ "epiphany-browser", "--private-instance", "--profile=" + (run.home() / "profile").string(), server().url() });
    });
}
BENCHMARK(BM_GnomeWebDownload)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

std::string programBesideThisOne()
{
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "tavro").string();
}

// Tavro asks before a download its command line started: the answer is
// given by a click on "Allow Once" (the question's first button, at its
// lower left) as soon as its window shows. The filter lists count as
// updated just now, as a launch would otherwise fetch them.
void BM_TavroDownload(benchmark::State& state)
{
    if (!canRunAPersonsProgram(state, programBesideThisOne().c_str()) || !g_find_program_in_path("xdotool"))
        return;
    gint64 lookedAt = 0;
    downloadAsAPerson(state, [&](PersonsRun& run) {
        lookedAt = 0;
        auto config = run.home() / ".config" / "tavro";
        std::filesystem::create_directories(config);
        GDateTime* now = g_date_time_new_now_utc();
        gchar* text = g_date_time_format_iso8601(now);
        std::ofstream(config / "com.tavro.browser.json") << nlohmann::json { { "filterListsUpdatedAt", text },
            { "mac.setupPending", false }, { "mac.quickSearch.enabled", false } }.dump();
        g_free(text);
        g_date_time_unref(now);
        run.start({ programBesideThisOne(), server().url() });
    }, [&](PersonsRun& run) {
        if (!server().requestAt() || g_get_monotonic_time() - lookedAt < 50 * 1000)
            return gint64(0);
        lookedAt = g_get_monotonic_time();
        // The question is the program's small window.
        for (const auto& window : tavro::bench::shownWindowsOf(run.pid())) {
            if (window.width == 0 || window.width > 600 || window.height > 400)
                continue;
            tavro::bench::clickAt(window.x + window.width / 4, window.y + window.height - 20);
            return g_get_monotonic_time();
        }
        return gint64(0);
    });
}
BENCHMARK(BM_TavroDownload)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(scratchFolder(), ignored);
    return 0;
}
