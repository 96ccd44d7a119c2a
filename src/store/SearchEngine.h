// The person's choice of web search engine and the results address it gives
// for typed words. The choice is stored in the user defaults by its raw value;
// the command bar, Quick Search, the window and the settings read it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavro {

class Url;

class SearchEngine {
public:
    // Unscoped so that `SearchEngine::google` names an engine and a switch
    // over an engine reads like one over its cases.
    enum Case : std::uint8_t { google, duckDuckGo, bing, brave };

    constexpr SearchEngine(Case value) : value_(value) {}
    constexpr operator Case() const { return value_; }

    // Every engine, in the order the settings list them.
    static std::span<const SearchEngine> allCases();

    // Accepts exactly the four raw values (case-sensitive).
    static std::optional<SearchEngine> fromRawValue(std::string_view text);
    // The reading of the stored choice: an absent value, or one that is no
    // engine's raw value (an older or hand-edited file), means Google.
    static SearchEngine fromStoredValue(const std::optional<std::string>& stored);

    // The value stored under "searchEngine"; also the engine's identity.
    std::string_view rawValue() const;
    std::string_view id() const { return rawValue(); }
    std::string_view displayName() const;

    std::string_view host() const;
    // The https results address with "%@" standing for the percent-encoded
    // words as the value of the query item "q".
    std::string resultsAddressTemplate() const;

    // Result links (SearchEngine+ResultLinks.cpp): which addresses are this
    // engine's results pages, which of them are redirects or ad links that
    // stand for another address, and the script that reports a results
    // page's organic links to Quick Search.
    bool isResultsPage(const Url&) const;
    // The query items that carry a redirect's destination, most wanted
    // first; empty for a path that is no redirect of this engine.
    std::vector<std::string> redirectParameters(std::string_view path) const;
    // The address a result or redirect link stands for; the link itself when
    // it is no redirect or its destination is no web address.
    Url resultDestination(const Url&) const;
    // The engine's home page: the results address's scheme and host, path "/".
    std::optional<Url> homePageURL() const;
    // The result-links script, posting {page, links} to "tavroResultLinks".
    std::string resultLinksScript() const;
    static constexpr const char* resultLinksHandlerName = "tavroResultLinks";
    static constexpr int resultLinksLimit = 10;

    // Tests point every engine at a results page of their own on this
    // computer: the template ("http://127.0.0.1:PORT/search?q=%@") stands in
    // for every engine's results address, and its host and port count as
    // every engine's results host besides the engine's own. None restores
    // the engines' own addresses. Never set outside tests.
    static void setResultsAddressForTesting(std::optional<std::string> addressTemplate);

private:
    Case value_;
};

// The path of an address with one trailing "/" dropped ("/l/" is "/l"; "/"
// stays "/").
std::string resultPath(const Url&);
// An http or https address with a host.
bool isWebAddress(const Url&);
// The text as a JSON string, which is also a JavaScript string literal.
std::string javaScriptLiteral(std::string_view text);

} // namespace tavro

template <>
struct std::hash<tavro::SearchEngine> {
    std::size_t operator()(tavro::SearchEngine engine) const noexcept
    {
        return std::hash<std::string_view>()(engine.rawValue());
    }
};
