// A language model server of the tests' own on 127.0.0.1: libsoup's server
// answering the model list and chat completions the way local model
// runners do, streaming its answer as server-sent events. An answer can be
// held open after its first events, so that a test can cancel it mid-stream
// and see the connection go.
#pragma once

#include <gio/gunixsocketaddress.h>
#include <libsoup/soup.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace tavro::testing {

class FakeModelServer {
public:
    struct Reply {
        unsigned status = 200;
        std::vector<std::string> deltas; // streamed as one event each, then "[DONE]"
        std::string errorBody; // the body of a reply that is not 200
        bool holdOpen = false; // stream the deltas, then neither end nor close
    };

    FakeModelServer()
    {
        start();
        GInetAddress* loopback = g_inet_address_new_from_string("127.0.0.1");
        GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
        g_object_unref(loopback);
        soup_server_listen(server_, address, SoupServerListenOptions(0), nullptr);
        g_object_unref(address);
        GSList* uris = soup_server_get_uris(server_);
        if (uris)
            port_ = g_uri_get_port(static_cast<GUri*>(uris->data));
        g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    }
    // Listens on a Unix socket at `path` instead.
    explicit FakeModelServer(const std::string& path)
    {
        start();
        GSocket* socket = g_socket_new(G_SOCKET_FAMILY_UNIX, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_DEFAULT, nullptr);
        GSocketAddress* address = g_unix_socket_address_new(path.c_str());
        bool bound = socket && g_socket_bind(socket, address, TRUE, nullptr) && g_socket_listen(socket, nullptr);
        g_object_unref(address);
        if (bound)
            soup_server_listen_socket(server_, socket, SoupServerListenOptions(0), nullptr);
        if (socket)
            g_object_unref(socket);
    }

    ~FakeModelServer()
    {
        for (auto* held : held_)
            g_object_unref(held);
        soup_server_disconnect(server_);
        g_object_unref(server_);
    }

    std::string address() const { return "http://127.0.0.1:" + std::to_string(port_); }

    unsigned modelsStatus = 200;
    std::vector<Reply> replies; // one per chat request, in order; the last repeats
    std::vector<nlohmann::json> chatRequests;
    int modelRequests = 0;
    int closedAnswers = 0; // answers whose connection ended before they did
    int heldAnswers() const { return static_cast<int>(held_.size()); }

    // Streams one more event on every answer held open: a connection the
    // client has dropped fails on such a write.
    void streamMore(const std::string& delta)
    {
        std::string text = event(delta);
        for (auto* held : held_) {
            if (gone_.contains(held))
                continue;
            soup_message_body_append(soup_server_message_get_response_body(held), SOUP_MEMORY_COPY, text.data(), text.size());
            soup_server_message_unpause(held);
        }
    }

private:
    static void models(SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer data)
    {
        auto* self = static_cast<FakeModelServer*>(data);
        ++self->modelRequests;
        std::string body = R"({"object":"list","data":[{"id":"test-model","object":"model"}]})";
        if (self->modelsStatus != 200)
            body = R"({"error":{"message":"Loading model","code":503}})";
        soup_server_message_set_status(message, self->modelsStatus, nullptr);
        soup_server_message_set_response(message, "application/json", SOUP_MEMORY_COPY, body.data(), body.size());
    }

    static std::string event(const std::string& delta)
    {
        nlohmann::json chunk { { "choices", { { { "index", 0 }, { "delta", { { "content", delta } } } } } } };
        return "data: " + chunk.dump() + "\n\n";
    }

    static void chat(SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer data)
    {
        auto* self = static_cast<FakeModelServer*>(data);
        SoupMessageBody* request = soup_server_message_get_request_body(message);
        GBytes* bytes = soup_message_body_flatten(request);
        gsize size = 0;
        const char* text = static_cast<const char*>(g_bytes_get_data(bytes, &size));
        self->chatRequests.push_back(nlohmann::json::parse(text, text + size, nullptr, false));
        g_bytes_unref(bytes);
        if (self->replies.empty())
            self->replies.push_back({});
        std::size_t index = std::min(self->chatRequests.size(), self->replies.size()) - 1;
        const Reply& reply = self->replies[index];
        if (reply.status != 200) {
            soup_server_message_set_status(message, reply.status, nullptr);
            soup_server_message_set_response(
                message, "application/json", SOUP_MEMORY_COPY, reply.errorBody.data(), reply.errorBody.size());
            return;
        }
        soup_server_message_set_status(message, 200, nullptr);
        SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
        soup_message_headers_set_content_type(headers, "text/event-stream", nullptr);
        SoupMessageBody* body = soup_server_message_get_response_body(message);
        std::string events = ": the stream starts\n\n";
        for (const auto& delta : reply.deltas)
            events += event(delta);
        if (reply.holdOpen) {
            soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
            soup_message_body_append(body, SOUP_MEMORY_COPY, events.data(), events.size());
            g_signal_connect(message, "disconnected", G_CALLBACK(+[](SoupServerMessage* message, gpointer data) {
                auto* self = static_cast<FakeModelServer*>(data);
                ++self->closedAnswers;
                self->gone_.insert(message);
            }), self);
            self->held_.push_back(static_cast<SoupServerMessage*>(g_object_ref(message)));
            return;
        }
        events += "data: [DONE]\n\n";
        soup_message_body_append(body, SOUP_MEMORY_COPY, events.data(), events.size());
    }

    void start()
    {
        server_ = soup_server_new("server-header", "fake-model", nullptr);
        soup_server_add_handler(server_, "/v1/models", &FakeModelServer::models, this, nullptr);
        soup_server_add_handler(server_, "/v1/chat/completions", &FakeModelServer::chat, this, nullptr);
    }

    SoupServer* server_ = nullptr;
    std::uint16_t port_ = 0;
    std::vector<SoupServerMessage*> held_;
    std::set<SoupServerMessage*> gone_;
};

} // namespace tavro::testing
