// A file served over HTTP on 127.0.0.1 for the benchmarks that download it.
#pragma once

#include <glib.h>
#include <libsoup/soup.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace tavro::bench {

// Serves one file as a download (an attachment named as its path says) on
// 127.0.0.1, from a thread of its own, so that the server's writes do not
// run on the main loop being measured.
class FileServer {
public:
    // Takes `bytes` over.
    FileServer(GBytes* bytes, std::string name)
        : bytes_(bytes), name_(std::move(name))
    {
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

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/" + name_; }

    // When the last response's body had been written whole, on the
    // monotonic clock; zero before any.
    gint64 lastByteAt() const { return lastByteAt_.load(); }
    // When the last request came, on the same clock.
    gint64 requestAt() const { return requestAt_.load(); }
    void forgetLastRequest()
    {
        lastByteAt_ = 0;
        requestAt_ = 0;
    }

private:
    void serve()
    {
        GMainContext* context = g_main_context_new();
        g_main_context_push_thread_default(context);
        loop_ = g_main_loop_new(context, FALSE);
        SoupServer* server = soup_server_new(nullptr, nullptr);
        soup_server_add_handler(server, ("/" + name_).c_str(),
            [](SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer self) {
                static_cast<FileServer*>(self)->requestAt_ = g_get_monotonic_time();
                soup_server_message_set_status(message, 200, nullptr);
                SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
                soup_message_headers_replace(headers, "Content-Type", "application/octet-stream");
                soup_message_headers_replace(headers, "Content-Disposition",
                    ("attachment; filename=\"" + static_cast<FileServer*>(self)->name_ + "\"").c_str());
                soup_message_body_append_bytes(soup_server_message_get_response_body(message),
                    static_cast<FileServer*>(self)->bytes_);
                g_signal_connect(message, "wrote-body", G_CALLBACK(+[](SoupServerMessage*, gpointer self) {
                    static_cast<FileServer*>(self)->lastByteAt_ = g_get_monotonic_time();
                }), self);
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
    std::string name_;
    std::thread thread_;
    GMainLoop* loop_ = nullptr;
    std::mutex mutex_;
    std::condition_variable ready_;
    uint16_t port_ = 0;
    bool failed_ = false;
    std::atomic<gint64> lastByteAt_ { 0 };
    std::atomic<gint64> requestAt_ { 0 };
};

} // namespace tavro::bench
