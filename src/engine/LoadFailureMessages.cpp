#include "engine/LoadFailureMessages.h"

#include "engine/LoadFailureTexts.h"

namespace tavro {

namespace {

// A plain-HTTP load refused by a policy that demands a secure connection.
constexpr int secureConnectionRequired = -1022;

// Said only when an error comes without any description of its own, so that
// the pane never shows an empty failure.
constexpr const char* fallbackSentence = "The page can't be loaded.";

// The description of the error's class where the program knows the class;
// the engine's own words only for a domain it does not.
std::string ownDescription(const LoadError& error)
{
    if (auto described = loadErrorDescription(error))
        return *described;
    return error.description.empty() ? std::string(fallbackSentence) : error.description;
}

} // namespace

std::string TabLoadFailure::messageFor(const LoadError& error)
{
    if (error.domain != LoadError::Domain::url)
        return ownDescription(error);
    switch (error.code) {
    case LoadError::secureConnectionFailed:
    case LoadError::serverCertificateHasBadDate:
    case LoadError::serverCertificateUntrusted:
    case LoadError::serverCertificateHasUnknownRoot:
    case LoadError::serverCertificateNotYetValid:
    case LoadError::clientCertificateRejected:
        return "Tavro can't establish a secure connection to this site, so it won't open it.";
    case secureConnectionRequired:
        return "This site doesn't support a secure connection.";
    case LoadError::notConnectedToInternet:
    case LoadError::networkConnectionLost:
        return "You're not connected to the internet.";
    case LoadError::dnsLookupFailed:
    case LoadError::cannotFindHost:
        return "The server can't be found. Check the address for typos.";
    case LoadError::timedOut:
        return "The server took too long to respond.";
    default:
        // A client certificate that was asked for (-1206) is not a broken
        // connection: its own description says more than the sentence above.
        return ownDescription(error);
    }
}

bool isIgnorableLoadError(const LoadError& error)
{
    return error.is(LoadError::Domain::url, LoadError::cancelled)
        || error.is(LoadError::Domain::webKit, LoadError::frameLoadInterruptedByPolicyChange);
}

} // namespace tavro
