/*
 * Decides from an address alone whether to try it over HTTPS, and from an error alone whether that
 * try shows the site has none. An address goes through comparableHost and then isLocalHost, which
 * relies on ipv4Octets to recognise private ranges, so that only a plain-HTTP address with a
 * public host gets past. The functions share no state and need no order of calls.
 */
#include "engine/HTTPSUpgrade.h"

#include "platform/Text.h"

#include <algorithm>

namespace tavro {

namespace {

bool endsWith(std::string_view text, std::string_view suffix)
{
    // The length test must come first: with a longer suffix the subtraction would wrap round and
    // substr would throw.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

} // namespace

std::optional<std::string> comparableHost(const Url& url)
{
    auto host = url.decodedHost();
    if (!host || host->empty())
        return std::nullopt;
    return asciiLowercased(*host);
}

std::optional<std::string> plainHTTPHost(const Url& url)
{
    if (url.scheme() != "http")
        return std::nullopt;
    auto host = comparableHost(url);
    if (!host || isLocalHost(*host))
        return std::nullopt;
    return host;
}

bool isLocalHost(std::string_view written)
{
    std::string host = asciiLowercased(written);
    // "[::1]" becomes "::1" here, the form compared below.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    if (!host.empty() && host.back() == '.')
        host.pop_back();

    // The suffixes keep their leading dot, so "printer.local" matches but "mylocal" does not.
    if (host == "localhost" || endsWith(host, ".localhost") || endsWith(host, ".local") || host == "::1")
        return true;
    auto octets = ipv4Octets(host);
    if (!octets)
        return false;
    auto [a, b, c, d] = *octets;
    return a == 10 || a == 127 || (a == 169 && b == 254) || (a == 172 && b >= 16 && b <= 31)
        || (a == 192 && b == 168);
}

std::optional<Url> httpsUpgrade(const Url& url)
{
    if (url.scheme() != "http")
        return std::nullopt;
    auto host = comparableHost(url);
    if (!host || isLocalHost(*host))
        return std::nullopt;
    if (url.port() && *url.port() != 80)
        return std::nullopt;
    Url::Components parts = url.components();
    parts.scheme = "https";
    // An explicit 80 has to go, or the HTTPS address would still point at port 80.
    parts.port.reset();
    return Url::fromComponents(parts);
}

bool failureMeansNoHTTPS(const LoadError& error)
{
    // Codes mean something only within their domain, so the same number from another one proves
    // nothing.
    if (error.domain != LoadError::Domain::url)
        return false;
    switch (error.code) {
    case LoadError::secureConnectionFailed:
    case LoadError::serverCertificateHasBadDate:
    case LoadError::serverCertificateUntrusted:
    case LoadError::serverCertificateHasUnknownRoot:
    case LoadError::serverCertificateNotYetValid:
    case LoadError::clientCertificateRejected:
    case LoadError::clientCertificateRequired:
    case LoadError::timedOut:
    case LoadError::cannotConnectToHost:
    case LoadError::networkConnectionLost:
        return true;
    default:
        return false;
    }
}

std::optional<std::array<int, 4>> ipv4Octets(std::string_view text)
{
    std::array<int, 4> octets {};
    std::size_t count = 0;
    std::size_t start = 0;
    while (true) {
        std::size_t dot = text.find('.', start);
        std::string_view part = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // The count is tested before anything is stored, so a fifth part never writes past the
        // array; three digits at most keep the value below 1000.
        if (count == octets.size() || part.empty() || part.size() > 3)
            return std::nullopt;
        if (part.size() > 1 && part.front() == '0')
            return std::nullopt;
        // Byte by byte: any byte of a non-ASCII character fails this test.
        if (!std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        int value = 0;
        for (char c : part)
            value = value * 10 + (c - '0');
        if (value > 255)
            return std::nullopt;
        octets[count++] = value;
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    if (count != octets.size())
        return std::nullopt;
    return octets;
}

} // namespace tavro
