// Pages that start downloads by themselves, on real web views with the real
// download store behind them: each page's timer clicks its link (or moves)
// two seconds after it loaded, with no input, and the fixture follows every
// download the engine starts: where it is written, whether the engine
// already asked where it goes, and its end.
#pragma once

#include "engine/PolicyFixture.h"
#include "engine/WebKitDownloads.h"
#include "store/DownloadStore.h"
#include "support/TemporaryDirectory.h"

#include <webkit/webkit.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

namespace tavro::testing {

inline std::set<std::string> namesIn(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    std::error_code missing;
    for (const auto& entry : std::filesystem::directory_iterator(folder, missing))
        names.insert(entry.path().filename().string());
    return names;
}

inline std::string contents(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// How a page starts its download, two seconds after it loaded and with no
// input: each a page of its own, whose timer clicks the link or moves.
enum class Start { downloadLink, blobLink, dataLink, ownFrameLink, otherSitesFrameLink, attachment };

class PageDownloadTest : public PolicyTest {
protected:
    PageDownloadTest()
    {
        auto parts = DownloadStore::Collaborators::standard();
        parts.directory = [this]() -> std::optional<std::filesystem::path> {
            std::filesystem::create_directories(downloadsFolder());
            return downloadsFolder();
        };
        parts.stagingRoot = stagingFolder();
        parts.revealFile = [](const std::filesystem::path&) { };
        parts.openFile = [](const std::filesystem::path&) { };
        downloadStore = DownloadStore::make(parts);
        adapter = WebKitDownloads::make(downloadStore);
        downloads = adapter;
    }

    void SetUp() override
    {
        PolicyTest::SetUp();
        if (IsSkipped())
            return;
        const std::string timer = "<script>setTimeout(() => document.getElementById('link').click(), 2000);</script>";
        server.route("/report.bin", TestServer::Response { .contentType = "application/octet-stream", .body = "report bytes" });
        server.route("/attachment.zip", TestServer::Response { .contentType = "application/zip", .body = "PK zip bytes",
            .headers = { { "Content-Disposition", "attachment; filename=\"attachment.zip\"" } } });
        server.route("/download-link", TestServer::Response { .body = page("download link",
            "<a id='link' download='report.txt' href='/report.bin'>report</a>" + timer) });
        server.route("/blob-link", TestServer::Response { .body = page("blob link",
            "<a id='link' download='notes.txt'>notes</a><script>document.getElementById('link').href = "
            "URL.createObjectURL(new Blob(['blob bytes'], { type: 'text/plain' }));</script>" + timer) });
        server.route("/data-link", TestServer::Response { .body = page("data link",
            "<a id='link' download='hello.txt' href='data:text/plain,data%20bytes'>hello</a>" + timer) });
        server.route("/frame", TestServer::Response { .body = page("frame",
            "<a id='link' download='framed.txt' href='/report.bin'>framed</a>" + timer) });
        server.route("/own-frame", TestServer::Response { .body = page("own frame", "<iframe src='/frame'></iframe>") });
        server.route("/other-sites-frame", TestServer::Response { .body = page("other site's frame",
            "<iframe src='" + elsewhere("/frame") + "'></iframe>") });
        server.route("/moves-to-attachment", TestServer::Response { .body = page("attachment",
            "<script>setTimeout(() => location.href = '/attachment.zip', 2000);</script>") });

        gpointer downloadClass = g_type_class_ref(WEBKIT_TYPE_DOWNLOAD);
        decideDestination = g_signal_lookup("decide-destination", WEBKIT_TYPE_DOWNLOAD);
        g_type_class_unref(downloadClass);
        // Sees each question the engine asks, whoever answers it.
        destinationHook = g_signal_add_emission_hook(decideDestination, 0,
            [](GSignalInvocationHint*, guint, const GValue* values, gpointer asked) -> gboolean {
                static_cast<std::vector<WebKitDownload*>*>(asked)->push_back(WEBKIT_DOWNLOAD(g_value_get_object(&values[0])));
                return TRUE;
            },
            &askedWhere, nullptr);
    }

    void TearDown() override
    {
        if (adapter)
            EXPECT_TRUE(waitFor([&] { return adapter->followedCount() == 0; }));
        EXPECT_TRUE(waitFor([&] { return ended == engineDownloads.size(); }));
        for (const auto& [network, handler] : watched)
            g_signal_handler_disconnect(network.get(), handler);
        if (destinationHook)
            g_signal_remove_emission_hook(decideDestination, destinationHook);
        PolicyTest::TearDown();
    }

    std::filesystem::path downloadsFolder() const { return scratch.path() / "Downloads"; }
    std::filesystem::path stagingFolder() const { return scratch.path() / "Downloads-in-progress"; }

    static const char* pathOf(Start start)
    {
        switch (start) {
        case Start::downloadLink:
            return "/download-link";
        case Start::blobLink:
            return "/blob-link";
        case Start::dataLink:
            return "/data-link";
        case Start::ownFrameLink:
            return "/own-frame";
        case Start::otherSitesFrameLink:
            return "/other-sites-frame";
        case Start::attachment:
            return "/moves-to-attachment";
        }
        return "/";
    }

    // Opens the page in a tab of its own and follows every download the
    // engine starts in its network session: where each is written, and its end.
    std::shared_ptr<PageSession> open(Start start)
    {
        auto session = openPage(server.url(pathOf(start)));
        GRef<WebKitNetworkSession> network = GRef<WebKitNetworkSession>::retain(
            webkit_web_view_get_network_session(session->webView()->engineView()));
        for (const auto& [each, handler] : watched) {
            if (each == network)
                return session;
        }
        gulong handler = g_signal_connect(network.get(), "download-started",
            G_CALLBACK(+[](WebKitNetworkSession*, WebKitDownload* download, gpointer self) {
                auto* test = static_cast<PageDownloadTest*>(self);
                test->engineDownloads.push_back(download);
                g_signal_connect(download, "created-destination",
                    G_CALLBACK(+[](WebKitDownload*, const char* destination, gpointer written) {
                        static_cast<std::vector<std::string>*>(written)->push_back(destination);
                    }),
                    &test->written);
                g_signal_connect(download, "finished",
                    G_CALLBACK(+[](WebKitDownload*, gpointer ended) { ++*static_cast<size_t*>(ended); }), &test->ended);
            }),
            this);
        watched.emplace_back(std::move(network), handler);
        return session;
    }

    bool wasAskedWhere(WebKitDownload* download) const
    {
        return std::find(askedWhere.begin(), askedWhere.end(), download) != askedWhere.end();
    }

    // Nothing of the engine's reached a folder: no file was made anywhere,
    // and the Downloads and staging folders are empty.
    void expectNothingWritten()
    {
        EXPECT_TRUE(written.empty()) << "written to " << written.front();
        EXPECT_TRUE(namesIn(downloadsFolder()).empty());
        EXPECT_TRUE(namesIn(stagingFolder()).empty());
    }

    const DownloadStore::Item* newestRow() const
    {
        const auto& items = downloadStore->items.get();
        return items.empty() ? nullptr : &items.front();
    }

    TemporaryDirectory scratch;
    std::shared_ptr<DownloadStore> downloadStore;
    std::shared_ptr<WebKitDownloads> adapter;
    std::vector<WebKitDownload*> engineDownloads; // not owned: for comparison only
    std::vector<std::string> written;
    size_t ended = 0;
    std::vector<WebKitDownload*> askedWhere; // not owned: for comparison only
    guint decideDestination = 0;
    gulong destinationHook = 0;
    std::vector<std::pair<GRef<WebKitNetworkSession>, gulong>> watched;
};

} // namespace tavro::testing
