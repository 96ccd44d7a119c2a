// The rules of the Quick Search results web view, as plain functions: which
// navigations stay in it, what a new-window request becomes, which responses
// it refuses, and how a page's result-links message is read. The web view
// (QuickSearchWebView) gathers the facts and applies the answers.
#pragma once

#include "deepsearch/ResultLinksSource.h"
#include "engine/NavigationAction.h"
#include "engine/NavigationResponse.h"
#include "platform/Url.h"
#include "store/SearchEngine.h"

#include <optional>
#include <string_view>

namespace tavro {

// A results page of the engine that is no redirect or ad link: the only
// addresses the results web view's top frame shows.
bool staysOnResults(SearchEngine, const Url&);

struct ResultsNavigationDecision {
    bool allow = false;
    // The address to open in a browser tab (only ever http or https).
    std::optional<Url> open;
    bool operator==(const ResultsNavigationDecision&) const = default;
};

// A navigation action of the results web view. A new-window request is
// allowed here and decided by `resultsWindowDecision`; a frame inside the
// page loads freely; the top frame stays on the results, and only a link the
// person clicked opens its real destination.
ResultsNavigationDecision resultsNavigationDecision(SearchEngine madeFor, const NavigationAction&);

struct ResultsWindowDecision {
    std::optional<Url> loadInPlace; // another results page: shown in the view itself
    std::optional<Url> open; // elsewhere: the destination, in a browser tab
    bool operator==(const ResultsWindowDecision&) const = default;
};

// A page's request for a new window. The results view never makes one.
ResultsWindowDecision resultsWindowDecision(SearchEngine madeFor, const Url&);

// A response the results view does not show: one it cannot display or one
// marked to be saved. It is refused rather than downloaded.
bool refusesResponse(const NavigationResponse&);

// The "tavroResultLinks" message, as JSON text: {"page": address, "links":
// [address, …]}. None when it is malformed; else the page and, of the first
// 10 links, those that are http or https addresses.
std::optional<ResultLinks> resultLinksFromMessage(std::string_view json);

} // namespace tavro
