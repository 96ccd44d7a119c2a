#include "engine/LoadFailureMessages.h"

#include <gtest/gtest.h>

#include <string>

namespace tavro {
namespace {

constexpr const char* engineWords = "The engine's own description";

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
    const Case cases[] = {
        { D::url, LoadError::secureConnectionFailed, secure },
        { D::url, LoadError::serverCertificateHasBadDate, secure },
        { D::url, LoadError::serverCertificateUntrusted, secure },
        { D::url, LoadError::serverCertificateHasUnknownRoot, secure },
        { D::url, LoadError::serverCertificateNotYetValid, secure },
        { D::url, LoadError::clientCertificateRejected, secure },
        { D::url, LoadError::clientCertificateRequired, engineWords }, // not a broken connection
        { D::url, -1022, "This site doesn't support a secure connection." },
        { D::url, LoadError::notConnectedToInternet, offline },
        { D::url, LoadError::networkConnectionLost, offline },
        { D::url, LoadError::dnsLookupFailed, notFound },
        { D::url, LoadError::cannotFindHost, notFound },
        { D::url, LoadError::timedOut, "The server took too long to respond." },
        { D::url, LoadError::cannotConnectToHost, engineWords },
        { D::url, LoadError::unsupportedURL, engineWords },
        { D::url, -1021, engineWords },
        { D::url, -1010, engineWords },
        { D::url, LoadError::tooManyRedirects, engineWords },
        { D::webKit, LoadError::timedOut, engineWords }, // the codes mean something only in their domain
        { D::other, LoadError::cannotFindHost, engineWords },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.code);
        EXPECT_EQ(TabLoadFailure::messageFor(error(row.domain, row.code)), row.message);
    }
}

TEST(TabLoadFailure, AnErrorWithoutWordsStillGivesASentence)
{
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
    EXPECT_EQ((TabLoadFailure { "Gone", std::nullopt }), (TabLoadFailure { "Gone", std::nullopt }));
    EXPECT_EQ((TabLoadFailure { "Gone", page }), (TabLoadFailure { "Gone", page }));
    EXPECT_NE((TabLoadFailure { "Gone", page }), (TabLoadFailure { "Gone", other }));
    EXPECT_NE((TabLoadFailure { "Gone", page }), (TabLoadFailure { "Gone", std::nullopt }));
    EXPECT_NE((TabLoadFailure { "Gone", page }), (TabLoadFailure { "Lost", page }));
}

} // namespace
} // namespace tavro
