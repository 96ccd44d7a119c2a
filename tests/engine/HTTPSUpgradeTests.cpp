#include "engine/HTTPSUpgrade.h"
#include "engine/InsecureHosts.h"
#include "engine/InsecureLoadWarning.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tavro {
namespace {

Url url(const char* text)
{
    auto parsed = Url::parse(text);
    EXPECT_TRUE(parsed) << text;
    return *parsed;
}

TEST(HTTPSUpgrade, IsLocalHostKnowsThisComputerAndPrivateNetworks)
{
    struct Case {
        const char* host;
        bool local;
    };
    const Case cases[] = {
        { "LOCALHOST.", true }, // capitals and one trailing dot
        { "localhost", true },
        { "shop.localhost", true },
        { "printer.local", true },
        { "printer.local.", true },
        { "[::1]", true },
        { "::1", true },
        { "10.1.2.3", true },
        { "127.0.0.1", true },
        { "169.254.9.9", true },
        { "172.16.0.1", true },
        { "172.31.255.255", true },
        { "192.168.1.1", true },
        { "localhost..", false }, // only one trailing dot is dropped
        { "172.15.0.1", false },
        { "172.32.0.1", false },
        { "192.169.0.1", false },
        { "169.253.0.1", false },
        { "11.0.0.1", false },
        { "localhost.example", false }, // merely begins with localhost
        { "mylocal", false },
        { "[fe80::1]", false }, // other IPv6 addresses count as public
        { "[fd00::1]", false },
        { "010.0.0.1", false }, // not a dotted IPv4 address by these rules
        { "", false },
        { "[]", false },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.host);
        EXPECT_EQ(isLocalHost(row.host), row.local);
    }
}

TEST(HTTPSUpgrade, Ipv4OctetsAcceptsOnlyStrictDottedAddresses)
{
    using Octets = std::array<int, 4>;
    struct Case {
        const char* text;
        std::optional<Octets> octets;
    };
    const Case cases[] = {
        { "0.0.0.0", Octets { 0, 0, 0, 0 } },
        { "192.168.1.254", Octets { 192, 168, 1, 254 } },
        { "255.255.255.255", Octets { 255, 255, 255, 255 } },
        { "1.2.3", std::nullopt }, // three parts
        { "1.2.3.4.5", std::nullopt }, // five parts
        { "1..3.4", std::nullopt }, // an empty part
        { "1.2.3.", std::nullopt },
        { ".1.2.3", std::nullopt },
        { "01.2.3.4", std::nullopt }, // a leading zero
        { "1.2.3.256", std::nullopt }, // above 255
        { "1.2.3.0255", std::nullopt }, // four digits
        { "1.2.3.x", std::nullopt },
        { "1.2.+3.4", std::nullopt },
        { "1.2.3.\xD9\xA3", std::nullopt }, // ARABIC-INDIC DIGIT THREE
        { "1.2.3.4\xCC\x81", std::nullopt }, // a digit with a combining accent
        { "", std::nullopt },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(ipv4Octets(row.text), row.octets);
    }
}

TEST(HTTPSUpgrade, PlainHTTPHostGivesThePublicHostOfPlainHTTPAddresses)
{
    struct Case {
        const char* address;
        std::optional<std::string> host;
    };
    const Case cases[] = {
        { "HTTP://SHOP.Example/cart", "shop.example" },
        { "http://shop.example:8080/", "shop.example" },
        { "http://010.0.0.1/", "010.0.0.1" },
        { "http://[fe80::1]/", "fe80::1" },
        { "https://shop.example/", std::nullopt },
        { "ftp://shop.example/", std::nullopt },
        { "http:///path", std::nullopt }, // no host
        { "http:shop", std::nullopt },
        { "http://localhost:3000/", std::nullopt },
        { "http://192.168.1.1/", std::nullopt },
        { "http://[::1]/", std::nullopt },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.address);
        EXPECT_EQ(plainHTTPHost(url(row.address)), row.host);
    }
}

TEST(HTTPSUpgrade, HTTPSUpgradeSwapsTheSchemeOnlyForPublicHostsOnTheDefaultPort)
{
    struct Case {
        const char* address;
        std::optional<std::string> upgraded;
    };
    const Case cases[] = {
        { "http://shop.example/cart?item=4#reviews", "https://shop.example/cart?item=4#reviews" },
        { "http://shop.example:80/cart", "https://shop.example/cart" }, // port 80 goes
        { "http://Shop.Example/", "https://Shop.Example/" }, // the host as written
        { "http://user:secret@shop.example/", "https://user:secret@shop.example/" },
        { "http://010.0.0.1/", "https://010.0.0.1/" },
        { "http://shop.example:81/", std::nullopt },
        { "http://shop.example:443/", std::nullopt },
        { "https://shop.example/", std::nullopt },
        { "ws://shop.example/", std::nullopt },
        { "http:///path", std::nullopt },
        { "http://localhost/", std::nullopt },
        { "http://10.0.0.8/", std::nullopt },
        { "http://printer.local/", std::nullopt },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.address);
        auto upgraded = httpsUpgrade(url(row.address));
        EXPECT_EQ(upgraded ? std::optional(upgraded->string()) : std::nullopt, row.upgraded);
    }
}

TEST(HTTPSUpgrade, OnlyHandshakeAndConnectionFailuresMeanNoHTTPS)
{
    struct Case {
        LoadError::Domain domain;
        int code;
        bool noHTTPS;
    };
    using D = LoadError::Domain;
    const Case cases[] = {
        { D::url, LoadError::secureConnectionFailed, true },
        { D::url, LoadError::serverCertificateHasBadDate, true },
        { D::url, LoadError::serverCertificateUntrusted, true },
        { D::url, LoadError::serverCertificateHasUnknownRoot, true },
        { D::url, LoadError::serverCertificateNotYetValid, true },
        { D::url, LoadError::clientCertificateRejected, true },
        { D::url, LoadError::clientCertificateRequired, true },
        { D::url, LoadError::timedOut, true },
        { D::url, LoadError::cannotConnectToHost, true },
        { D::url, LoadError::networkConnectionLost, true },
        { D::url, LoadError::cannotFindHost, false }, // the plain address would not be found either
        { D::url, LoadError::unsupportedURL, false },
        { D::url, LoadError::notConnectedToInternet, false },
        { D::url, LoadError::cancelled, false },
        { D::webKit, LoadError::secureConnectionFailed, false },
        { D::other, LoadError::timedOut, false },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.code);
        LoadError error;
        error.domain = row.domain;
        error.code = row.code;
        EXPECT_EQ(failureMeansNoHTTPS(error), row.noHTTPS);
    }
}

TEST(InsecureLoadWarning, KnowsTheHTTPSAddressesOfItsHost)
{
    InsecureLoadWarning warning { url("http://shop.example/cart"), "shop.example" };
    struct Case {
        const char* name;
        std::optional<Url> address;
        bool belongs;
    };
    const Case cases[] = {
        { "the upgraded address", url("https://shop.example/cart"), true },
        { "another page, port and case", url("HTTPS://SHOP.example:8443/other"), true },
        { "no address", std::nullopt, false },
        { "the plain address", url("http://shop.example/cart"), false },
        { "a subdomain", url("https://www.shop.example/"), false },
        { "no host", url("https:///cart"), false },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(warning.isHTTPSAddressOfItsHost(row.address), row.belongs);
    }
}

TEST(InsecureLoadWarning, EqualWhenAddressAndHostAreEqual)
{
    InsecureLoadWarning warning { url("http://shop.example/"), "shop.example" };
    EXPECT_EQ(warning, (InsecureLoadWarning { url("http://shop.example/"), "shop.example" }));
    EXPECT_NE(warning, (InsecureLoadWarning { url("http://shop.example/"), "SHOP.example" }));
    EXPECT_NE(warning, (InsecureLoadWarning { url("http://shop.example/a"), "shop.example" }));
}

TEST(InsecureHosts, KeepsHostsLowerCased)
{
    InsecureHosts hosts;
    hosts.allow("Shop.Example");
    EXPECT_TRUE(hosts.isAllowed("shop.example"));
    EXPECT_TRUE(hosts.isAllowed("SHOP.EXAMPLE"));
    EXPECT_FALSE(hosts.isAllowed("www.shop.example"));
    EXPECT_EQ(hosts.allowed, (std::set<std::string> { "shop.example" }));
}

} // namespace
} // namespace tavro
