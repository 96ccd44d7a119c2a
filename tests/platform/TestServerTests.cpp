/*
 * Drives a loopback HTTP server with a libsoup client from one main loop and checks routed
 * answers, the 404 for an unrouted path, the request log and a held-back answer. A coroutine
 * fetches three addresses in turn while the test body pumps the loop until a condition holds.
 * Delays run on a hand-driven scheduler, so the slow answer comes once the test advances that
 * clock.
 */
#include "platform/GObjectRef.h"
#include "support/ManualScheduler.h"
#include "platform/Task.h"
#include "support/MainLoop.h"
#include "support/TestServer.h"

#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <optional>
#include <string>

using namespace tavro;
using namespace std::chrono_literals;

namespace {

struct Fetched {
    unsigned status = 0;
    std::string body;
    std::string header;
};

// Fetches through libsoup on the main context, as the program's own fetches
// do: a task awaiting the session's async call.
Task<std::optional<Fetched>> fetch(SoupSession* session, std::string url, const char* headerToRead)
{
    auto message = GRef<SoupMessage>::adopt(soup_message_new("GET", url.c_str()));
    soup_message_headers_append(soup_message_get_request_headers(message.get()), "X-Probe", "yes");
    // The lambda captures by reference. Session, message and url live in the coroutine's frame, so
    // they stay valid while the fetch is suspended.
    auto result = co_await gAsync([&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
        soup_session_send_and_read_async(session, message.get(), G_PRIORITY_DEFAULT, cancellable, done, data);
    });
    if (!result)
        co_return std::nullopt;
    GError* error = nullptr;
    // The finish call hands over a reference to the bytes, released below once the body is copied,
    // or returns null and sets the error.
    GBytes* bytes = soup_session_send_and_read_finish(session, result->get(), &error);
    if (!bytes) {
        g_error_free(error);
        co_return std::nullopt;
    }
    Fetched fetched;
    fetched.status = soup_message_get_status(message.get());
    gsize size = 0;
    auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    // GLib may return null data for an empty body, and assign needs a valid pointer even for size
    // 0.
    fetched.body.assign(data ? data : "", size);
    g_bytes_unref(bytes);
    if (const char* value = soup_message_headers_get_one(soup_message_get_response_headers(message.get()), headerToRead))
        fetched.header = value;
    co_return fetched;
}

GRef<SoupSession> loopbackSession()
{
    // No proxy: the test's traffic stays on 127.0.0.1 whatever the machine's
    // settings are.
    return GRef<SoupSession>::adopt(soup_session_new_with_options("proxy-resolver", nullptr, nullptr));
}

} // namespace

TEST(TestServer, ServesRoutesLogsRequestsAndHoldsDelayedAnswers)
{
    ManualScheduler scheduler;
    TestServer server(scheduler.scheduleFunction());
    ASSERT_TRUE(server.isListening());
    server.route("/page", TestServer::Response { .body = "<p>hello</p>", .headers = { { "X-Served", "page" } } });
    server.route("/slow", TestServer::Response { .body = "late", .delay = 2s });
    auto session = loopbackSession();

    std::optional<Fetched> page, missing, slow;
    // The fetches run in sequence, so a logged request for /slow implies that page and missing are
    // already filled in.
    auto handle = spawn([&]() -> Task<void> {
        page = co_await fetch(session.get(), server.url("/page?x=1"), "X-Served");
        missing = co_await fetch(session.get(), server.url("/nowhere"), "X-Served");
        slow = co_await fetch(session.get(), server.url("/slow"), "X-Served");
    });

    // This waits for the request to arrive, not for its answer, which is still held.
    ASSERT_TRUE(runMainLoopUntil([&] { return server.requestsTo("/slow").size() == 1; }));
    ASSERT_TRUE(page && missing);
    EXPECT_EQ(page->status, 200u);
    EXPECT_EQ(page->body, "<p>hello</p>");
    EXPECT_EQ(page->header, "page");
    EXPECT_EQ(missing->status, 404u);

    // The slow answer waits for its delay on the server's schedule.
    EXPECT_FALSE(slow);
    EXPECT_EQ(scheduler.pendingCount(), 1u);
    scheduler.advance(2s);
    ASSERT_TRUE(runMainLoopUntil([&] { return handle.isDone(); }));
    ASSERT_TRUE(slow);
    EXPECT_EQ(slow->body, "late");

    ASSERT_EQ(server.requests().size(), 3u);
    const auto& first = server.requests()[0];
    EXPECT_EQ(first.method, "GET");
    EXPECT_EQ(first.path, "/page");
    // The query is logged without its question mark, and it did not stop "/page?x=1" from matching
    // the route "/page".
    EXPECT_EQ(first.query, "x=1");
    EXPECT_EQ(first.header("x-probe"), "yes");
}
