/*
 * Turns errors from several GLib, libsoup and WebKit domains into one domain and code that the
 * rest of the program can compare. fromGError looks at the error's domain first, then passes the
 * code to that domain's mapping function; a code without a mapping keeps its number under
 * Domain::other. fromTLSErrors takes certificate flags instead of a GError and writes its own
 * description. The choice of code matters beyond the wording, since failureMeansNoHTTPS reads it
 * to judge an HTTPS attempt.
 */
#include "engine/LoadError.h"

#include <gio/gio.h>
#include <libsoup/soup.h>
#include <webkit/webkit.h>

namespace tavro {

namespace {

LoadError make(LoadError::Domain domain, int code, const GError* error, std::optional<Url> failingURL)
{
    LoadError result;
    result.domain = domain;
    result.code = code;
    // The text is copied, so the result does not depend on the GError staying alive. Without a
    // message the description stays empty.
    if (error && error->message)
        result.description = error->message;
    result.failingURL = std::move(failingURL);
    return result;
}

// The engine's own network codes. A generic failure says nothing about the
// cause; the URL-loading system has a code for exactly that.
int urlCodeForNetworkError(int code)
{
    switch (code) {
    case WEBKIT_NETWORK_ERROR_CANCELLED:
        return LoadError::cancelled;
    // Counted as a lost connection, a transport failure makes failureMeansNoHTTPS answer true.
    case WEBKIT_NETWORK_ERROR_TRANSPORT:
        return LoadError::networkConnectionLost;
    case WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL:
        return LoadError::unsupportedURL;
    case WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST:
        return LoadError::fileDoesNotExist;
    default:
        return LoadError::unknown;
    }
}

// Every code gets a value here, if only `unknown`, so a G_IO_ERROR never ends up under
// Domain::other.
std::optional<int> urlCodeForIOError(int code)
{
    switch (code) {
    case G_IO_ERROR_CANCELLED:
        return LoadError::cancelled;
    case G_IO_ERROR_TIMED_OUT:
        return LoadError::timedOut;
    case G_IO_ERROR_HOST_NOT_FOUND:
        return LoadError::cannotFindHost;
    case G_IO_ERROR_CONNECTION_REFUSED:
    case G_IO_ERROR_HOST_UNREACHABLE:
        return LoadError::cannotConnectToHost;
    // Kept apart from an unreachable host: having no network says nothing about the site, so
    // failureMeansNoHTTPS answers false for this one and true for the other.
    case G_IO_ERROR_NETWORK_UNREACHABLE:
        return LoadError::notConnectedToInternet;
    case G_IO_ERROR_CONNECTION_CLOSED: // also G_IO_ERROR_BROKEN_PIPE
    case G_IO_ERROR_NOT_CONNECTED:
        return LoadError::networkConnectionLost;
    // In this domain "not found" is about a file; a missing host has its own code above, and the
    // resolver's "not found" is mapped separately.
    case G_IO_ERROR_NOT_FOUND:
        return LoadError::fileDoesNotExist;
    case G_IO_ERROR_PROXY_FAILED:
    case G_IO_ERROR_PROXY_AUTH_FAILED:
    case G_IO_ERROR_PROXY_NEED_AUTH:
    case G_IO_ERROR_PROXY_NOT_ALLOWED:
        return LoadError::cannotConnectToHost;
    default:
        // Whatever else stopped the socket is still a failed load, told
        // in the program's words rather than the socket's.
        return LoadError::unknown;
    }
}

// An empty result sends the error on to Domain::other, where its original number and message are
// kept.
std::optional<int> urlCodeForResolverError(int code)
{
    switch (code) {
    case G_RESOLVER_ERROR_NOT_FOUND:
        return LoadError::cannotFindHost;
    case G_RESOLVER_ERROR_TEMPORARY_FAILURE:
    case G_RESOLVER_ERROR_INTERNAL:
        return LoadError::dnsLookupFailed;
    default:
        return std::nullopt;
    }
}

// Codes not named here become a failed secure connection, so any G_TLS_ERROR counts as a sign that
// the site offers no HTTPS.
int urlCodeForTLSError(int code)
{
    switch (code) {
    case G_TLS_ERROR_BAD_CERTIFICATE:
        return LoadError::serverCertificateUntrusted;
    case G_TLS_ERROR_CERTIFICATE_REQUIRED:
        return LoadError::clientCertificateRequired;
    case G_TLS_ERROR_BAD_CERTIFICATE_PASSWORD:
        return LoadError::clientCertificateRejected;
    default:
        return LoadError::secureConnectionFailed;
    }
}

std::optional<int> urlCodeForSoupError(int code)
{
    switch (code) {
    case SOUP_SESSION_ERROR_PARSING:
        return LoadError::cannotParseResponse;
    case SOUP_SESSION_ERROR_ENCODING:
        return LoadError::cannotDecodeContentData;
    // Restarts share the redirect code, as both mean that one request was sent round too often.
    case SOUP_SESSION_ERROR_TOO_MANY_REDIRECTS:
    case SOUP_SESSION_ERROR_TOO_MANY_RESTARTS:
        return LoadError::tooManyRedirects;
    case SOUP_SESSION_ERROR_REDIRECT_NO_LOCATION:
    case SOUP_SESSION_ERROR_REDIRECT_BAD_URI:
        return LoadError::badServerResponse;

    default:
        return std::nullopt;
    }
}

} // namespace

LoadError LoadError::fromGError(const GError* error, std::optional<Url> failingURL)
{
    if (!error)
        return make(Domain::other, 0, nullptr, std::move(failingURL));

    // The domains are quarks obtained at run time, so they are compared one by one rather than in
    // a switch.
    GQuark domain = error->domain;
    int code = error->code;
    if (domain == WEBKIT_NETWORK_ERROR)
        return make(Domain::url, urlCodeForNetworkError(code), error, std::move(failingURL));
    // The engine's policy codes are the same numbers as the engine family's
    // own (100 cannot show the type, 101 cannot show the address, 102
    // interrupted by a policy change, 103 restricted port).
    if (domain == WEBKIT_POLICY_ERROR)
        return make(Domain::webKit, code, error, std::move(failingURL));
    // Only the person's own cancellation is singled out, so that isIgnorableLoadError passes over
    // it; other download errors fall through to Domain::other.
    if (domain == WEBKIT_DOWNLOAD_ERROR && code == WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)
        return make(Domain::url, cancelled, error, std::move(failingURL));
    if (domain == G_IO_ERROR) {
        // The address is moved only inside a branch that returns, so it is still whole for the
        // later ones when a mapping comes back empty.
        if (auto mapped = urlCodeForIOError(code))
            return make(Domain::url, *mapped, error, std::move(failingURL));
    }
    if (domain == G_RESOLVER_ERROR) {
        if (auto mapped = urlCodeForResolverError(code))
            return make(Domain::url, *mapped, error, std::move(failingURL));
    }
    if (domain == G_TLS_ERROR)
        return make(Domain::url, urlCodeForTLSError(code), error, std::move(failingURL));
    if (domain == SOUP_SESSION_ERROR) {
        if (auto mapped = urlCodeForSoupError(code))
            return make(Domain::url, *mapped, error, std::move(failingURL));
    }
    return make(Domain::other, code, error, std::move(failingURL));
}

LoadError LoadError::fromTLSErrors(unsigned certificateFlags, std::optional<Url> failingURL)
{
    // The order of the tests decides when flags combine: an expired certificate that also has an
    // unknown issuer gives serverCertificateHasBadDate. With no flag set, or only flags not named
    // here, the last branch applies. Each of the four codes makes failureMeansNoHTTPS answer true.
    auto flags = static_cast<GTlsCertificateFlags>(certificateFlags);
    LoadError result;
    result.domain = Domain::url;
    result.failingURL = std::move(failingURL);
    // One code per connection even when several problems come together: the
    // dates are told apart because the person can do something about a wrong
    // clock; everything else means the certificate cannot be trusted.
    if (flags & G_TLS_CERTIFICATE_EXPIRED) {
        result.code = serverCertificateHasBadDate;
        result.description = "The certificate for this server has expired.";
    } else if (flags & G_TLS_CERTIFICATE_NOT_ACTIVATED) {
        result.code = serverCertificateNotYetValid;
        result.description = "The certificate for this server is not yet valid.";
    } else if (flags & (G_TLS_CERTIFICATE_UNKNOWN_CA | G_TLS_CERTIFICATE_BAD_IDENTITY | G_TLS_CERTIFICATE_REVOKED)) {
        result.code = serverCertificateUntrusted;
        result.description = "The certificate for this server is invalid.";
    } else {
        result.code = secureConnectionFailed;
        result.description = "A secure connection to the server cannot be made.";
    }
    return result;
}

} // namespace tavro
