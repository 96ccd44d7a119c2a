// The engines' result links: results hosts, redirect paths and the
// parameters that carry their destinations, and the script that reports a
// results page's organic links.
#include "platform/Url.h"
#include "store/SearchEngine.h"
#include "store/SearchEngineTesting.h"

#include <glib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <regex>

namespace tavro {

namespace {

// Folds ASCII letters only and ignores the locale, so other bytes pass through unchanged.
std::string lowercased(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(g_ascii_tolower(c)); });
    return text;
}

bool isGoogleHost(const std::string& host)
{
    // A www or consent label, the engine's own, one top-level label and at
    // most one two-letter country label: google.com, www.google.co.uk,
    // consent.google.de; never mail.google.com or google.com.evil.example.
    static const std::regex pattern("^((www|consent)\\.)?google\\.[a-z]{2,3}(\\.[a-z]{2})?$");
    // The pattern knows lower-case letters only, so the host must be lowercased before the call.
    // It is compiled once, on first use.
    return std::regex_search(host, pattern);
}

// Ties one engine's redirect path to the query items that may hold the destination. The order of
// the parameters is the order in which they are tried.
struct RedirectRule {
    SearchEngine::Case engine;
    std::string_view path;
    std::vector<std::string> parameters;
};

// Paths are compared exactly and written without a trailing slash, the form resultPath gives. A
// new rule must keep to that form or it will not match.
const std::vector<RedirectRule>& redirectRules()
{
    static const std::vector<RedirectRule> rules {
        { SearchEngine::google, "/url", { "q", "url" } },
        { SearchEngine::google, "/goto", { "url" } },
        { SearchEngine::google, "/aclk", { "adurl" } },
        { SearchEngine::duckDuckGo, "/l", { "uddg" } },
        { SearchEngine::duckDuckGo, "/y.js", { "uddg" } },
        { SearchEngine::bing, "/ck/a", { "u" } },
        { SearchEngine::bing, "/aclick", { "u" } },
        { SearchEngine::brave, "/a/redirect", { "url" } },
    };
    return rules;
}

// Two CSS selector lists for one engine's results page: the anchors to collect, and the containers
// whose anchors are to be left out.
struct Selectors {
    const char* resultAnchors;
    const char* adContainers;
};

Selectors selectorsOf(SearchEngine engine)
{
    switch (engine) {
    case SearchEngine::google:
        return { "#search a:has(> h3)", "#tads, #bottomads, [data-text-ad]" };
    case SearchEngine::duckDuckGo:
        return { "a[data-testid=\"result-title-a\"]", "[data-testid=\"ad\"]" };
    case SearchEngine::bing:
        return { "#b_results > li.b_algo h2 > a", ".b_ad" };
    case SearchEngine::brave:
        return { "#results .snippet[data-type=\"web\"] a.heading-serpresult, #results .snippet[data-type=\"web\"] > a",
            ".snippet[data-type=\"ad\"]" };
    }
    // An empty selector makes querySelectorAll throw in the page. The script catches that and
    // reports no links.
    return { "", "" };
}

// The first non-empty value among the query's items of that name, decoded.
std::optional<std::string> queryValue(const std::string& query, const std::string& name)
{
    size_t start = 0;
    // The bound includes the size itself so that an empty last item is still visited harmlessly.
    // After the last item, start becomes size + 1 and the loop ends.
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos)
            end = query.size();
        std::string_view item(query.data() + start, end - start);
        size_t equals = item.find('=');
        // Splitting at the first "=" keeps later ones in the value: "u=a=b" gives "a=b". An item
        // without "=" is passed over, and so is an empty value, so "q=&q=x" gives "x".
        if (equals != std::string_view::npos && percentDecoded(item.substr(0, equals)) == name) {
            std::string value = percentDecoded(item.substr(equals + 1));
            if (!value.empty())
                return value;
        }
        start = end + 1;
    }
    return std::nullopt;
}

// Bing's "u" is "a1" and the destination in URL-safe Base64 without padding.
std::optional<std::string> bingDestination(const std::string& value)
{
    if (!value.starts_with("a1"))
        return std::nullopt;
    std::string text = value.substr(2);
    // Maps the URL-safe alphabet to the standard one and refuses every other character, "="
    // included. The check has to happen here because GLib's decoder skips characters it does not
    // know instead of failing.
    for (char& c : text) {
        if (c == '-')
            c = '+';
        else if (c == '_')
            c = '/';
        else if (!g_ascii_isalnum(c) && c != '+' && c != '/')
            return std::nullopt;
    }
    // One character over a multiple of four is no Base64 at all.
    if (text.size() % 4 == 1)
        return std::nullopt;
    // Restores the padding the decoder needs: 18 characters get two "=", 19 get one, and 20 get
    // none.
    while (text.size() % 4 != 0)
        text += '=';
    gsize length = 0;
    guchar* bytes = g_base64_decode(text.c_str(), &length);
    std::string decoded(reinterpret_cast<const char*>(bytes), length);
    g_free(bytes);
    // The decoded bytes can be anything, so they must prove to be UTF-8 before they are treated as
    // an address.
    if (!g_utf8_validate(decoded.data(), static_cast<gssize>(decoded.size()), nullptr))
        return std::nullopt;
    return decoded;
}

// The address without its words' placeholder, which is no valid escape.
std::optional<Url> parsedTemplate(std::string address)
{
    if (auto at = address.find("%@"); at != std::string::npos)
        address.erase(at, 2);
    return Url::parse(address);
}

// The host and port of the tests' own results page, when they set one.
bool isTestingResultsHost(const Url& url)
{
    // Returns early when no test address is set, so the engines' own hosts alone decide.
    const auto& testing = resultsAddressForTesting();
    if (!testing)
        return false;
    auto results = parsedTemplate(*testing);
    // The host must be present as well as equal, or two addresses without a host would match. The
    // port is compared too, so another server on the same computer does not count.
    return results && results->lowercasedHost() && results->lowercasedHost() == url.lowercasedHost()
        && results->port() == url.port();
}

} // namespace

std::string resultPath(const Url& url)
{
    // Drops a single slash only, so "/l//" becomes "/l/". The size check keeps the root path from
    // becoming empty.
    std::string path = url.path();
    if (path.size() >= 2 && path.back() == '/')
        path.pop_back();
    return path;
}

bool isWebAddress(const Url& url)
{
    return url.isHTTPOrHTTPS() && url.host() && !url.host()->empty();
}

std::string javaScriptLiteral(std::string_view text)
{
    try {
        // Strict handling makes dump throw on text that is not UTF-8. The returned literal
        // includes its quotes, so callers splice it into a script as it is.
        return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
    } catch (const nlohmann::json::exception&) {
        // An empty literal keeps the surrounding script valid when the text cannot be encoded.
        return "\"\"";
    }
}

// Judges by scheme and host alone; the path plays no part, so an engine's home page passes as
// well. The tests' host is checked before the switch and therefore counts for whichever engine is
// asked.
bool SearchEngine::isResultsPage(const Url& url) const
{
    if (!url.isHTTPOrHTTPS() || !url.host() || url.host()->empty())
        return false;
    if (isTestingResultsHost(url))
        return true;
    std::string host = lowercased(*url.host());
    switch (*this) {
    case google:
        return isGoogleHost(host);
    case duckDuckGo:
        return host == "duckduckgo.com" || host == "html.duckduckgo.com";
    case bing:
        return host == "bing.com" || host == "www.bing.com";
    case brave:
        return host == "search.brave.com";
    }
    return false;
}

// Expects a path already shortened by resultPath. An empty list doubles as the answer that this
// path is no redirect.
std::vector<std::string> SearchEngine::redirectParameters(std::string_view path) const
{
    for (const auto& rule : redirectRules()) {
        if (rule.engine == static_cast<Case>(*this) && rule.path == path)
            return rule.parameters;
    }
    return {};
}

// Each step that fails gives back the link it was given, so callers always get a usable address.
// One redirect is unwrapped per call: a destination that is itself a redirect is returned as it
// stands.
Url SearchEngine::resultDestination(const Url& url) const
{
    auto names = redirectParameters(resultPath(url));
    if (!isResultsPage(url) || names.empty() || !url.query())
        return url;
    std::optional<std::string> value;
    // The first name with a non-empty value wins. For Google's "/url", an empty "q" falls through
    // to "url".
    for (const auto& name : names) {
        if ((value = queryValue(*url.query(), name)))
            break;
    }
    if (!value)
        return url;
    // Bing's value is encoded, so it must be decoded before it can be parsed as an address.
    if (*this == bing) {
        value = bingDestination(*value);
        if (!value)
            return url;
    }
    auto destination = Url::parse(*value);
    // The destination comes from the page's own link, so other schemes such as javascript: must
    // not replace the original address.
    if (!destination || !isWebAddress(*destination))
        return url;
    return *destination;
}

std::optional<Url> SearchEngine::homePageURL() const
{
    // Built from the results template, so a test address moves the home page along with the
    // results page. Path and query are left behind.
    auto results = parsedTemplate(resultsAddressTemplate());
    if (!results || results->scheme().empty() || !results->host())
        return std::nullopt;
    // The engines' own addresses name no port; a test's page on this
    // computer does.
    std::string port = results->port() ? ":" + std::to_string(*results->port()) : "";
    return Url::parse(results->scheme() + "://" + *results->host() + port + "/");
}

// Puts the script together from fixed text and spliced values. Strings go through
// javaScriptLiteral so that the quotes inside the selectors cannot end the literal early. The
// limit counts links kept, not anchors seen: of 12 anchors with 3 in ads, 9 are reported. Links
// are posted as the page holds them, without unwrapping redirects, and a message is sent even when
// the list is empty. Without the message handler the script does nothing.
std::string SearchEngine::resultLinksScript() const
{
    Selectors selectors = selectorsOf(*this);
    // Runs in its own script world, so the page neither sees nor changes it.
    return std::string(R"((function () {
    const handler = window.webkit && window.webkit.messageHandlers
        && window.webkit.messageHandlers[)") + javaScriptLiteral(resultLinksHandlerName) + R"(];
    if (!handler)
        return;
    const anchorSelector = )" + javaScriptLiteral(selectors.resultAnchors) + R"(;
    const adSelector = )" + javaScriptLiteral(selectors.adContainers) + R"(;
    const limit = )" + std::to_string(resultLinksLimit) + R"(;
    let anchors = [];
    try {
        anchors = Array.from(document.querySelectorAll(anchorSelector));
    } catch (e) {
        anchors = [];
    }
    const links = [];
    for (const anchor of anchors) {
        if (links.length >= limit)
            break;
        let inAd = false;
        try {
            inAd = anchor.closest(adSelector) !== null;
        } catch (e) {
            inAd = false;
        }
        const href = anchor.href;
        if (inAd || typeof href !== "string" || href.length === 0)
            continue;
        links.push(href);
    }
    handler.postMessage({ page: location.href, links: links });
})();
)";
}

} // namespace tavro
