// A loopback HTTP server for tests: libsoup's server on 127.0.0.1 with a port
// the system picks, served from the test's main context. Routes answer with a
// status, headers and a body, at once or after a delay on the given schedule;
// every request is logged for assertions.
#pragma once

#include "platform/GObjectRef.h"
#include "platform/Scheduler.h"

#include <libsoup/soup.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavro {

class TestServer {
public:
    struct Request {
        std::string method;
        std::string path;
        std::string query; // without "?"; empty when none
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;

        // The first header of that name, compared without case.
        std::optional<std::string> header(std::string_view name) const;
    };

    struct Response {
        unsigned status = 200;
        std::string contentType = "text/html; charset=utf-8";
        std::string body;
        std::vector<std::pair<std::string, std::string>> headers;
        // The answer is held (the message paused) for this long on the
        // server's schedule, then sent.
        Duration delay {};
    };

    using Handler = std::function<Response(const Request&)>;

    // `schedule` times delayed answers: a test that passes a manual
    // scheduler's function releases them by hand.
    explicit TestServer(ScheduleFunction schedule = scheduleOnMainLoop);
    // Serves HTTPS with the given certificate (and its key).
    explicit TestServer(GTlsCertificate* certificate, ScheduleFunction schedule = scheduleOnMainLoop);

    // A self-signed certificate for 127.0.0.1, made once for the tests: no
    // system trusts it, so a client that checks certificates refuses it.
    static GRef<GTlsCertificate> selfSignedCertificate();
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    bool isListening() const { return port_ != 0; }
    std::uint16_t port() const { return port_; }
    // "http://127.0.0.1:PORT" followed by `path` (which starts with "/").
    std::string url(std::string_view path = "/") const;
    // Serves on another loopback address (127.0.0.2, say) too, on the same
    // port: a second site for pages, with no proxy between. False when that
    // address and port cannot be had.
    bool alsoListenOn(std::string_view loopbackAddress);
    // The same, on that other address.
    std::string url(std::string_view path, std::string_view loopbackAddress) const;

    // Exact path match; a later route for the same path replaces the earlier.
    // Paths with no route answer 404.
    void route(std::string path, Handler);
    void route(std::string path, Response);

    const std::vector<Request>& requests() const { return requests_; }
    std::vector<Request> requestsTo(std::string_view path) const;

private:
    void listen(GTlsCertificate*);
    static void onRequest(SoupServer*, SoupServerMessage*, const char* path, GHashTable* query, gpointer self);
    void handle(SoupServerMessage*);
    static void send(SoupServerMessage*, const Response&);

    ScheduleFunction schedule_;
    GRef<SoupServer> server_;
    std::string scheme_ = "http";
    std::uint16_t port_ = 0;
    std::map<std::string, Handler> routes_;
    std::vector<Request> requests_;
    // Paused answers still to send, cancelled if the server goes first.
    std::map<std::uint64_t, CancelFunction> heldAnswers_;
    std::uint64_t nextHeldAnswer_ = 0;
};

// A loopback port that refuses every connection: bound but never listening,
// and held for the object's life so that no other test's server can take it
// meanwhile (a server made and dropped frees its port to the next taker).
class UnheardPort {
public:
    UnheardPort();
    ~UnheardPort();
    UnheardPort(const UnheardPort&) = delete;
    UnheardPort& operator=(const UnheardPort&) = delete;

    uint16_t port() const { return port_; }
    std::string url(std::string_view path) const;

private:
    GSocket* socket_ = nullptr;
    uint16_t port_ = 0;
};

} // namespace tavro
