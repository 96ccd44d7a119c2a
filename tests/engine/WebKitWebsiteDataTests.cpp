#include "engine/WebKitWebsiteData.h"

#include "support/MainLoop.h"

#include <gtest/gtest.h>
#include <libsoup/soup.h>
#include <webkit/webkit.h>

using namespace tavro;
// The engine's C API has a type of the same name: ours is tavro::WebKitWebsiteData.

namespace {

GRef<WebKitNetworkSession> ephemeralSession()
{
    return GRef<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral());
}

WebKitCookieManager* cookies(const GRef<WebKitNetworkSession>& session)
{
    return webkit_network_session_get_cookie_manager(session.get());
}

// Runs a task to its end on the main loop.
template <typename T>
std::optional<T> run(std::function<Task<T>()> make)
{
    std::optional<T> answer;
    spawn([&]() -> Task<void> { answer = co_await make(); });
    EXPECT_TRUE(runMainLoopUntil([&] { return answer.has_value(); }));
    return answer;
}

bool addCookie(const GRef<WebKitNetworkSession>& session)
{
    auto added = run<bool>([&]() -> Task<bool> {
        SoupCookie* cookie = soup_cookie_new("visited", "yes", "127.0.0.1", "/", 3600);
        auto result = co_await gAsync([&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
            webkit_cookie_manager_add_cookie(cookies(session), cookie, cancellable, done, data);
        });
        soup_cookie_free(cookie);
        co_return result && webkit_cookie_manager_add_cookie_finish(cookies(session), result->get(), nullptr);
    });
    return added.value_or(false);
}

size_t cookieCount(const GRef<WebKitNetworkSession>& session)
{
    auto count = run<size_t>([&]() -> Task<size_t> {
        auto result = co_await gAsync([&](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
            webkit_cookie_manager_get_all_cookies(cookies(session), cancellable, done, data);
        });
        if (!result)
            co_return 0;
        GList* list = webkit_cookie_manager_get_all_cookies_finish(cookies(session), result->get(), nullptr);
        size_t length = g_list_length(list);
        g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
        co_return length;
    });
    return count.value_or(0);
}

} // namespace

TEST(WebKitWebsiteDataTest, EveryListedSessionLosesItsData)
{
    auto first = ephemeralSession();
    auto second = ephemeralSession();
    auto unlisted = ephemeralSession();
    for (auto* session : { &first, &second, &unlisted })
        ASSERT_TRUE(addCookie(*session));
    int asked = 0;
    tavro::WebKitWebsiteData websiteData([&] {
        ++asked;
        return std::vector<GRef<WebKitNetworkSession>> { first, second };
    });

    auto removed = run<bool>([&] { return websiteData.removeData(Date {}); });

    EXPECT_EQ(removed, true);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(cookieCount(first), 0u);
    EXPECT_EQ(cookieCount(second), 0u);
    EXPECT_EQ(cookieCount(unlisted), 1u) << "only the listed sessions are cleared";
}

TEST(WebKitWebsiteDataTest, AMomentAfterTheLastChangeRemovesNothing)
{
    auto session = ephemeralSession();
    ASSERT_TRUE(addCookie(session));
    tavro::WebKitWebsiteData websiteData([&] { return std::vector<GRef<WebKitNetworkSession>> { session }; });

    EXPECT_EQ(run<bool>([&] { return websiteData.removeData(std::chrono::system_clock::now() + std::chrono::hours(1)); }), true);
    EXPECT_EQ(cookieCount(session), 1u) << "nothing was modified after the moment";
}
