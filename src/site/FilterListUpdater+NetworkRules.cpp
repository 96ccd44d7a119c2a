// One network filter line of an Adblock-style list turned into one content
// rule: its pattern into the engine's restricted regular expressions, its
// options into the trigger's load type, domains and resource types. Lines
// the engine cannot express are refused whole. Scans the text directly:
// this runs once per line over lists of tens of thousands of lines.
#include "site/FilterListUpdater.h"

#include <glib.h>

#include <algorithm>

namespace tavro {

namespace {

using namespace std::string_view_literals;

// "||": after any scheme, then optionally any leading labels of the host, so
// that what follows matches the host or any of its subdomains.
constexpr std::string_view domainAnchor = "^[^:]+://+([^:/]+\\.)?";
// "^": one separator character. It never matches the end of the address.
constexpr std::string_view separatorClass = "[/:?=&]";

// What a scheme name is made of here ("http", "wss"). A "." is left out:
// it would make a host ("167.206.10.148") pass for a scheme.
constexpr std::string_view schemeCharacters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-";

bool isEscapedInPattern(char c)
{
    switch (c) {
    case '.':
    case '+':
    case '?':
    case '(':
    case ')':
    case '[':
    case ']':
    case '{':
    case '}':
    case '\\':
    case '|':
    case '$':
        return true;
    default:
        return false;
    }
}

struct Options {
    std::optional<ContentRule::LoadType> loadType;
    bool matchCase = false;
    std::vector<std::string> resourceTypes;
    std::vector<std::string> included;
    std::vector<std::string> excluded;
};

// Adds the pieces of one "domain=" value; false when a piece names no domain
// the engine accepts.
bool addDomains(std::string_view value, Options& options)
{
    size_t start = 0;
    while (start <= value.size()) {
        size_t end = value.find('|', start);
        if (end == std::string_view::npos)
            end = value.size();
        std::string_view piece = value.substr(start, end - start);
        start = end + 1;
        if (piece.empty())
            continue;
        bool isExcluded = piece.front() == '~';
        auto domain = FilterListUpdater::normalizedDomain(isExcluded ? piece.substr(1) : piece);
        if (!domain)
            return false;
        (isExcluded ? options.excluded : options.included).push_back("*" + *domain);
    }
    return true;
}

// Applies one option; false when it refuses the line.
bool applyOption(std::string_view option, bool isException, Options& options)
{
    static constexpr struct {
        std::string_view option;
        std::string_view resourceType;
    } resourceOptions[] = {
        { "script"sv, "script"sv },
        { "image"sv, "image"sv },
        { "stylesheet"sv, "style-sheet"sv },
        { "font"sv, "font"sv },
        { "media"sv, "media"sv },
        { "xmlhttprequest"sv, "raw"sv },
        { "xhr"sv, "raw"sv },
        { "websocket"sv, "raw"sv },
        { "other"sv, "raw"sv },
        { "object"sv, "raw"sv },
        { "ping"sv, "ping"sv },
        { "subdocument"sv, "document"sv },
        { "popup"sv, "popup"sv },
    };
    for (const auto& entry : resourceOptions) {
        if (option == entry.option) {
            options.resourceTypes.emplace_back(entry.resourceType);
            return true;
        }
    }
    if (option == "third-party" || option == "3p") {
        options.loadType = ContentRule::LoadType::thirdParty;
        return true;
    }
    if (option == "~third-party" || option == "1p" || option == "first-party") {
        options.loadType = ContentRule::LoadType::firstParty;
        return true;
    }
    if (option == "document") {
        // Blocking whole pages is not ours to do; only an exception may
        // name documents.
        if (!isException)
            return false;
        options.resourceTypes.emplace_back("document");
        return true;
    }
    if (option == "match-case") {
        options.matchCase = true;
        return true;
    }
    if (option == "important" || option == "all")
        return true;
    if (option.starts_with("domain="))
        return addDomains(option.substr(7), options);
    return false;
}

} // namespace

std::optional<std::string> FilterListUpdater::normalizedDomain(std::string_view domain)
{
    if (domain.empty())
        return std::nullopt;
    std::string lowered(domain);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        bool allowed = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
        if (!allowed)
            return std::nullopt;
    }
    return lowered;
}

std::optional<std::string> FilterListUpdater::urlFilterPattern(std::string_view pattern)
{
    std::string result;
    result.reserve(pattern.size() * 2 + domainAnchor.size());
    if (pattern.starts_with("||")) {
        pattern.remove_prefix(2);
        result += domainAnchor;
    } else if (pattern.starts_with('|')) {
        pattern.remove_prefix(1);
        result += '^';
    }
    bool anchoredAtEnd = false;
    if (pattern.ends_with('|')) {
        pattern.remove_suffix(1);
        anchoredAtEnd = true;
    }
    for (char c : pattern) {
        if (c == '*') {
            result += ".*";
        } else if (c == '^') {
            result += separatorClass;
        } else {
            if (isEscapedInPattern(c))
                result += '\\';
            result += c;
        }
    }
    if (anchoredAtEnd)
        result += '$';
    if (result.size() < 4)
        return std::nullopt;
    return result;
}

bool FilterListUpdater::namesNoAddress(std::string_view pattern)
{
    if (pattern.starts_with("||")) {
        pattern.remove_prefix(2);
    } else {
        bool isStartAnchored = pattern.starts_with('|');
        if (isStartAnchored)
            pattern.remove_prefix(1);
        // A scheme names no address: "|https://" is every secure page. At
        // the start of the address a scheme may end in a wildcard or a
        // separator too ("|http*"); elsewhere only a ":" tells a scheme
        // ("http://") from a name (".js^").
        size_t end = std::min(pattern.find_first_not_of(schemeCharacters), pattern.size());
        char after = end < pattern.size() ? pattern[end] : 0;
        bool endsScheme = after == ':' || (isStartAnchored && (after == 0 || after == '*' || after == '^'));
        if (!pattern.empty() && g_ascii_isalpha(pattern.front()) && endsScheme)
            pattern.remove_prefix(end);
    }
    if (pattern.ends_with('|'))
        pattern.remove_suffix(1);
    // Every address has a ":", and a "/" after its scheme.
    return pattern.find_first_not_of("*^:/") == std::string_view::npos;
}

std::string FilterListUpdater::patternHost(std::string_view pattern)
{
    if (pattern.starts_with("||")) {
        pattern.remove_prefix(2);
    } else {
        // "|https://host/…" and plain "host^": a scheme is not part of the
        // host, and neither is a port.
        if (pattern.starts_with('|'))
            pattern.remove_prefix(1);
        if (auto scheme = pattern.find("://"); scheme != std::string_view::npos)
            pattern.remove_prefix(scheme + 3);
    }
    size_t end = pattern.find_first_of("^/:?");
    return std::string(pattern.substr(0, end));
}

std::optional<ContentRule> FilterListUpdater::convertNetworkRule(std::string_view line, bool isException)
{
    // Every line is split at its last "$", also one that begins with "/": a
    // path filter with options then keeps them, and a regular-expression
    // filter is still refused below, with or without options.
    std::string_view pattern = line;
    std::string_view optionText;
    if (size_t dollar = line.rfind('$'); dollar != std::string_view::npos) {
        pattern = line.substr(0, dollar);
        optionText = line.substr(dollar + 1);
    }
    if (pattern.empty() || pattern == "*")
        return std::nullopt;
    if (pattern.size() >= 2 && pattern.front() == '/' && pattern.back() == '/')
        return std::nullopt;
    auto urlFilter = urlFilterPattern(pattern);
    if (!urlFilter)
        return std::nullopt;

    Options options;
    size_t start = 0;
    while (start < optionText.size()) {
        size_t end = optionText.find(',', start);
        if (end == std::string_view::npos)
            end = optionText.size();
        std::string_view option = optionText.substr(start, end - start);
        start = end + 1;
        if (!option.empty() && !applyOption(option, isException, options))
            return std::nullopt;
    }
    if (!options.included.empty() && !options.excluded.empty())
        return std::nullopt;
    // Excluding a few sites still leaves such a rule on every other page.
    if (options.included.empty() && namesNoAddress(pattern))
        return std::nullopt;

    ContentRule rule;
    if (isException && options.resourceTypes.size() == 1 && options.resourceTypes.front() == "document") {
        // The whole site is taken off blocking: every load on its pages.
        auto host = normalizedDomain(patternHost(pattern));
        if (!host)
            return std::nullopt;
        rule.urlFilter = ".*";
        rule.ifDomain.push_back("*" + *host);
        rule.action = ContentRule::Action::ignorePreviousRules;
        return rule;
    }
    rule.urlFilter = std::move(*urlFilter);
    rule.urlFilterIsCaseSensitive = options.matchCase;
    rule.loadType = options.loadType;
    rule.ifDomain = std::move(options.included);
    rule.unlessDomain = std::move(options.excluded);
    rule.resourceType = std::move(options.resourceTypes);
    rule.action = isException ? ContentRule::Action::ignorePreviousRules : ContentRule::Action::block;
    return rule;
}

} // namespace tavro
