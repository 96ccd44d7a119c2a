// An HTTP proxy on 127.0.0.1 for tests that load named hosts ("shop.test"),
// since loopback addresses and private networks are exempt from HTTPS first.
// A plain-HTTP request goes to the test server registered for its host; a
// CONNECT for HTTPS is refused, tunnelled to the TLS test server registered
// for its host, or left hanging. Each connection is served on a thread of its own, one request
// per connection; the servers behind it answer on the test's main context.
#pragma once

#include "platform/GObjectRef.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

typedef struct _GSocketService GSocketService;
typedef struct _GSocketConnection GSocketConnection;
typedef struct _GObject GObject;
typedef struct _WebKitNetworkSession WebKitNetworkSession;

namespace tavro {

class TestServer;

class TestProxy {
public:
    TestProxy();
    ~TestProxy();
    TestProxy(const TestProxy&) = delete;
    TestProxy& operator=(const TestProxy&) = delete;

    bool isListening() const { return port_ != 0; }
    std::uint16_t port() const { return port_; }

    // Plain HTTP to `host` (port 80) is answered by `server`.
    void serve(const std::string& host, const TestServer& server);
    // A CONNECT to `host`:443 is tunnelled to `tlsServer`; any other CONNECT
    // is refused with 502.
    void tunnel(const std::string& host, const TestServer& tlsServer);
    // A CONNECT to `host`:443 is accepted and then never answered: a
    // handshake that hangs until the client gives up.
    void stall(const std::string& host);

    // What reached the proxy: "GET http://shop.test/" and "CONNECT shop.test:443".
    std::vector<std::string> requests() const;
    size_t count(const std::string& request) const;

    // An ephemeral network session of the engine that reaches every host but
    // this computer's own names through the proxy.
    GRef<WebKitNetworkSession> networkSession() const;

    // An ephemeral network session of the engine in which no host is found
    // and no name is looked up, for the failure a host that does not exist
    // gives: a proxy's refusal (all this proxy could say) reaches the engine
    // as an answer, not as a failed lookup. Every load goes by way of a proxy
    // named by an IPv4 address in short form, which GLib turns down as a
    // name it cannot find without asking any resolver.
    static GRef<WebKitNetworkSession> sessionWhereNoHostIsFound();

private:
    static int onIncoming(GSocketService*, GSocketConnection*, GObject*, void* self);
    static int onRun(GSocketService*, GSocketConnection*, GObject*, void* self);
    void serveConnection(GSocketConnection*);
    std::optional<std::uint16_t> portFor(const std::string& host, bool secure) const;
    void note(const std::string& request);
    // Sockets in use: shut down when the proxy goes, so that no thread stays
    // blocked on them, and any opened later is shut down at once.
    void track(GSocketConnection*);
    void untrack(GSocketConnection*);

    GRef<GSocketService> service_;
    std::uint16_t port_ = 0;
    mutable std::mutex mutex_;
    std::map<std::string, std::uint16_t> plain_;
    std::map<std::string, std::uint16_t> secure_;
    std::set<std::string> stalled_;
    std::vector<std::string> requests_;
    std::set<GSocketConnection*> sockets_;
    int activeThreads_ = 0;
    std::condition_variable threadsDone_;
    bool closing_ = false;
};

} // namespace tavro
