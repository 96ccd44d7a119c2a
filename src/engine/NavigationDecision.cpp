/*
 * Sorts a proposed address by its scheme and, for one that leaves the browser, by whether the
 * person clicked.
 */
#include "engine/NavigationDecision.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace tavro {

bool isForAnotherApp(const Url& url)
{
    static constexpr std::array<std::string_view, 7> browserSchemes {
        "http", "https", "about", "data", "blob", "file", "javascript",
    };
    // Url keeps its scheme lower-cased.
    return std::find(browserSchemes.begin(), browserSchemes.end(), url.scheme()) == browserSchemes.end();
}

NavigationDecision navigationDecision(const NavigationFacts& facts)
{
    if (!isForAnotherApp(facts.url))
        return NavigationDecision::allow();
    // A mailto link clicked in the main frame gives openExternally; the same link followed with no
    // mouse button, or from a subframe, gives confirmExternal.
    bool personsClick = facts.sourceIsMainFrame && isLinkOrForm(facts.kind) && !facts.scripted;
    return { personsClick ? NavigationDecision::Kind::openExternally : NavigationDecision::Kind::confirmExternal,
        facts.url };
}

} // namespace tavro
