/*
 * Answers as an HTTP proxy that maps host names to local test servers, so that a WebKit session
 * can load pages under those names. The main context accepts and counts each connection; a pool
 * thread then reads one request head, records it, and either tunnels bytes (CONNECT) or forwards a
 * rewritten plain request. Host tables, recorded requests, open sockets and the thread count are
 * shared under one mutex. The destructor depends on the last two: it shuts the tracked sockets
 * down and waits for the count to reach zero.
 */
#include "support/TestProxy.h"

#include "support/TestServer.h"

#include <gio/gio.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <sstream>
#include <thread>

namespace tavro {

namespace {

struct Head {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;
};

std::string lowercased(std::string text)
{
    for (char& c : text)
        c = char(g_ascii_tolower(c));
    return text;
}

// Nullopt means the end of the stream or a read error, while an empty string is a blank line;
// readHead() relies on the difference. The stream splits at LF, so the CR of a CRLF ending is
// still there to drop.
std::optional<std::string> readLine(GDataInputStream* input)
{
    gsize length = 0;
    char* line = g_data_input_stream_read_line(input, &length, nullptr, nullptr);
    if (!line)
        return std::nullopt;
    std::string text(line, length);
    g_free(line);
    if (!text.empty() && text.back() == '\r')
        text.pop_back();
    return text;
}

// Stops just after the blank line, leaving a body or tunnelled bytes in the stream. If the stream
// ends before that line there is no head, and serveConnection() closes without an answer.
std::optional<Head> readHead(GDataInputStream* input)
{
    auto requestLine = readLine(input);
    if (!requestLine || requestLine->empty())
        return std::nullopt;
    Head head;
    std::istringstream words(*requestLine);
    words >> head.method >> head.target;
    while (auto line = readLine(input)) {
        if (line->empty())
            return head;
        auto colon = line->find(':');
        if (colon == std::string::npos)
            continue;
        std::string value = line->substr(colon + 1);
        // For a value of spaces alone the search gives npos, and erase() then clears it.
        value.erase(0, value.find_first_not_of(' '));
        head.headers.emplace_back(line->substr(0, colon), value);
    }
    return std::nullopt;
}

bool writeAll(GOutputStream* output, const std::string& text)
{
    return g_output_stream_write_all(output, text.data(), text.size(), nullptr, nullptr, nullptr);
}

// Copies until either side closes.
void pump(GInputStream* from, GOutputStream* to)
{
    char buffer[16384];
    while (true) {
        gssize read = g_input_stream_read(from, buffer, sizeof buffer, nullptr, nullptr);
        if (read <= 0)
            break;
        if (!g_output_stream_write_all(to, buffer, gsize(read), nullptr, nullptr, nullptr))
            break;
    }
}

GSocketConnection* connectToLoopback(std::uint16_t port)
{
    GSocketClient* client = g_socket_client_new();
    GSocketConnection* connection = g_socket_client_connect_to_host(client, "127.0.0.1", port, nullptr, nullptr);
    g_object_unref(client);
    return connection;
}

// "shop.test:443" → ("shop.test", 443); "http://shop.test/x" → ("shop.test", 80).
std::pair<std::string, int> hostAndPort(const std::string& authority, int defaultPort)
{
    std::string host = authority;
    int port = defaultPort;
    // Text with a ']' is left uncut, because the colons inside a bracketed IPv6 address do not
    // introduce a port. Callers pass a bare authority, with any scheme and path already removed.
    if (auto colon = host.rfind(':'); colon != std::string::npos && host.find(']') == std::string::npos) {
        port = std::atoi(host.c_str() + colon + 1);
        host.erase(colon);
    }
    return { lowercased(host), port };
}

} // namespace

TestProxy::TestProxy()
    : service_(GRef<GSocketService>::adopt(g_threaded_socket_service_new(64)))
{
    GError* error = nullptr;
    guint16 port = g_socket_listener_add_any_inet_port(G_SOCKET_LISTENER(service_.get()), nullptr, &error);
    if (!port) {
        g_warning("Test proxy could not listen: %s", error->message);
        g_error_free(error);
        return;
    }
    port_ = port;
    // Connections are accepted by the main loop, which does not run during this constructor, so
    // both handlers are in place before the first one is taken.
    g_signal_connect(service_.get(), "incoming", G_CALLBACK(onIncoming), this);
    g_signal_connect(service_.get(), "run", G_CALLBACK(onRun), this);
    g_socket_service_start(service_.get());
}

TestProxy::~TestProxy()
{
    // The count cannot grow from here on: connections are announced on the main context, which
    // this destructor occupies until it returns.
    g_socket_service_stop(service_.get());
    g_socket_listener_close(G_SOCKET_LISTENER(service_.get()));
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
        // Shutting the sockets down ends the reads the threads are blocked in.
        for (auto* connection : sockets_)
            g_socket_shutdown(g_socket_connection_get_socket(connection), TRUE, TRUE, nullptr);
    }
    // The threads use `this` until they are done; a connection still waiting
    // for its thread is shut down as it starts.
    {
        std::unique_lock lock(mutex_);
        threadsDone_.wait(lock, [this] { return activeThreads_ == 0; });
    }
    // Only after the wait: a connection still queued for a thread needs onRun() to serve it and
    // lower the count. Disconnected earlier, the count would never reach zero.
    g_signal_handlers_disconnect_by_data(service_.get(), this);
}

// The set holds bare pointers, so a connection must be untracked before it is released. Testing
// `closing_` under the same lock as the insertion leaves no gap: the destructor either finds the
// socket in the set or it is shut down here.
void TestProxy::track(GSocketConnection* connection)
{
    std::lock_guard lock(mutex_);
    sockets_.insert(connection);
    if (closing_)
        g_socket_shutdown(g_socket_connection_get_socket(connection), TRUE, TRUE, nullptr);
}

void TestProxy::untrack(GSocketConnection* connection)
{
    std::lock_guard lock(mutex_);
    sockets_.erase(connection);
}

// Reads the server's port now and keeps no reference to the server. A second call for the same
// host replaces the first.
void TestProxy::serve(const std::string& host, const TestServer& server)
{
    std::lock_guard lock(mutex_);
    plain_[lowercased(host)] = server.port();
}

void TestProxy::tunnel(const std::string& host, const TestServer& tlsServer)
{
    std::lock_guard lock(mutex_);
    secure_[lowercased(host)] = tlsServer.port();
}

// Wins over tunnel() for the same host, since serveConnection() looks here first, and concerns
// port 443 alone.
void TestProxy::stall(const std::string& host)
{
    std::lock_guard lock(mutex_);
    stalled_.insert(lowercased(host));
}

std::vector<std::string> TestProxy::requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

size_t TestProxy::count(const std::string& request) const
{
    std::lock_guard lock(mutex_);
    return size_t(std::count(requests_.begin(), requests_.end(), request));
}

void TestProxy::note(const std::string& request)
{
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
}

// The host must already be lowercase, as the tables' keys are; hostAndPort() sees to that.
std::optional<std::uint16_t> TestProxy::portFor(const std::string& host, bool secure) const
{
    std::lock_guard lock(mutex_);
    const auto& table = secure ? secure_ : plain_;
    auto found = table.find(host);
    if (found == table.end())
        return std::nullopt;
    return found->second;
}

GRef<WebKitNetworkSession> TestProxy::networkSession() const
{
    auto session = GRef<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral());
    webkit_network_session_set_tls_errors_policy(session.get(), WEBKIT_TLS_ERRORS_POLICY_FAIL);
    std::string proxy = "http://127.0.0.1:" + std::to_string(port_);
    // These hosts bypass the proxy, so loads from them leave no entry in requests().
    const char* direct[] = { "localhost", "127.0.0.1", "::1", nullptr };
    WebKitNetworkProxySettings* settings = webkit_network_proxy_settings_new(proxy.c_str(), direct);
    webkit_network_session_set_proxy_settings(session.get(), WEBKIT_NETWORK_PROXY_MODE_CUSTOM, settings);
    webkit_network_proxy_settings_free(settings);
    return session;
}

GRef<WebKitNetworkSession> TestProxy::sessionWhereNoHostIsFound()
{
    auto session = GRef<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral());
    // With no exceptions listed, even localhost goes to the proxy address.
    const char* direct[] = { nullptr };
    WebKitNetworkProxySettings* settings = webkit_network_proxy_settings_new("http://127.1:9", direct);
    webkit_network_session_set_proxy_settings(session.get(), WEBKIT_NETWORK_PROXY_MODE_CUSTOM, settings);
    webkit_network_proxy_settings_free(settings);
    return session;
}

// On the main context, before the connection goes to a thread: the
// destructor, also on the main context, then waits for every thread counted.
int TestProxy::onIncoming(GSocketService*, GSocketConnection*, GObject*, void* self)
{
    auto* proxy = static_cast<TestProxy*>(self);
    std::lock_guard lock(proxy->mutex_);
    // The FALSE returned next lets the threaded service's own handler run and pass the connection
    // to a thread. TRUE would end the signal here, and nothing would lower the count again.
    ++proxy->activeThreads_;
    return FALSE;
}

int TestProxy::onRun(GSocketService*, GSocketConnection* connection, GObject*, void* self)
{
    static_cast<TestProxy*>(self)->serveConnection(connection);
    return TRUE;
}

// Runs on a pool thread and blocks it for the life of the connection. No branch returns early,
// because the count must drop at the end or the destructor would wait for ever.
void TestProxy::serveConnection(GSocketConnection* connection)
{
    track(connection);
    GInputStream* rawInput = g_io_stream_get_input_stream(G_IO_STREAM(connection));
    GOutputStream* output = g_io_stream_get_output_stream(G_IO_STREAM(connection));
    GDataInputStream* input = g_data_input_stream_new(rawInput);
    // Releasing the buffered stream would otherwise close the connection's input too; the
    // connection is closed on its own at the end.
    g_filter_input_stream_set_close_base_stream(G_FILTER_INPUT_STREAM(input), FALSE);
    g_data_input_stream_set_newline_type(input, G_DATA_STREAM_NEWLINE_TYPE_LF);

    if (auto head = readHead(input)) {
        if (head->method == "CONNECT") {
            auto [host, port] = hostAndPort(head->target, 443);
            // Recorded before any lookup, so requests for unknown hosts are listed too.
            note("CONNECT " + host + ":" + std::to_string(port));
            bool stalls = false;
            {
                std::lock_guard lock(mutex_);
                stalls = port == 443 && stalled_.contains(host);
            }
            if (stalls) {
                writeAll(output, "HTTP/1.1 200 Connection established\r\n\r\n");
                char ignored[4096];
                // Swallows what the client sends, so its TLS handshake gets no reply. The loop
                // ends when the client leaves or the destructor shuts the socket down.
                while (g_input_stream_read(G_INPUT_STREAM(input), ignored, sizeof ignored, nullptr, nullptr) > 0) { }
            }
            // Tunnels lead to port 443 only: "shop.test:8443" gets the 502 even if shop.test is
            // known.
            auto target = port == 443 && !stalls ? portFor(host, true) : std::nullopt;
            GSocketConnection* upstream = target ? connectToLoopback(*target) : nullptr;
            if (upstream)
                track(upstream);
            if (stalls) {
                // The client went away.
            } else if (!upstream) {
                writeAll(output, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            } else {
                writeAll(output, "HTTP/1.1 200 Connection established\r\n\r\n");
                GInputStream* upstreamInput = g_io_stream_get_input_stream(G_IO_STREAM(upstream));
                GOutputStream* upstreamOutput = g_io_stream_get_output_stream(G_IO_STREAM(upstream));
                // What the client already sent past the head is in the buffer.
                std::thread toServer([input, upstreamOutput, upstream] {
                    pump(G_INPUT_STREAM(input), upstreamOutput);
                    // Closes the sending half only: the server learns that the client is done,
                    // while the rest of its answer can still pass through the other pump().
                    g_socket_shutdown(g_socket_connection_get_socket(upstream), FALSE, TRUE, nullptr);
                });
                pump(upstreamInput, output);
                // The other thread may still be blocked reading from the client. Shutting the
                // socket down ends that read, so join() does not wait for the client to leave.
                g_socket_shutdown(g_socket_connection_get_socket(connection), TRUE, TRUE, nullptr);
                toServer.join();
                untrack(upstream);
                g_io_stream_close(G_IO_STREAM(upstream), nullptr, nullptr);
                g_object_unref(upstream);
            }
        } else {
            // "GET http://shop.test/path HTTP/1.1"
            std::string target = head->target;
            std::string authority;
            std::string path = "/";
            if (auto scheme = target.find("://"); scheme != std::string::npos) {
                auto start = scheme + 3;
                auto slash = target.find('/', start);
                authority = target.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
                if (slash != std::string::npos)
                    path = target.substr(slash);
            }
            auto [host, port] = hostAndPort(authority, 80);
            note(head->method + " " + target);
            auto server = port == 80 ? portFor(host, false) : std::nullopt;
            GSocketConnection* upstream = server ? connectToLoopback(*server) : nullptr;
            if (upstream)
                track(upstream);
            if (!upstream) {
                writeAll(output, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            } else {
                std::string request = head->method + " " + path + " HTTP/1.1\r\n";
                size_t bodyLength = 0;
                for (const auto& [name, value] : head->headers) {
                    auto key = lowercased(name);
                    // These headers describe the client's link to the proxy. "Connection: close"
                    // replaces them so that the server ends its answer by closing, which is what
                    // ends pump().
                    if (key == "connection" || key == "proxy-connection" || key == "keep-alive")
                        continue;
                    if (key == "content-length")
                        bodyLength = size_t(std::strtoull(value.c_str(), nullptr, 10));
                    request += name + ": " + value + "\r\n";
                }
                request += "Connection: close\r\n\r\n";
                std::string body(bodyLength, '\0');
                gsize got = 0;
                if (bodyLength)
                    g_input_stream_read_all(G_INPUT_STREAM(input), body.data(), bodyLength, &got, nullptr, nullptr);
                // Drops the zero padding when the client closed early: of 100 bytes announced and
                // 60 received, 60 are sent on.
                body.resize(got);
                GOutputStream* upstreamOutput = g_io_stream_get_output_stream(G_IO_STREAM(upstream));
                if (writeAll(upstreamOutput, request + body))
                    pump(g_io_stream_get_input_stream(G_IO_STREAM(upstream)), output);
                untrack(upstream);
                g_io_stream_close(G_IO_STREAM(upstream), nullptr, nullptr);
                g_object_unref(upstream);
            }
        }
    }
    g_object_unref(input);
    untrack(connection);
    g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
    // The lock is held through the notification, so the destructor cannot wake, see zero and
    // destroy the condition variable while it is still in use.
    std::lock_guard lock(mutex_);
    --activeThreads_;
    threadsDone_.notify_all();
}

} // namespace tavro
