#include "engine/LoadError.h"

#include <gtest/gtest.h>
#include <libsoup/soup.h>
#include <webkit/webkit.h>

using namespace tavro;

TEST(LoadError, EngineErrorsBecomeTheCodesTheRulesNameThem)
{
    using Domain = LoadError::Domain;
    struct Row {
        const char* name;
        GQuark domain;
        int code;
        Domain expectedDomain;
        int expectedCode;
    };
    const Row rows[] = {
        { "engine cancelled", WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED, Domain::url, LoadError::cancelled },
        { "engine generic failure", WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_FAILED, Domain::url, LoadError::unknown },
        { "engine transport", WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_TRANSPORT, Domain::url, LoadError::networkConnectionLost },
        { "unknown protocol", WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL, Domain::url, LoadError::unsupportedURL },
        { "missing file", WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST, Domain::url, LoadError::fileDoesNotExist },
        { "policy change", WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE, Domain::webKit, LoadError::frameLoadInterruptedByPolicyChange },
        { "cannot show type", WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_SHOW_MIME_TYPE, Domain::webKit, LoadError::cannotShowMIMEType },
        { "cannot show address", WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI, Domain::webKit, LoadError::cannotShowURL },
        { "restricted port", WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT, Domain::webKit, LoadError::cannotUseRestrictedPort },
        { "io cancelled", G_IO_ERROR, G_IO_ERROR_CANCELLED, Domain::url, LoadError::cancelled },
        { "io timed out", G_IO_ERROR, G_IO_ERROR_TIMED_OUT, Domain::url, LoadError::timedOut },
        { "host not found", G_IO_ERROR, G_IO_ERROR_HOST_NOT_FOUND, Domain::url, LoadError::cannotFindHost },
        { "connection refused", G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, Domain::url, LoadError::cannotConnectToHost },
        { "host unreachable", G_IO_ERROR, G_IO_ERROR_HOST_UNREACHABLE, Domain::url, LoadError::cannotConnectToHost },
        { "network unreachable", G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE, Domain::url, LoadError::notConnectedToInternet },
        { "connection closed", G_IO_ERROR, G_IO_ERROR_CONNECTION_CLOSED, Domain::url, LoadError::networkConnectionLost },
        { "file not found", G_IO_ERROR, G_IO_ERROR_NOT_FOUND, Domain::url, LoadError::fileDoesNotExist },
        { "other io error", G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, Domain::url, LoadError::unknown },
        { "proxy refused", G_IO_ERROR, G_IO_ERROR_PROXY_FAILED, Domain::url, LoadError::cannotConnectToHost },
        { "name not found", G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, Domain::url, LoadError::cannotFindHost },
        { "lookup failed for now", G_RESOLVER_ERROR, G_RESOLVER_ERROR_TEMPORARY_FAILURE, Domain::url, LoadError::dnsLookupFailed },
        { "bad certificate", G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE, Domain::url, LoadError::serverCertificateUntrusted },
        { "certificate required", G_TLS_ERROR, G_TLS_ERROR_CERTIFICATE_REQUIRED, Domain::url, LoadError::clientCertificateRequired },
        { "handshake", G_TLS_ERROR, G_TLS_ERROR_HANDSHAKE, Domain::url, LoadError::secureConnectionFailed },
        { "too many redirects", SOUP_SESSION_ERROR, SOUP_SESSION_ERROR_TOO_MANY_REDIRECTS, Domain::url, LoadError::tooManyRedirects },
        { "unparsable response", SOUP_SESSION_ERROR, SOUP_SESSION_ERROR_PARSING, Domain::url, LoadError::cannotParseResponse },
        { "undecodable body", SOUP_SESSION_ERROR, SOUP_SESSION_ERROR_ENCODING, Domain::url, LoadError::cannotDecodeContentData },
        { "redirect without location", SOUP_SESSION_ERROR, SOUP_SESSION_ERROR_REDIRECT_NO_LOCATION, Domain::url, LoadError::badServerResponse },
        { "foreign domain", g_quark_from_static_string("tavro-test-error"), 7, Domain::other, 7 },
    };
    auto failing = Url::parse("https://example.com/page");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        GError* error = g_error_new_literal(row.domain, row.code, "described");
        auto loadError = LoadError::fromGError(error, failing);
        g_error_free(error);
        EXPECT_EQ(loadError.domain, row.expectedDomain);
        EXPECT_EQ(loadError.code, row.expectedCode);
        EXPECT_EQ(loadError.description, "described");
        EXPECT_EQ(loadError.failingURL, failing);
    }
}

TEST(LoadError, CertificateProblemsAreTheSecureConnectionCodes)
{
    struct Row {
        const char* name;
        GTlsCertificateFlags flags;
        int expectedCode;
    };
    const Row rows[] = {
        { "self-signed", G_TLS_CERTIFICATE_UNKNOWN_CA, LoadError::serverCertificateUntrusted },
        { "wrong host", G_TLS_CERTIFICATE_BAD_IDENTITY, LoadError::serverCertificateUntrusted },
        { "revoked", G_TLS_CERTIFICATE_REVOKED, LoadError::serverCertificateUntrusted },
        { "expired", G_TLS_CERTIFICATE_EXPIRED, LoadError::serverCertificateHasBadDate },
        { "not yet valid", G_TLS_CERTIFICATE_NOT_ACTIVATED, LoadError::serverCertificateNotYetValid },
        // The date is what the person can do something about.
        { "expired and self-signed", GTlsCertificateFlags(G_TLS_CERTIFICATE_EXPIRED | G_TLS_CERTIFICATE_UNKNOWN_CA), LoadError::serverCertificateHasBadDate },
        { "weak algorithm", G_TLS_CERTIFICATE_INSECURE, LoadError::secureConnectionFailed },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto error = LoadError::fromTLSErrors(row.flags, Url::parse("https://example.com/"));
        EXPECT_EQ(error.domain, LoadError::Domain::url);
        EXPECT_EQ(error.code, row.expectedCode);
        EXPECT_FALSE(error.description.empty());
    }
}
