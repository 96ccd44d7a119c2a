#include "support/TestServer.h"

#include <glib.h>

namespace tavro {

namespace {

void appendHeader(const char* name, const char* value, gpointer data)
{
    static_cast<std::vector<std::pair<std::string, std::string>>*>(data)->emplace_back(name, value);
}

} // namespace

std::optional<std::string> TestServer::Request::header(std::string_view name) const
{
    for (const auto& [key, value] : headers) {
        if (key.size() == name.size() && g_ascii_strncasecmp(key.data(), name.data(), name.size()) == 0)
            return value;
    }
    return std::nullopt;
}

TestServer::TestServer(ScheduleFunction schedule)
    : schedule_(std::move(schedule))
    , server_(GRef<SoupServer>::adopt(soup_server_new("server-header", "TavroTestServer", nullptr)))
{
    listen(nullptr);
}

TestServer::TestServer(GTlsCertificate* certificate, ScheduleFunction schedule)
    : schedule_(std::move(schedule))
    , server_(GRef<SoupServer>::adopt(soup_server_new("server-header", "TavroTestServer",
          "tls-certificate", certificate, nullptr)))
    , scheme_("https")
{
    listen(certificate);
}

GRef<GTlsCertificate> TestServer::selfSignedCertificate()
{
    // Made with openssl for CN and IP 127.0.0.1, valid until 2126. It exists
    // only so that tests can see a certificate being refused.
    static constexpr const char* pem = R"PEM(-----BEGIN CERTIFICATE-----
MIIBkDCCATagAwIBAgIUGPOT8H5830bKIWbww52vmME+nxMwCgYIKoZIzj0EAwIw
FDESMBAGA1UEAwwJMTI3LjAuMC4xMCAXDTI2MTIxNjA2MDQ0M1oYDzIxMjYxMTIy
MDYwNDQzWjAUMRIwEAYDVQQDDAkxMjcuMC4wLjEwWTATBgcqhkjOPQIBBggqhkjO
PQMBBwNCAATu9hJmw1clcuFf89Q94BaG3L/N8pslTfW1xeOwx30bb/CUDmxXF6/j
LsC/WLrGvnUCQlVvedZL+moCqTTuqHX9o2QwYjAdBgNVHQ4EFgQULAUSXsEB9WCu
suN+C7thMnsS3r8wHwYDVR0jBBgwFoAULAUSXsEB9WCusuN+C7thMnsS3r8wDwYD
VR0TAQH/BAUwAwEB/zAPBgNVHREECDAGhwR/AAABMAoGCCqGSM49BAMCA0gAMEUC
IAezSmHpEIZkUsYSEMKZ85CaVd5aBxHCfGJezfNB9PtcAiEAimpRF+FHAW40zPP3
Ga+AwU0s0qzkOEEaZi8PtbyEAhI=
-----END CERTIFICATE-----
-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgQyLJiV0niiAnHniL
zd1AULwV0FPhX8TvLjSs4yXLMvKhRANCAATu9hJmw1clcuFf89Q94BaG3L/N8psl
TfW1xeOwx30bb/CUDmxXF6/jLsC/WLrGvnUCQlVvedZL+moCqTTuqHX9
-----END PRIVATE KEY-----
)PEM";
    GError* error = nullptr;
    GTlsCertificate* certificate = g_tls_certificate_new_from_pem(pem, -1, &error);
    if (!certificate) {
        g_warning("Test certificate could not be read: %s", error->message);
        g_error_free(error);
    }
    return GRef<GTlsCertificate>::adopt(certificate);
}

void TestServer::listen(GTlsCertificate* certificate)
{
    soup_server_add_handler(server_.get(), nullptr, onRequest, this, nullptr);

    // The server serves on the thread-default context of this call: the
    // test's main context.
    auto options = SoupServerListenOptions(SOUP_SERVER_LISTEN_IPV4_ONLY | (certificate ? SOUP_SERVER_LISTEN_HTTPS : 0));
    GError* error = nullptr;
    if (!soup_server_listen_local(server_.get(), 0, options, &error)) {
        g_warning("Test server could not listen: %s", error->message);
        g_error_free(error);
        return;
    }
    GSList* uris = soup_server_get_uris(server_.get());
    if (uris)
        port_ = static_cast<std::uint16_t>(g_uri_get_port(static_cast<GUri*>(uris->data)));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
}

TestServer::~TestServer()
{
    // The held answers point at this server's messages: stop them first.
    auto held = std::move(heldAnswers_);
    for (auto& [id, cancel] : held)
        cancel();
    soup_server_remove_handler(server_.get(), nullptr);
    soup_server_disconnect(server_.get());
}

std::string TestServer::url(std::string_view path) const
{
    return url(path, "127.0.0.1");
}

bool TestServer::alsoListenOn(std::string_view loopbackAddress)
{
    if (!port_)
        return false;
    auto address = GRef<GSocketAddress>::adopt(
        g_inet_socket_address_new_from_string(std::string(loopbackAddress).c_str(), port_));
    if (!address)
        return false;
    auto options = SoupServerListenOptions(scheme_ == "https" ? SOUP_SERVER_LISTEN_HTTPS : 0);
    GError* error = nullptr;
    if (!soup_server_listen(server_.get(), address.get(), options, &error)) {
        g_warning("Test server could not listen on %s: %s", std::string(loopbackAddress).c_str(), error->message);
        g_error_free(error);
        return false;
    }
    return true;
}

std::string TestServer::url(std::string_view path, std::string_view loopbackAddress) const
{
    return scheme_ + "://" + std::string(loopbackAddress) + ":" + std::to_string(port_) + std::string(path);
}

void TestServer::route(std::string path, Handler handler)
{
    routes_[std::move(path)] = std::move(handler);
}

void TestServer::route(std::string path, Response response)
{
    route(std::move(path), [response = std::move(response)](const Request&) { return response; });
}

std::vector<TestServer::Request> TestServer::requestsTo(std::string_view path) const
{
    std::vector<Request> matching;
    for (const auto& request : requests_) {
        if (request.path == path)
            matching.push_back(request);
    }
    return matching;
}

void TestServer::onRequest(SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer self)
{
    static_cast<TestServer*>(self)->handle(message);
}

void TestServer::handle(SoupServerMessage* message)
{
    Request request;
    request.method = soup_server_message_get_method(message);
    GUri* uri = soup_server_message_get_uri(message);
    request.path = g_uri_get_path(uri);
    if (const char* query = g_uri_get_query(uri))
        request.query = query;
    soup_message_headers_foreach(soup_server_message_get_request_headers(message), appendHeader, &request.headers);
    SoupMessageBody* body = soup_server_message_get_request_body(message);
    if (GBytes* bytes = soup_message_body_flatten(body)) {
        gsize size = 0;
        auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
        request.body.assign(data ? data : "", size);
        g_bytes_unref(bytes);
    }
    requests_.push_back(request);

    Response response;
    auto found = routes_.find(request.path);
    if (found == routes_.end()) {
        response.status = 404;
        response.contentType = "text/plain";
        response.body = "Not Found";
    } else {
        response = found->second(request);
    }

    if (response.delay <= Duration::zero()) {
        send(message, response);
        return;
    }
    // Held with the server's own pause, never by blocking the loop that
    // also runs the client under test.
    soup_server_message_pause(message);
    auto held = GRef<SoupServerMessage>::retain(message);
    std::uint64_t id = nextHeldAnswer_++;
    heldAnswers_[id] = schedule_(response.delay, [this, id, held, response] {
        heldAnswers_.erase(id);
        send(held.get(), response);
        soup_server_message_unpause(held.get());
    });
}

void TestServer::send(SoupServerMessage* message, const Response& response)
{
    soup_server_message_set_status(message, response.status, nullptr);
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
    for (const auto& [name, value] : response.headers)
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    soup_server_message_set_response(message, response.body.empty() ? nullptr : response.contentType.c_str(),
        SOUP_MEMORY_COPY, response.body.data(), response.body.size());
}

UnheardPort::UnheardPort()
{
    socket_ = g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr);
    if (!socket_)
        return;
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    GSocketAddress* any = g_inet_socket_address_new(loopback, 0);
    bool bound = g_socket_bind(socket_, any, FALSE, nullptr);
    g_object_unref(any);
    g_object_unref(loopback);
    if (!bound)
        return;
    if (GSocketAddress* local = g_socket_get_local_address(socket_, nullptr)) {
        port_ = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(local));
        g_object_unref(local);
    }
}

UnheardPort::~UnheardPort()
{
    if (socket_)
        g_object_unref(socket_);
}

std::string UnheardPort::url(std::string_view path) const
{
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

} // namespace tavro
