// A failed load, classified once. The navigation code reasons in the codes of
// the URL-loading system it was designed against (cancelled −999, timed out
// −1001, host not found −1003, …); `urlErrorCode` maps the engine's GError
// domains onto those, so every rule can name its code as written.
#pragma once

#include "platform/Url.h"

#include <optional>
#include <string>

typedef struct _GError GError;

namespace tavro {

struct LoadError {
    enum class Domain {
        url, // the URL-loading codes below
        webKit, // the engine's own codes (102: interrupted by a policy change, …)
        other,
    };

    // URL-loading codes.
    static constexpr int unknown = -1;
    static constexpr int cancelled = -999;
    static constexpr int badURL = -1000;
    static constexpr int timedOut = -1001;
    static constexpr int unsupportedURL = -1002;
    static constexpr int cannotFindHost = -1003;
    static constexpr int cannotConnectToHost = -1004;
    static constexpr int networkConnectionLost = -1005;
    static constexpr int dnsLookupFailed = -1006;
    static constexpr int tooManyRedirects = -1007;
    static constexpr int resourceUnavailable = -1008;
    static constexpr int notConnectedToInternet = -1009;
    static constexpr int badServerResponse = -1011;
    static constexpr int zeroByteResource = -1014;
    static constexpr int cannotDecodeContentData = -1016;
    static constexpr int cannotParseResponse = -1017;
    static constexpr int fileDoesNotExist = -1100;
    static constexpr int secureConnectionFailed = -1200;
    static constexpr int serverCertificateHasBadDate = -1201;
    static constexpr int serverCertificateUntrusted = -1202;
    static constexpr int serverCertificateHasUnknownRoot = -1203;
    static constexpr int serverCertificateNotYetValid = -1204;
    static constexpr int clientCertificateRejected = -1205;
    static constexpr int clientCertificateRequired = -1206;
    // Engine codes.
    static constexpr int frameLoadInterruptedByPolicyChange = 102;
    static constexpr int cannotShowMIMEType = 100;
    static constexpr int cannotShowURL = 101;
    static constexpr int cannotUseRestrictedPort = 103;
    static constexpr int pluginWillHandleLoad = 204;

    Domain domain = Domain::other;
    int code = 0;
    std::string description;
    std::optional<Url> failingURL;

    // Classifies an engine error (network, policy, TLS, download domains).
    static LoadError fromGError(const GError*, std::optional<Url> failingURL);
    // Classifies the certificate problems of a TLS connection the engine
    // refused (`GTlsCertificateFlags`).
    static LoadError fromTLSErrors(unsigned certificateFlags, std::optional<Url> failingURL);

    bool is(Domain d, int c) const { return domain == d && code == c; }
};

} // namespace tavro
