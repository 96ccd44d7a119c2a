// A 512 MB download from 127.0.0.1 through a real web view, the engine
// adapter and the download store: the time from the request to the placed
// file, with the Downloads folder on the same file system as the staging
// folder and on another one (a copy off the main thread), beside `curl -o`
// of the same file from the same server in the same run. Each also gives the
// longest gap between two turns of the main loop while the download ran.
// Run under a display: xvfb-run -a build/bench_DownloadBench
#include "engine/WebKitDownloads.h"
#include "store/DownloadStore.h"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <sys/stat.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace tavro;

namespace {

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

// Serves the file from a thread of its own, so that the server's writes do
// not run on the main loop being measured.
class FileServer {
public:
    explicit FileServer(const std::filesystem::path& file)
    {
        GMappedFile* mapped = g_mapped_file_new(file.c_str(), FALSE, nullptr);
        bytes_ = g_mapped_file_get_bytes(mapped);
        g_mapped_file_unref(mapped);
        thread_ = std::thread([this] { serve(); });
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return port_ != 0 || failed_; });
    }
    ~FileServer()
    {
        g_main_loop_quit(loop_);
        thread_.join();
        g_bytes_unref(bytes_);
    }

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/big.bin"; }

private:
    void serve()
    {
        GMainContext* context = g_main_context_new();
        g_main_context_push_thread_default(context);
        loop_ = g_main_loop_new(context, FALSE);
        SoupServer* server = soup_server_new(nullptr, nullptr);
        soup_server_add_handler(server, "/big.bin",
            [](SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer self) {
                soup_server_message_set_status(message, 200, nullptr);
                SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
                soup_message_headers_replace(headers, "Content-Type", "application/octet-stream");
                soup_message_headers_replace(headers, "Content-Disposition", "attachment; filename=\"big.bin\"");
                soup_message_body_append_bytes(soup_server_message_get_response_body(message),
                    static_cast<FileServer*>(self)->bytes_);
            },
            this, nullptr);
        bool listening = soup_server_listen_local(server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, nullptr);
        {
            std::lock_guard lock(mutex_);
            if (listening) {
                GSList* uris = soup_server_get_uris(server);
                port_ = uint16_t(g_uri_get_port(static_cast<GUri*>(uris->data)));
                g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
            }
            failed_ = !listening;
        }
        ready_.notify_all();
        g_main_loop_run(loop_);
        g_object_unref(server);
        g_main_loop_unref(loop_);
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
    }

    GBytes* bytes_ = nullptr;
    std::thread thread_;
    GMainLoop* loop_ = nullptr;
    std::mutex mutex_;
    std::condition_variable ready_;
    uint16_t port_ = 0;
    bool failed_ = false;
};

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
    static FileServer running(servedFile());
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

    WebKitNetworkSession* session = webkit_network_session_new_ephemeral();
    g_signal_connect(session, "download-started", G_CALLBACK(+[](WebKitNetworkSession*, WebKitDownload* download, gpointer data) {
        static_cast<WebKitDownloads*>(data)->track(download, "127.0.0.1", false);
    }), adapter.get());
    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", session, nullptr));
    GtkWindow* window = GTK_WINDOW(gtk_window_new());
    gtk_window_set_child(window, view);
    gtk_window_present(window);

    std::string url = server().url();
    double longestGap = 0;
    double longestLaterGap = 0; // after the first download, which starts the network process
    int iteration = 0;
    bool placed = true;
    for (auto _ : state) {
        size_t before = store->items.get().size();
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
        auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(elapsed);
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

    gtk_window_destroy(window);
    while (adapter->followedCount() > 0)
        g_main_context_iteration(nullptr, TRUE);
    g_object_unref(session);
}

void BM_WebViewDownloadSameFileSystem(benchmark::State& state)
{
    downloadThroughWebView(state, scratchFolder() / "Downloads-in-progress");
}
BENCHMARK(BM_WebViewDownloadSameFileSystem)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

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
BENCHMARK(BM_WebViewDownloadAcrossFileSystems)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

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
    for (auto _ : state) {
        bool finished = false;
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
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        longestGap = std::max(longestGap, double(watch.longest) / 1000.0);
        g_signal_handlers_disconnect_by_data(download, &finished);
        g_object_unref(download);
        std::filesystem::remove(target);
    }
    state.counters["MBps"] = benchmark::Counter(double(fileSize) / (1 << 20), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["longestMainLoopGapMs"] = longestGap;
    gtk_window_destroy(window);
    g_object_unref(session);
}
BENCHMARK(BM_WebViewDownloadEngineAlone)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_CurlSameFile(benchmark::State& state)
{
    auto target = scratchFolder() / "curl.bin";
    std::string url = server().url();
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        const char* argv[] = { "curl", "-s", "-o", target.c_str(), url.c_str(), nullptr };
        int status = 0;
        if (!g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                nullptr, &status, nullptr) || status != 0) {
            state.SkipWithError("curl failed");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        std::filesystem::remove(target);
    }
    state.counters["MBps"] = benchmark::Counter(double(fileSize) / (1 << 20), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CurlSameFile)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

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
