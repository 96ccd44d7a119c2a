#include "engine/HTTPSAttempts.h"
#include "engine/HTTPSUpgrade.h"
#include "support/TestAddress.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace tavro {
namespace {

using testing::address;

NavigationRef navigation()
{
    static uint64_t serial = 0;
    return std::make_shared<Navigation>(++serial, Navigation::Origin::issued, std::nullopt);
}

HTTPSAttempts::Attempt attemptFor(const char* original, const char* upgrade)
{
    auto url = address(original);
    return { InsecureLoadWarning { url, *plainHTTPHost(url) }, address(upgrade), std::nullopt,
        navigation(), false };
}

TEST(HTTPSAttemptsTest, StepsForAPlainHTTPAddress)
{
    struct Case {
        const char* name;
        const char* address;
        bool isGET;
        bool warningShown;
        int triesBefore;
        bool pendingForShop;
        InsecureNavigationStep step;
    };
    auto plain = address("http://shop.example/cart");
    auto upgraded = address("https://shop.example/cart");
    const Case cases[] = {
        { "a first GET is tried over HTTPS", "http://shop.example/cart", true, false, 0, false,
            InsecureNavigationStep::tryHTTPS(plain, upgraded) },
        { "a warning in place of the page ignores every navigation", "http://shop.example/cart", true, true, 0, false,
            InsecureNavigationStep::ignore() },
        { "an HTTPS address goes through", "https://shop.example/cart", true, false, 0, false, InsecureNavigationStep::allow() },
        { "a local host goes through", "http://localhost/cart", true, false, 0, false, InsecureNavigationStep::allow() },
        { "a host the person allowed goes through", "http://ALLOWED.example/", true, false, 0, false,
            InsecureNavigationStep::allow() },
        { "a host whose attempt is under way is warned about", "http://shop.example/cart", true, false, 0, true,
            InsecureNavigationStep::warn(plain) },
        { "a form sent over HTTP is warned about", "http://shop.example/cart", false, false, 0, false,
            InsecureNavigationStep::warn(plain) },
        { "the third try since the person acted is still made", "http://shop.example/cart", true, false, 2, false,
            InsecureNavigationStep::tryHTTPS(plain, upgraded) },
        { "a fourth is warned about", "http://shop.example/cart", true, false, 3, false, InsecureNavigationStep::warn(plain) },
        { "an address on its own port is warned about", "http://shop.example:8080/", true, false, 0, false,
            InsecureNavigationStep::warn(address("http://shop.example:8080/")) },
    };
    InsecureHosts allowed;
    allowed.allow("allowed.example");
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        HTTPSAttempts attempts;
        for (int i = 0; i < row.triesBefore; ++i)
            attempts.countTry();
        if (row.pendingForShop)
            attempts.begin(attemptFor("http://shop.example/", "https://shop.example/"));
        EXPECT_EQ(attempts.stepFor(address(row.address), row.isGET, row.warningShown, allowed), row.step);
    }
}

TEST(HTTPSAttemptsTest, ThePersonsActionStartsTheCountAgain)
{
    HTTPSAttempts attempts;
    InsecureHosts none;
    auto plain = address("http://shop.example/");
    for (int i = 0; i < HTTPSAttempts::perAction; ++i)
        attempts.countTry();
    EXPECT_EQ(attempts.stepFor(plain, true, false, none).type, InsecureNavigationStep::Type::warn);
    attempts.personActed();
    EXPECT_EQ(attempts.stepFor(plain, true, false, none).type, InsecureNavigationStep::Type::tryHTTPS);
}

TEST(HTTPSAttemptsTest, AnAttemptEndsWithItsHostsHTTPSPageOrItsOwnUpgrade)
{
    struct Case {
        const char* name;
        std::function<void(HTTPSAttempts&)> event;
        bool stillPending;
    };
    const Case cases[] = {
        { "an HTTPS page of the host settles it", [](auto& a) { a.settle(address("https://SHOP.example/other")); }, false },
        { "a plain page of the host does not", [](auto& a) { a.settle(address("http://shop.example/")); }, true },
        { "an HTTPS page of another host does not", [](auto& a) { a.settle(address("https://other.example/")); }, true },
        { "no page does not", [](auto& a) { a.settle(std::nullopt); }, true },
        { "forgetting its upgrade ends it", [](auto& a) { a.forgetUpgrade(address("https://shop.example/cart")); }, false },
        { "forgetting another address does not", [](auto& a) { a.forgetUpgrade(address("https://shop.example/")); }, true },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        HTTPSAttempts attempts;
        attempts.begin(attemptFor("http://shop.example/cart", "https://shop.example/cart"));
        row.event(attempts);
        EXPECT_EQ(attempts.pending().has_value(), row.stillPending);
    }
}

TEST(HTTPSAttemptsTest, AFailureBelongsToTheAttemptByNavigationOrHost)
{
    HTTPSAttempts attempts;
    EXPECT_FALSE(attempts.owns(navigation(), address("https://shop.example/")));

    auto attempt = attemptFor("http://shop.example/cart", "https://shop.example/cart");
    auto first = attempt.navigation;
    attempts.begin(attempt);
    EXPECT_TRUE(attempts.owns(first, std::nullopt));
    EXPECT_TRUE(attempts.owns(nullptr, address("https://shop.example/elsewhere")));
    EXPECT_FALSE(attempts.owns(navigation(), address("https://other.example/")));

    // The engine hands the load to a fresh navigation: the attempt follows it.
    auto fresh = navigation();
    attempts.carry(fresh, navigation());
    EXPECT_EQ(attempts.navigation(), first);
    attempts.carry(fresh, first);
    EXPECT_EQ(attempts.navigation(), fresh);
    EXPECT_TRUE(attempts.owns(fresh, std::nullopt));
}

} // namespace
} // namespace tavro
