/*
 * Gives the program's own sentence for a classified error, chosen by domain and then by code. An
 * empty result means the program has no words for it, and TabLoadFailure::messageFor then uses the
 * description that came with the error, or a fixed sentence if that is empty too. messageFor
 * answers several URL codes itself, such as a time-out, and comes here for the rest.
 */
#include "engine/LoadFailureTexts.h"

namespace tavro {

namespace {

constexpr const char* unknownFailure = "The page can't be loaded.";

// Always returns a sentence, although the type allows none, so the engine's own text is never
// shown for a URL code. A socket error mapped to `unknown`, for example, reads as the general
// failure.
std::optional<std::string> urlDescription(int code)
{
    switch (code) {
    case LoadError::cancelled:
        return "The load was cancelled.";
    case LoadError::badURL:
        return "The address isn't valid.";
    case LoadError::timedOut:
        return "The request timed out.";
    case LoadError::unsupportedURL:
        return "Tavro can't open this kind of address.";
    case LoadError::cannotFindHost:
        return "A server with the specified hostname could not be found.";
    case LoadError::cannotConnectToHost:
        return "Could not connect to the server.";
    case LoadError::networkConnectionLost:
        return "The network connection was lost.";
    case LoadError::dnsLookupFailed:
        return "The server's name could not be looked up.";
    case LoadError::tooManyRedirects:
        return "The server redirected too many times.";
    case LoadError::resourceUnavailable:
        return "The page is unavailable.";
    case LoadError::notConnectedToInternet:
        return "The internet connection appears to be offline.";
    case LoadError::badServerResponse:
        return "The server sent an answer Tavro can't use.";
    case LoadError::zeroByteResource:
        return "The server sent an empty answer.";
    case LoadError::cannotDecodeContentData:
        return "The server's answer couldn't be decoded.";
    case LoadError::cannotParseResponse:
        return "The server's answer couldn't be read.";
    case LoadError::fileDoesNotExist:
        return "The file doesn't exist.";
    case LoadError::secureConnectionFailed:
        return "A secure connection to the server cannot be made.";
    case LoadError::serverCertificateHasBadDate:
        return "The certificate for this server has expired.";
    case LoadError::serverCertificateNotYetValid:
        return "The certificate for this server is not yet valid.";
    // Both codes share a sentence, since for the reader an unknown root is one more reason not to
    // trust the certificate.
    case LoadError::serverCertificateUntrusted:
    case LoadError::serverCertificateHasUnknownRoot:
        return "The certificate for this server is invalid.";
    case LoadError::clientCertificateRejected:
        return "The server didn't accept the certificate.";
    case LoadError::clientCertificateRequired:
        return "The server requires a certificate to identify you.";
    default:
        return unknownFailure;
    }
}

// Unlike the URL codes, an unlisted engine code gives nothing, so the engine's description is
// kept. Code 204 is one such case.
std::optional<std::string> engineDescription(int code)
{
    switch (code) {
    case LoadError::cannotShowMIMEType:
        return "Tavro can't show this kind of content.";
    case LoadError::cannotShowURL:
        return "Tavro can't show this address.";
    case LoadError::frameLoadInterruptedByPolicyChange:
        return "The load was interrupted.";
    case LoadError::cannotUseRestrictedPort:
        return "This address uses a port that isn't allowed.";
    default:
        return std::nullopt;
    }
}

} // namespace

std::optional<std::string> loadErrorDescription(const LoadError& error)
{
    // The domain has to be settled first because each table reads the bare number. There is no
    // default, so a compiler can point out a domain added to the enum but not handled here.
    switch (error.domain) {
    case LoadError::Domain::url:
        return urlDescription(error.code);
    case LoadError::Domain::webKit:
        return engineDescription(error.code);
    // These codes keep the numbers of whichever library raised them, so no table could read them
    // reliably.
    case LoadError::Domain::other:
        break;
    }
    return std::nullopt;
}

} // namespace tavro
