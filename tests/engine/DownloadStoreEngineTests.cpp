// The download store behind a real web view: the engine's downloads are
// staged, followed and placed through the engine adapter, against pages
// served on 127.0.0.1.
#include "engine/WebKitDownloads.h"
#include "engine/WebViewFixture.h"
#include "store/DownloadStore.h"
#include "support/MainLoop.h"
#include "support/TemporaryDirectory.h"

#include <gio/gio.h>
#include <webkit/webkit.h>

#include <fstream>
#include <set>

namespace tavro::testing {
namespace {

using State = DownloadStore::State;

// A server on 127.0.0.1 that answers every request with the headers of an
// attachment of `declared` bytes and only its first `sent` bytes, then
// either closes the connection (a server that drops halfway) or holds it
// open until it goes.
class HalfwayServer {
public:
    enum class Then { drop, hold };

    HalfwayServer(size_t declared, size_t sent, Then then) : declared_(declared), sent_(sent), then_(then)
    {
        service_ = GRef<GSocketService>::adopt(g_socket_service_new());
        GRef<GInetAddress> loopback = GRef<GInetAddress>::adopt(g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4));
        GRef<GSocketAddress> address = GRef<GSocketAddress>::adopt(g_inet_socket_address_new(loopback.get(), 0));
        GSocketAddress* bound = nullptr;
        if (g_socket_listener_add_address(G_SOCKET_LISTENER(service_.get()), address.get(), G_SOCKET_TYPE_STREAM,
                G_SOCKET_PROTOCOL_TCP, nullptr, &bound, nullptr)) {
            port_ = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
            g_object_unref(bound);
        }
        g_signal_connect(service_.get(), "incoming", G_CALLBACK(onIncoming), this);
        g_socket_service_start(service_.get());
    }
    ~HalfwayServer()
    {
        g_socket_service_stop(service_.get());
        g_signal_handlers_disconnect_by_data(service_.get(), this);
        for (auto& client : clients_) {
            g_cancellable_cancel(client->cancellable.get());
            g_io_stream_close(G_IO_STREAM(client->connection.get()), nullptr, nullptr);
        }
    }

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    // One connection; the engine may open one that it never uses, so
    // nothing here waits for a request.
    struct Client {
        HalfwayServer* server; // not owned: the server holds its clients
        GRef<GSocketConnection> connection;
        GRef<GCancellable> cancellable;
        std::string request;
        std::string answer;
        char buffer[4096];
    };

    static gboolean onIncoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer self)
    {
        auto* server = static_cast<HalfwayServer*>(self);
        auto client = std::make_unique<Client>();
        client->server = server;
        client->connection = GRef<GSocketConnection>::retain(connection);
        client->cancellable = GRef<GCancellable>::adopt(g_cancellable_new());
        readMore(client.get());
        server->clients_.push_back(std::move(client));
        return TRUE;
    }

    static void readMore(Client* client)
    {
        g_input_stream_read_async(g_io_stream_get_input_stream(G_IO_STREAM(client->connection.get())), client->buffer,
            sizeof client->buffer, G_PRIORITY_DEFAULT, client->cancellable.get(), onRead, client);
    }

    static void onRead(GObject* stream, GAsyncResult* result, gpointer data)
    {
        gssize read = g_input_stream_read_finish(G_INPUT_STREAM(stream), result, nullptr);
        if (read <= 0)
            return; // closed, or cancelled with the server
        auto* client = static_cast<Client*>(data);
        client->request.append(client->buffer, size_t(read));
        if (client->request.find("\r\n\r\n") == std::string::npos) {
            readMore(client);
            return;
        }
        auto& self = *client->server;
        client->answer = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                         "Content-Disposition: attachment; filename=\"big.bin\"\r\n"
                         "Content-Length: " + std::to_string(self.declared_) + "\r\nConnection: close\r\n\r\n"
            + std::string(self.sent_, 'b');
        g_output_stream_write_all_async(g_io_stream_get_output_stream(G_IO_STREAM(client->connection.get())),
            client->answer.data(), client->answer.size(), G_PRIORITY_DEFAULT, client->cancellable.get(), onWritten, client);
    }

    static void onWritten(GObject* stream, GAsyncResult* result, gpointer data)
    {
        if (!g_output_stream_write_all_finish(G_OUTPUT_STREAM(stream), result, nullptr, nullptr))
            return;
        auto* client = static_cast<Client*>(data);
        if (client->server->then_ == Then::drop)
            g_io_stream_close(G_IO_STREAM(client->connection.get()), nullptr, nullptr);
    }

    size_t declared_;
    size_t sent_;
    Then then_;
    GRef<GSocketService> service_;
    uint16_t port_ = 0;
    std::vector<std::unique_ptr<Client>> clients_;
};

class DownloadingDelegate : public RecordingDelegate {
public:
    std::function<void(WebKitDownload*)> onDownload;
    void didBecomeDownload(TavroWebView&, WebKitDownload* download) override
    {
        downloads.push_back(download);
        onDownload(download);
    }
};

class DownloadStoreEngineTest : public WebViewTest {
protected:
    void SetUp() override
    {
        WebViewTest::SetUp();
        if (IsSkipped())
            return;
        std::filesystem::create_directories(downloadsFolder());
        auto parts = DownloadStore::Collaborators::standard();
        parts.directory = [this]() -> std::optional<std::filesystem::path> { return downloadsFolder(); };
        parts.stagingRoot = scratch.path() / "Downloads-in-progress";
        parts.revealFile = [](const std::filesystem::path&) { };
        parts.openFile = [](const std::filesystem::path&) { };
        store = DownloadStore::make(parts);
        adapter = WebKitDownloads::make(store);
        downloading.onDownload = [this](WebKitDownload* download) { adapter->track(download, "127.0.0.1", false); };
        downloading.onResponse = [](const NavigationResponse& response, PolicyDecision& decision) {
            if (response.isAttachment)
                decision.download();
        };
    }

    void TearDown() override
    {
        if (adapter) {
            // The engine's last word on every download has arrived.
            EXPECT_TRUE(waitFor([&] { return adapter->followedCount() == 0; }));
        }
        WebViewTest::TearDown();
    }

    std::filesystem::path downloadsFolder() const { return scratch.path() / "Downloads"; }

    std::shared_ptr<TavroWebView> downloadingView()
    {
        auto webView = makeWebView();
        webView->setDelegate(&downloading);
        return webView;
    }

    // Starts a download of the address in the view; gives its row's id.
    std::optional<Uuid> downloadFrom(TavroWebView& webView, const std::string& address)
    {
        size_t before = store->items.get().size();
        webView.loadRequest(URLRequest { .url = *Url::parse(address) });
        if (!waitFor([&] { return store->items.get().size() > before; })) {
            ADD_FAILURE() << "no download; the view saw: " << downloading.summary();
            return std::nullopt;
        }
        return store->items.get().front().id;
    }

    const DownloadStore::Item* itemOf(const Uuid& id) const
    {
        for (const auto& each : store->items.get()) {
            if (each.id == id)
                return &each;
        }
        return nullptr;
    }

    bool waitForEnd(const Uuid& id)
    {
        return waitFor([&] {
            const auto* item = itemOf(id);
            return item && !item->state.isInProgress();
        });
    }

    TemporaryDirectory scratch;
    DownloadingDelegate downloading;
    std::shared_ptr<DownloadStore> store;
    std::shared_ptr<WebKitDownloads> adapter;
};

std::string contents(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::set<std::string> namesIn(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

TEST(WebKitDownloads, TheEngineDomainsAreTheOnesTheStoreNames)
{
    EXPECT_EQ(g_quark_to_string(WEBKIT_DOWNLOAD_ERROR), downloadErrorDomain::webKitDownload);
    EXPECT_EQ(g_quark_to_string(WEBKIT_NETWORK_ERROR), downloadErrorDomain::webKitNetwork);
    EXPECT_EQ(g_quark_to_string(G_IO_ERROR), downloadErrorDomain::gio);
    EXPECT_EQ(g_quark_to_string(G_RESOLVER_ERROR), downloadErrorDomain::resolver);
    EXPECT_EQ(g_quark_to_string(G_TLS_ERROR), downloadErrorDomain::tls);
    EXPECT_EQ(g_quark_to_string(G_FILE_ERROR), downloadErrorDomain::file);
}

TEST_F(DownloadStoreEngineTest, AnAttachmentIsStagedAndPlacedUnderASafeName)
{
    server.route("/get", TestServer::Response { .contentType = "application/pdf", .body = "%PDF-1.4 report",
        .headers = { { "Content-Disposition", "attachment; filename=\"..%2F..%2Fq:report.pdf\"" } } });
    auto webView = downloadingView();
    auto id = downloadFrom(*webView, server.url("/get?secret=1"));
    ASSERT_TRUE(id);
    ASSERT_TRUE(waitForEnd(*id));

    const auto* item = itemOf(*id);
    ASSERT_EQ(item->state, State::finished()) << item->state.message;
    ASSERT_TRUE(item->fileURL);
    EXPECT_EQ(item->fileURL->parent_path(), downloadsFolder());
    EXPECT_EQ(item->filename.find('/'), std::string::npos);
    EXPECT_EQ(item->filename.find(':'), std::string::npos);
    EXPECT_EQ(contents(*item->fileURL), "%PDF-1.4 report");
    EXPECT_EQ(namesIn(downloadsFolder()).size(), 1u);
    // The staging folder goes off the main thread, soon after.
    EXPECT_TRUE(waitFor([&] { return namesIn(scratch.path() / "Downloads-in-progress").empty(); }));
    EXPECT_EQ(store->finishedCount.get(), 1);
    if (auto origin = DownloadMover::readAttributes(*item->fileURL)) {
        EXPECT_EQ(origin->at(DownloadMover::originAttribute), server.url("/get"));
    }
}

TEST_F(DownloadStoreEngineTest, TheSameNameTwiceGivesTheNextFreeName)
{
    server.route("/notes.txt", TestServer::Response { .contentType = "text/plain", .body = "notes",
        .headers = { { "Content-Disposition", "attachment; filename=\"notes.txt\"" } } });
    auto webView = downloadingView();
    auto first = downloadFrom(*webView, server.url("/notes.txt"));
    ASSERT_TRUE(first && waitForEnd(*first));
    auto second = downloadFrom(*webView, server.url("/notes.txt"));
    ASSERT_TRUE(second && waitForEnd(*second));

    EXPECT_EQ(itemOf(*first)->fileURL, downloadsFolder() / "notes.txt");
    EXPECT_EQ(itemOf(*second)->fileURL, downloadsFolder() / "notes 2.txt");
    EXPECT_EQ(namesIn(downloadsFolder()), (std::set<std::string> { "notes.txt", "notes 2.txt" }));
}

TEST_F(DownloadStoreEngineTest, ACancelledDownloadStaysCancelled)
{
    HalfwayServer halfway(8 << 20, 64 << 10, HalfwayServer::Then::hold);
    auto webView = downloadingView();
    auto id = downloadFrom(*webView, halfway.url("/big.bin"));
    ASSERT_TRUE(id);
    // Bytes have reached the staged file: the engine is mid-download.
    ASSERT_TRUE(waitFor([&] {
        const auto* item = itemOf(*id);
        return item && item->fractionCompleted && *item->fractionCompleted > 0;
    }));
    store->cancel(*id);
    EXPECT_EQ(itemOf(*id)->state, State::cancelled());

    // The engine answers the cancel with a failure and then a finish.
    ASSERT_TRUE(waitFor([&] { return adapter->followedCount() == 0; }));
    EXPECT_EQ(itemOf(*id)->state, State::cancelled());
    EXPECT_TRUE(namesIn(downloadsFolder()).empty());
    auto staging = scratch.path() / "Downloads-in-progress" / id->string();
    EXPECT_TRUE(waitFor([&] { return !std::filesystem::exists(staging); }))
        << "left in the staging folder: " << ::testing::PrintToString(namesIn(staging));
}

TEST_F(DownloadStoreEngineTest, AServerThatDropsHalfwayGivesAFailureSentenceAndNoFile)
{
    HalfwayServer halfway(1 << 20, 512 << 10, HalfwayServer::Then::drop);
    auto webView = downloadingView();
    auto id = downloadFrom(*webView, halfway.url("/big.bin"));
    ASSERT_TRUE(id);
    ASSERT_TRUE(waitForEnd(*id));

    const auto* item = itemOf(*id);
    EXPECT_EQ(item->state, State::failed("The network connection was lost."));
    EXPECT_TRUE(namesIn(downloadsFolder()).empty());
    ASSERT_TRUE(waitFor([&] { return adapter->followedCount() == 0; }));
    EXPECT_TRUE(waitFor([&] { return !std::filesystem::exists(scratch.path() / "Downloads-in-progress" / id->string()); }));
}

} // namespace
} // namespace tavro::testing
