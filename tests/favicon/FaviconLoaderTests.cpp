// The favicon store's own HTTP session against a server on 127.0.0.1 that
// speaks HTTPS with a certificate only these tests trust: what it follows,
// what it remembers, how much it reads, and that it carries no cookies.
#include "FaviconTestImages.h"

#include "favicon/FaviconLoader.h"
#include "support/MainLoop.h"
#include "support/TemporaryDirectory.h"
#include "support/TestServer.h"

#include <gtest/gtest.h>

#include <fstream>

namespace tavro::testing {
namespace {

Url address(const std::string& text)
{
    // A text that does not parse fails the test but still gives an empty address, so the caller
    // can run on and report more.
    auto parsed = Url::parse(text);
    EXPECT_TRUE(parsed) << text;
    return parsed ? *parsed : Url();
}

// Makes a trust database whose only anchor is the given certificate, by way of a PEM file in the
// folder. The folder has to be there when the database is made.
GRef<GTlsDatabase> trusting(GTlsCertificate* certificate, const std::filesystem::path& folder)
{
    char* pem = nullptr;
    g_object_get(certificate, "certificate-pem", &pem, nullptr);
    auto file = folder / "trusted.pem";
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // database reads it.
    std::ofstream(file) << (pem ? pem : "");
    g_free(pem);
    GError* error = nullptr;
    GTlsDatabase* database = g_tls_file_database_new(file.c_str(), &error);
    EXPECT_TRUE(database) << (error ? error->message : "");
    g_clear_error(&error);
    return GRef<GTlsDatabase>::adopt(database);
}

// The body is sent as it is under the PNG type, so a test can also pass bytes that are no image.
TestServer::Response image(std::string body)
{
    return { .status = 200, .contentType = "image/png", .body = std::move(body) };
}

TestServer::Response redirect(std::string location)
{
    return { .status = 302, .contentType = "text/plain", .body = "", .headers = { { "Location", std::move(location) } } };
}

class FaviconLoaderTests : public ::testing::Test {
protected:
    // Members are built in this order and each needs earlier ones: the server its certificate, the
    // loader the certificate and the folder, the store the loader, and the page address the
    // server's port.
    TemporaryDirectory folder;
    GRef<GTlsCertificate> certificate = TestServer::selfSignedCertificate();
    TestServer server { certificate.get() };
    std::shared_ptr<FaviconLoader> loader
        = std::make_shared<FaviconLoader>(FaviconLoader::Options { .tlsDatabase = trusting(certificate.get(), folder.path()) });
    std::shared_ptr<FaviconStore> store = std::make_shared<FaviconStore>(loader->loaderFunction(), std::nullopt);
    std::string page = server.url("/page");

    void fetch(FaviconStore& into, std::optional<std::string> declared = std::nullopt)
    {
        bool done = false;
        Url pageURL = address(page);
        std::optional<Url> declaredURL = declared ? std::optional(address(*declared)) : std::nullopt;
        // The coroutine refers to the locals of this function, which stay in place because the
        // wait below keeps the function from returning until the fetch is done.
        spawn([&]() -> Task<void> {
            co_await into.fetchIfNeeded(pageURL, declaredURL);
            done = true;
        });
        ASSERT_TRUE(runMainLoopUntil([&] { return done; }, std::chrono::seconds(60)));
    }
    void fetch(std::optional<std::string> declared = std::nullopt) { fetch(*store, std::move(declared)); }

    bool hasIcon() { return bool(store->image(address(page))); }
};

TEST_F(FaviconLoaderTests, AnIconComesOverHttpsFromTheSiteRoot)
{
    ASSERT_TRUE(server.isListening());
    // Only the icon has a route: the page's address serves to find the site root and to name the
    // icon in the store.
    server.route("/favicon.ico", image(solidImage(48, 48)));
    fetch();
    auto icon = store->image(address(page));
    ASSERT_TRUE(icon);
    EXPECT_EQ(gdk_texture_get_width(icon.get()), 48);
}

TEST_F(FaviconLoaderTests, AnUntrustedCertificateGivesNoIconAndIsTriedAgain)
{
    server.route("/favicon.ico", image(solidImage(16, 16)));
    // Without a database of its own the loader uses the system's trust, which does not know the
    // self-signed certificate.
    auto systemTrust = std::make_shared<FaviconLoader>(FaviconLoader::Options {});
    FaviconStore untrusting(systemTrust->loaderFunction(), std::nullopt);
    fetch(untrusting);
    EXPECT_FALSE(untrusting.image(address(page)));
    // No miss is remembered, so a later fetch would try again. The server saw no request either,
    // because the connection ended in the TLS handshake.
    EXPECT_TRUE(untrusting.misses().empty());
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(FaviconLoaderTests, RedirectionsAreFollowedOnlyToHttpsOnARelatedHost)
{
    struct Row {
        const char* name;
        std::string location;
        bool followed;
    } rows[] = {
        { "https on the same host", server.url("/real.ico"), true },
        { "a relative address", "/real.ico", true },
        { "plain http", "http://127.0.0.1:" + std::to_string(server.port()) + "/real.ico", false },
        { "an unrelated host", "https://localhost:" + std::to_string(server.port()) + "/real.ico", false },
    };
    server.route("/real.ico", image(solidImage(16, 16)));
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Forgets the icon or miss of the row before, which would otherwise answer the fetch
        // without a request.
        store->removeAll();
        server.route("/favicon.ico", redirect(row.location));
        // The server's record grows over all rows, so each row counts only what it added.
        std::size_t before = server.requestsTo("/real.ico").size();
        fetch();
        EXPECT_EQ(hasIcon(), row.followed);
        EXPECT_EQ(server.requestsTo("/real.ico").size() - before, row.followed ? 1u : 0u);
        // A refused redirection is the answer: a 3xx, so a miss.
        EXPECT_EQ(store->misses().size(), row.followed ? 0u : 1u);
    }
}

TEST_F(FaviconLoaderTests, RedirectGuardRules)
{
    struct Row {
        const char* target;
        const char* pageHost;
        // Hosts are related when they are equal, whatever their case, or when one is a subdomain
        // of the other, in either direction. A related host does not help plain http, two
        // different IP addresses are unrelated, and an empty page host is related to nothing.
        bool allowed;
    } rows[] = {
        { "https://example.com/i.ico", "example.com", true },
        { "https://static.example.com/i.ico", "Example.com", true },
        { "https://example.com/i.ico", "www.example.com", true },
        { "http://example.com/i.ico", "example.com", false },
        { "https://cdn.example.net/i.ico", "example.com", false },
        { "https://127.0.0.2/i.ico", "127.0.0.1", false },
        { "https://example.com/i.ico", "", false },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.target);
        EXPECT_EQ(FaviconLoader::allowsRedirect(address(row.target), row.pageHost), row.allowed);
    }
    // A redirection without a usable target is refused.
    EXPECT_FALSE(FaviconLoader::allowsRedirect(std::nullopt, "example.com"));
}

TEST_F(FaviconLoaderTests, NotFoundIsRememberedAndServerTroubleIsNot)
{
    server.route("/favicon.ico", TestServer::Response { .status = 404, .body = "missing" });
    fetch();
    fetch();
    // The second fetch is answered from the remembered miss, so the server was asked once.
    EXPECT_EQ(server.requestsTo("/favicon.ico").size(), 1u);

    store->removeAll();
    server.route("/favicon.ico", TestServer::Response { .status = 503, .body = "busy" });
    fetch();
    fetch();
    // Emptying the store does not empty the server's record: 1 request from the 404 part plus 2
    // here, since a 503 is not remembered and both fetches ask.
    EXPECT_EQ(server.requestsTo("/favicon.ico").size(), 3u);
    EXPECT_FALSE(hasIcon());
}

TEST_F(FaviconLoaderTests, ABodyOverTheLimitIsAMiss)
{
    const std::size_t limit = std::size_t(FaviconStore::maximumBodyBytes);
    // One byte over the limit is refused, and exactly the limit is accepted below. Both bodies are
    // PNG data, so the size alone decides.
    server.route("/favicon.ico", image(pngOfExactSize(limit + 1)));
    fetch();
    EXPECT_FALSE(hasIcon());
    EXPECT_EQ(store->misses().size(), 1u);

    store->removeAll();
    server.route("/favicon.ico", image(pngOfExactSize(limit)));
    fetch();
    EXPECT_TRUE(hasIcon());
}

TEST_F(FaviconLoaderTests, RequestsCarryNoCookies)
{
    // The body is no image on purpose: the page is left without an icon, so the second fetch still
    // has to ask the server.
    TestServer::Response withCookie = image("not an image");
    // The path covers the whole host, so a session that kept cookies would send this one with the
    // next request.
    withCookie.headers = { { "Set-Cookie", "session=secret; Path=/" } };
    server.route("/favicon.ico", withCookie);
    server.route("/declared.png", image(solidImage(16, 16)));
    fetch();
    fetch(server.url("/declared.png"));
    // This has to hold before the first entry is read below, and it proves that the request which
    // should lack the cookie was really made.
    ASSERT_EQ(server.requestsTo("/declared.png").size(), 1u);
    EXPECT_FALSE(server.requestsTo("/declared.png")[0].header("Cookie"));
}

} // namespace
} // namespace tavro::testing
