// The redirect resolver against a loopback server: one request per link,
// never followed, and only a web address in a 3xx "Location" is an answer.
#include "deepsearch/RedirectResolver.h"
#include "support/GtkTestEnvironment.h"
#include "support/MainLoop.h"
#include "support/ManualScheduler.h"
#include "support/TestServer.h"

#include <gtest/gtest.h>

using namespace tavro;
using namespace std::chrono_literals;

namespace {

struct Answer {
    // Kept apart from the destination, because an empty destination is itself a valid answer.
    bool came = false;
    std::optional<Url> destination;
};

// The answer is shared with the callback, which runs after this function has returned. The address
// must parse, since the result is dereferenced unchecked.
std::shared_ptr<Answer> ask(RedirectResolver& resolver, const std::string& address)
{
    auto answer = std::make_shared<Answer>();
    resolver.resolve(*Url::parse(address), [answer](std::optional<Url> to) {
        EXPECT_FALSE(answer->came) << "answered twice";
        answer->came = true;
        answer->destination = std::move(to);
    });
    return answer;
}

// A null location sends no header at all, while an empty string sends an empty one; the table
// needs both.
TestServer::Response redirect(unsigned status, const char* location)
{
    TestServer::Response response { .status = status, .body = "moved" };
    if (location)
        response.headers.emplace_back("Location", location);
    return response;
}

} // namespace

TEST(RedirectResolver, OnlyAWebAddressInARedirectsLocationIsTheDestination)
{
    // The requests send the web views' user agent, which the engine makes
    // only where there is a display.
    if (!tavro::testing::initialiseGtkOnce())
        GTEST_SKIP() << "No display for the engine";
    TestServer server;
    ASSERT_TRUE(server.isListening());
    // A real page stands behind the relative redirect, so following it would succeed and show up
    // as a second request.
    server.route("/target", TestServer::Response { .body = "the destination itself" });
    struct Row {
        const char* name;
        TestServer::Response response;
        std::optional<std::string> destination; // "SERVER" stands for the server's own address
    } rows[] = {
        { "found", redirect(302, "https://tea.example/pot"), "https://tea.example/pot" },
        { "moved for good", redirect(301, "http://tea.example/"), "http://tea.example/" },
        { "relative to the request", redirect(303, "/target?x=1"), "SERVER/target?x=1" },
        { "a page, no redirect", TestServer::Response { .body = "<p>results</p>" }, std::nullopt },
        { "no Location", redirect(302, nullptr), std::nullopt },
        { "empty Location", redirect(302, ""), std::nullopt },
        { "script address", redirect(302, "javascript:alert(1)"), std::nullopt },
        { "mail address", redirect(302, "mailto:someone@tea.example"), std::nullopt },
        { "another application", redirect(302, "zoommtg://meet.example/join"), std::nullopt },
        { "not found", redirect(404, "https://tea.example/"), std::nullopt },
    };
    // One resolver serves all the rows, so an answer must not depend on the requests before it.
    RedirectResolver resolver(RedirectResolver::makeRedirectSession());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        server.route("/aclk", row.response);
        // The server's list of requests grows over the rows, so each row is measured against its
        // own start.
        size_t before = server.requests().size();
        auto answer = ask(resolver, server.url("/aclk") + "?sa=L&ai=1");
        // The main loop has not run since the call, so an answer here would have come from inside
        // resolve.
        EXPECT_FALSE(answer->came) << "never inside the call";
        ASSERT_TRUE(runMainLoopUntil([&] { return answer->came; }));
        std::optional<std::string> expected = row.destination;
        // The server's address is known only at run time. "SERVER" has 6 characters, so substr(6)
        // leaves "/target?x=1" to append.
        if (expected && expected->starts_with("SERVER"))
            expected = server.url("") + expected->substr(6);
        // Both sides are optional strings, so a missing destination compares equal to a row that
        // expects none.
        EXPECT_EQ(answer->destination ? std::optional(answer->destination->string()) : std::nullopt, expected);
        // One request, and the redirect is never followed.
        ASSERT_EQ(server.requests().size(), before + 1);
        EXPECT_EQ(server.requests().back().path, "/aclk");
        EXPECT_EQ(server.requests().back().header("User-Agent"), RedirectResolver::redirectUserAgent());
        EXPECT_FALSE(server.requests().back().header("Cookie"));
    }
}

TEST(RedirectResolver, AnUnansweredRequestEndsAtItsTimeOutAndACancelledOneNeverAnswers)
{
    if (!tavro::testing::initialiseGtkOnce())
        GTEST_SKIP() << "No display for the engine";
    // Time moves only when the test advances it, so the 3 seconds cost no waiting. Scheduler and
    // server are declared before the resolver and therefore outlive it.
    ManualScheduler timeouts;
    TestServer server;
    ASSERT_TRUE(server.isListening());
    // Held far longer than any test runs; let go when the server goes.
    server.route("/aclk", TestServer::Response { .body = "late", .delay = 600s });
    RedirectResolver resolver(RedirectResolver::makeRedirectSession(), 3s, timeouts.scheduleFunction());

    auto late = ask(resolver, server.url("/aclk"));
    // The request must have reached the server before time moves, or the time-out would not be
    // tested on one that is under way.
    ASSERT_TRUE(runMainLoopUntil([&] { return server.requests().size() == 1; }));
    timeouts.advance(3s);
    ASSERT_TRUE(runMainLoopUntil([&] { return late->came; }));
    // A time-out does call back, but without a destination; a cancelled request must not call back
    // at all.
    EXPECT_FALSE(late->destination);

    // Resolve is called directly here because ask does not hand back the function that cancels.
    auto cancelledAnswer = std::make_shared<Answer>();
    auto cancel = resolver.resolve(*Url::parse(server.url("/aclk")), [cancelledAnswer](std::optional<Url>) { cancelledAnswer->came = true; });
    // The count includes the timed-out request, so 2 means the second one has arrived.
    ASSERT_TRUE(runMainLoopUntil([&] { return server.requests().size() == 2; }));
    cancel();
    // Cancelling again must be harmless.
    cancel();
    // Whenever the cancelled request's callback comes, it answers no one.
    server.route("/quick", redirect(302, "https://tea.example/"));
    // A full round trip gives a stray callback of the cancelled request time to show itself before
    // the check below.
    auto quick = ask(resolver, server.url("/quick"));
    ASSERT_TRUE(runMainLoopUntil([&] { return quick->came; }));
    EXPECT_TRUE(runQueuedWork());
    EXPECT_FALSE(cancelledAnswer->came);
    // The three requests ended in three ways, by time-out, cancellation and answer, and none may
    // leave a timer behind.
    EXPECT_EQ(timeouts.pendingCount(), 0u) << "the time-outs of ended requests are gone";
}
