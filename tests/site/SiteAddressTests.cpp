#include "site/SiteAddress.h"

#include "support/TestAddress.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tavro {
namespace {

using testing::address;

TEST(SiteAddressTest, OnlyWebAddressesWithAHostHaveASite)
{
    struct Row {
        const char* address;
        std::optional<std::string> site;
        // Equals site in every row here, punycode included: xn--bcher-kva.example is expected back
        // as it stands, not turned into Unicode.
        std::optional<std::string> shown;
    };
    const Row rows[] = {
        { "HTTPS://WWW.Example.COM/a", "example.com", "example.com" },
        { "http://example.com", "example.com", "example.com" },
        // Only one "www." goes: the rest is part of the name.
        { "https://www.www.example.com/", "www.example.com", "www.example.com" },
        { "https://wwwexample.com/", "wwwexample.com", "wwwexample.com" },
        { "https://shop.example.com/", "shop.example.com", "shop.example.com" },
        { "https://xn--bcher-kva.example/", "xn--bcher-kva.example", "xn--bcher-kva.example" },
        { "http://127.0.0.1:8080/", "127.0.0.1", "127.0.0.1" },
        { "https://www./", std::nullopt, std::nullopt },
        { "ftp://example.com/", std::nullopt, std::nullopt },
        { "file:///home/someone/page.html", std::nullopt, std::nullopt },
        { "about:blank", std::nullopt, std::nullopt },
        { "mailto:someone@example.com", std::nullopt, std::nullopt },
        { "http:///path", std::nullopt, std::nullopt },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.address);
        auto parsed = Url::parse(row.address);
        if (!parsed) {
            // An address the program cannot even hold has no site either.
            EXPECT_FALSE(row.site);
            continue;
        }
        // Reached with a parsed address, which may still have no site: whatever about:blank parses
        // to, both functions must answer nullopt for it.
        EXPECT_EQ(siteHost(*parsed), row.site);
        EXPECT_EQ(siteDisplayHost(*parsed), row.shown);
    }
}

TEST(SiteAddressTest, TheSameSiteNeedsTheSameKeyAndTheSameEncryption)
{
    struct Row {
        const char* a;
        const char* b;
        bool same;
    };
    // The http and https pair stands in both orders, so a check that looks at one side's scheme
    // fails a row. Port 8443 against the default port still counts as one site.
    const Row rows[] = {
        { "https://www.example.com/a", "https://example.com/b", true },
        { "https://EXAMPLE.com/", "https://example.com/?q=1#top", true },
        { "http://example.com/", "http://www.example.com/", true },
        { "http://example.com/", "https://example.com/", false },
        { "https://example.com/", "http://example.com/", false },
        { "https://shop.example.com/", "https://example.com/", false },
        { "https://example.com:8443/", "https://example.com/", true },
        { "about:blank", "about:blank", false },
        { "about:blank", "https://example.com/", false },
        { "https://example.com/", "ftp://example.com/", false },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(std::string(row.a) + " / " + row.b);
        EXPECT_EQ(isSameSite(address(row.a), address(row.b)), row.same);
    }
}

} // namespace
} // namespace tavro
