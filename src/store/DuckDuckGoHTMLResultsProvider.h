// The top result addresses of a query without a web view: DuckDuckGo's plain
// HTML results page fetched over a session with no cookies, no cache and no
// redirects followed, and its result links read out of the HTML. Deep Search
// asks it when no results page is on show.
#pragma once

#include "platform/GObjectRef.h"
#include "platform/Task.h"
#include "platform/Url.h"
#include "store/SearchResultsError.h"

#include <libsoup/soup.h>

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tavro {

class DuckDuckGoHTMLResultsProvider {
public:
    static constexpr const char* defaultResultsPage = "https://html.duckduckgo.com/html/";
    static constexpr std::chrono::seconds requestTimeout { 6 };

    // What a search gave: the links, or why there are none. A failed load
    // (no connection, the time-out) is `loadFailure`, with its message.
    struct Outcome {
        std::vector<Url> links;
        std::optional<SearchResultsError> error;
        std::optional<std::string> loadFailure;
    };

    // `resultsPage` is the address the query is added to; tests pass one on
    // a loopback server. The session is shared when none is given.
    explicit DuckDuckGoHTMLResultsProvider(std::string resultsPage = defaultResultsPage, GRef<SoupSession> session = {});

    // The session every provider shares: no cookie jar, no cache, the time-out.
    static GRef<SoupSession> sharedSession();

    Task<Outcome> results(std::string query) const;

    // The results page for the query (its only item "q"); none when the
    // address cannot be made.
    std::optional<Url> resultsAddress(const std::string& query) const;
    static std::string userAgent();
    // Every result title link of the page, each host once, the engine's own
    // pages left out.
    static std::vector<Url> htmlResultLinks(const std::string& html);
    // One result link's destination, or none when it is no web address, is
    // the engine's own or its host is taken (which it then takes).
    static std::optional<Url> resultURL(std::string link, std::set<std::string>& takenHosts);

private:
    std::string resultsPage_;
    GRef<SoupSession> session_;
};

} // namespace tavro
