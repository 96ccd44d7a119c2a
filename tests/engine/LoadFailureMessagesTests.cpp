/*
 * Checks how a failed load is turned into the sentence a person reads, and which failures show
 * nothing at all. Errors come in two ways: built by hand from a domain and a code, or converted
 * from a GError by LoadError::fromGError. They then go to TabLoadFailure::messageFor for the
 * wording and to isIgnorableLoadError for the choice to stay silent. The tables pair domain with
 * code throughout, because a code has no meaning without its domain. The last test covers equality
 * of the finished failure values.
 */
#include "engine/LoadFailureMessages.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <libsoup/soup.h>
#include <webkit/webkit.h>

#include <string>

namespace tavro {
namespace {

// Default description for error() below. A row that expects this text shows that messageFor passed
// the description through; a row that expects another sentence shows that the description was
// ignored.
constexpr const char* engineWords = "The engine's own description";

// Builds an error directly, without fromGError, so a test can pair a code with a domain it does
// not belong to, such as webKit with timedOut.
LoadError error(LoadError::Domain domain, int code, std::string description = engineWords)
{
    LoadError made;
    made.domain = domain;
    made.code = code;
    made.description = std::move(description);
    return made;
}

TEST(TabLoadFailure, CommonNetworkFailuresReadAsFixedSentences)
{
    const std::string secure = "Tavro can't establish a secure connection to this site, so it won't open it.";
    const std::string offline = "You're not connected to the internet.";
    const std::string notFound = "The server can't be found. Check the address for typos.";
    using D = LoadError::Domain;
    struct Case {
        LoadError::Domain domain;
        int code;
        std::string message;
    };
    // Each row carries engineWords as its description, so the url rows also prove that a fixed
    // sentence wins over the description. Neighbouring codes can differ: -1022 has a sentence of
    // its own, while -1021 gets the general one that unknown also gets. In the other direction,
    // cannotFindHost reads as the "can't be found" sentence under url but gives back engineWords
    // under other.
    const Case cases[] = {
        { D::url, LoadError::secureConnectionFailed, secure },
        { D::url, LoadError::serverCertificateHasBadDate, secure },
        { D::url, LoadError::serverCertificateUntrusted, secure },
        { D::url, LoadError::serverCertificateHasUnknownRoot, secure },
        { D::url, LoadError::serverCertificateNotYetValid, secure },
        { D::url, LoadError::clientCertificateRejected, secure },
        { D::url, LoadError::clientCertificateRequired, "The server requires a certificate to identify you." },
        { D::url, -1022, "This site doesn't support a secure connection." },
        { D::url, LoadError::notConnectedToInternet, offline },
        { D::url, LoadError::networkConnectionLost, offline },
        { D::url, LoadError::dnsLookupFailed, notFound },
        { D::url, LoadError::cannotFindHost, notFound },
        { D::url, LoadError::timedOut, "The server took too long to respond." },
        // The other classes read as the program's description of the class,
        // never as the engine's words about sockets and hosts.
        { D::url, LoadError::cannotConnectToHost, "Could not connect to the server." },
        { D::url, LoadError::unsupportedURL, "Tavro can't open this kind of address." },
        { D::url, -1021, "The page can't be loaded." },
        { D::url, LoadError::unknown, "The page can't be loaded." },
        { D::url, LoadError::tooManyRedirects, "The server redirected too many times." },
        { D::webKit, LoadError::cannotShowMIMEType, "Tavro can't show this kind of content." },
        { D::webKit, LoadError::timedOut, engineWords }, // the codes mean something only in their domain
        { D::other, LoadError::cannotFindHost, engineWords },
    };
    for (const auto& row : cases) {
        // The trace holds the code alone, and timedOut and cannotFindHost each occur under two
        // domains, so the expected message is what tells such rows apart.
        SCOPED_TRACE(row.code);
        EXPECT_EQ(TabLoadFailure::messageFor(error(row.domain, row.code)), row.message);
    }
}

TEST(TabLoadFailure, EveryClassOfEngineErrorReadsInTheProgramsWords)
{
    // The message does two jobs: it is the expected sentence, and a null one marks the row as an
    // error that must be ignorable.
    struct Row {
        const char* name;
        GQuark domain;
        int code;
        const char* message; // none: ignored, nothing is shown
    };
    // GLib numbers error codes separately within each domain, so a row needs both quark and code.
    // Different pairs may meet in one sentence: the resolver's NOT_FOUND and the I/O domain's
    // HOST_NOT_FOUND both tell the person to check the address.
    const Row rows[] = {
        { "refused", G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, "Could not connect to the server." },
        { "name not resolved", G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND,
            "The server can't be found. Check the address for typos." },
        { "host not found", G_IO_ERROR, G_IO_ERROR_HOST_NOT_FOUND, "The server can't be found. Check the address for typos." },
        { "timed out", G_IO_ERROR, G_IO_ERROR_TIMED_OUT, "The server took too long to respond." },
        { "TLS handshake", G_TLS_ERROR, G_TLS_ERROR_HANDSHAKE,
            "Tavro can't establish a secure connection to this site, so it won't open it." },
        { "too many redirects", SOUP_SESSION_ERROR, SOUP_SESSION_ERROR_TOO_MANY_REDIRECTS,
            "The server redirected too many times." },
        { "connection lost", WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_TRANSPORT, "You're not connected to the internet." },
        { "engine failure", WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_FAILED, "The page can't be loaded." },
        { "socket trouble", G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "The page can't be loaded." },
        { "restricted port", WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_USE_RESTRICTED_PORT,
            "This address uses a port that isn't allowed." },
        { "cancelled", WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED, nullptr },
        { "became a download", WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE, nullptr },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The same text, with an address and socket wording, goes into every row whatever its
        // code. If any of it reached the person, the comparison with the row's sentence would
        // fail.
        GError* raw = g_error_new_literal(row.domain, row.code, "Could not connect to 127.0.0.1: Connection refused");
        auto classified = LoadError::fromGError(raw, Url::parse("http://127.0.0.1:9/"));
        // The test owns the GError and frees it before reading the result, so what fromGError
        // returns must not point into it.
        g_error_free(raw);
        // Compares both ways: a row without a message must be ignorable, and a row with one must
        // not be.
        EXPECT_EQ(isIgnorableLoadError(classified), row.message == nullptr);
        // Ignored rows stop here, since there is no sentence to compare and a null pointer can't
        // be compared as text.
        if (row.message)
            EXPECT_EQ(TabLoadFailure::messageFor(classified), row.message);
    }
}

TEST(TabLoadFailure, AnErrorWithoutWordsStillGivesASentence)
{
    // The other domain normally answers with the description, as the cannotFindHost row above
    // shows, so an empty description would leave the person with a blank message. Only the
    // presence of a sentence is required here, not its wording.
    EXPECT_FALSE(TabLoadFailure::messageFor(error(LoadError::Domain::other, 7, "")).empty());
    EXPECT_FALSE(TabLoadFailure::messageFor(error(LoadError::Domain::url, LoadError::badURL, "")).empty());
}

TEST(TabLoadFailure, OnlyCancelledAndPolicyInterruptedLoadsAreIgnored)
{
    using D = LoadError::Domain;
    struct Case {
        LoadError::Domain domain;
        int code;
        bool ignorable;
    };
    // The two ignorable codes are each tried under a wrong domain as well: cancelled counts under
    // url but not under webKit or other, and the policy interruption counts under webKit but not
    // under url. A check of the code alone would fail these rows.
    const Case cases[] = {
        { D::url, LoadError::cancelled, true },
        { D::webKit, LoadError::frameLoadInterruptedByPolicyChange, true },
        { D::webKit, LoadError::cancelled, false },
        { D::other, LoadError::cancelled, false },
        { D::url, LoadError::frameLoadInterruptedByPolicyChange, false },
        { D::webKit, LoadError::cannotShowMIMEType, false },
        { D::webKit, LoadError::cannotShowURL, false },
        { D::url, LoadError::timedOut, false },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.code);
        EXPECT_EQ(isIgnorableLoadError(error(row.domain, row.code)), row.ignorable);
    }
}

TEST(TabLoadFailure, EqualWhenMessageAndAddressAreEqual)
{
    auto page = Url::parse("https://shop.example/");
    auto other = Url::parse("https://shop.example/other");
    // The extra parentheses are needed because braces don't shield commas from the preprocessor,
    // which would otherwise split one failure into two macro arguments.
    EXPECT_EQ((TabLoadFailure { "Gone", std::nullopt }), (TabLoadFailure { "Gone", std::nullopt }));
    EXPECT_EQ((TabLoadFailure { "Gone", page }), (TabLoadFailure { "Gone", page }));
    EXPECT_NE((TabLoadFailure { "Gone", page }), (TabLoadFailure { "Gone", other }));
    EXPECT_NE((TabLoadFailure { "Gone", page }), (TabLoadFailure { "Gone", std::nullopt }));
    EXPECT_NE((TabLoadFailure { "Gone", page }), (TabLoadFailure { "Lost", page }));
}

} // namespace
} // namespace tavro
