// The real program keeps the cookies a page set for the next launch, however
// it ended (the Quit key or a terminate signal), in a file of the person's
// alone; the test host keeps them in memory only.
#include "AppLaunchFixture.h"

#include <sys/stat.h>

#include <set>

using namespace tavro;
using namespace tavro::testing;

namespace {

class AppLaunchCookiesTest : public AppLaunchTest {
protected:
    TestServer server;
    std::filesystem::path websiteData = profile.path() / "data" / "tavro" / "WebsiteData";

    void SetUp() override
    {
        AppLaunchTest::SetUp();
        for (auto* name : { "one", "two" }) {
            // Once loaded, the page asks the server again: that request
            // carries what the engine keeps.
            server.route(std::string("/sets-") + name,
                TestServer::Response { .body = std::string("<!doctype html><title>Sets</title><p>Sets ") + name
                        + "<script>addEventListener('load', () => fetch('/loaded'));</script>",
                    .headers = { { "Set-Cookie", std::string(name) + "=kept-" + name + "; Max-Age=86400; Path=/" } } });
        }
        server.route("/loaded", TestServer::Response { .body = "" });
        server.route("/check", TestServer::Response { .body = "<!doctype html><title>Check</title><p>Check" });
    }

    using Cookies = std::set<std::string>;

    // The cookies of the last request for the path, as "name=value" in any
    // order; none before a request came.
    std::optional<Cookies> lastCookies(const std::string& path)
    {
        auto requests = server.requestsTo(path);
        if (requests.empty())
            return std::nullopt;
        Cookies sent;
        auto header = requests.back().header("Cookie").value_or("");
        gchar** pieces = g_strsplit(header.c_str(), ";", -1);
        for (gchar** piece = pieces; *piece; ++piece) {
            if (std::string text = g_strstrip(*piece); !text.empty())
                sent.insert(text);
        }
        g_strfreev(pieces);
        return sent;
    }

    // Waits until the page's own request after its load sends the cookies.
    bool waitForCookiesSent(const Cookies& expected)
    {
        return runMainLoopUntil([&] { return lastCookies("/loaded") == expected; }, 60s);
    }

    // Launches with the check page and gives what its request sent.
    std::optional<Cookies> cookiesSentAtLaunch(Child*& program)
    {
        auto before = server.requestsTo("/check").size();
        program = &launch({ server.url("/check") });
        if (!runMainLoopUntil([&] { return server.requestsTo("/check").size() > before; }, 60s))
            return std::nullopt;
        return lastCookies("/check");
    }

    static unsigned permissions(const std::filesystem::path& path)
    {
        struct stat status {};
        return lstat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
    }
};

} // namespace

TEST_F(AppLaunchCookiesTest, APagesCookieIsSentAgainAfterQuitAndAfterTermination)
{
    if (!realInputAvailable())
        GTEST_SKIP() << "needs an X display and xdotool";
    auto& first = launch({ server.url("/sets-one") });
    ASSERT_TRUE(waitForCookiesSent({ "one=kept-one" }));
    ASSERT_TRUE(waitForWindows([](auto& windows) { return allOnScreen(windows, 1); })) << windows().dump();
    ASSERT_TRUE(xdotool({ "search", "--sync", "--onlyvisible", "--pid", std::to_string(first.pid), ".", "windowfocus",
        "--sync", "%1" }));
    ASSERT_TRUE(xdotool({ "key", "--clearmodifiers", "ctrl+q" }));
    ASSERT_TRUE(waitForExit(first));

    // The cookie file is the person's alone, in a folder of theirs alone.
    EXPECT_EQ(permissions(websiteData), 0700u);
    EXPECT_EQ(permissions(websiteData / "cookies.sqlite"), 0600u);

    Child* second = nullptr;
    EXPECT_EQ(cookiesSentAtLaunch(second), Cookies { "one=kept-one" }) << "sent again after Quit";
    ASSERT_TRUE(second);
    // A page of the running program sets another one; then it is terminated.
    auto& handOver = launch({ server.url("/sets-two") });
    ASSERT_TRUE(waitForExit(handOver));
    ASSERT_TRUE(waitForCookiesSent({ "one=kept-one", "two=kept-two" }));
    kill(second->pid, SIGTERM);
    ASSERT_TRUE(waitForExit(*second));

    Child* third = nullptr;
    EXPECT_EQ(cookiesSentAtLaunch(third), (Cookies { "one=kept-one", "two=kept-two" })) << "both sent again after termination";
    ASSERT_TRUE(third);
    kill(third->pid, SIGTERM);
    EXPECT_TRUE(waitForExit(*third));
}

TEST_F(AppLaunchCookiesTest, TheTestHostKeepsCookiesInMemoryOnly)
{
    asTestHost = true;
    auto& first = launch({ server.url("/sets-one") });
    ASSERT_TRUE(waitForCookiesSent({ "one=kept-one" }));
    kill(first.pid, SIGTERM);
    ASSERT_TRUE(waitForExit(first));
    EXPECT_FALSE(std::filesystem::exists(websiteData)) << "nothing of the engine's is written";

    Child* again = nullptr;
    EXPECT_EQ(cookiesSentAtLaunch(again), Cookies {}) << "the next run starts without it";
    ASSERT_TRUE(again);
    kill(again->pid, SIGTERM);
    EXPECT_TRUE(waitForExit(*again));
}
