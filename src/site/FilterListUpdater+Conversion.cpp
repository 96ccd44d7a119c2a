// A whole filter list turned into one content-rule list: lines classified,
// network filters converted one by one, hiding filters grouped (generic
// selectors fifty to a rule, one rule per domain) so that the list stays
// small, and exceptions put last, where they cancel the rules before them.
#include "site/FilterListUpdater.h"

#include <algorithm>
#include <iterator>
#include <map>

namespace tavro {

namespace {

using namespace std::string_view_literals;

// The length of the line break at `text[i]`, 0 when there is none there:
// LF, CR, CR LF, VT, FF, and NEL, LS and PS in UTF-8.
size_t lineBreakLength(std::string_view text, size_t i)
{
    switch (text[i]) {
    case '\n':
    case '\v':
    case '\f':
        return 1;
    case '\r':
        return i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
    case '\xC2':
        return i + 1 < text.size() && text[i + 1] == '\x85' ? 2 : 0;
    case '\xE2':
        return i + 2 < text.size() && text[i + 1] == '\x80' && (text[i + 2] == '\xA8' || text[i + 2] == '\xA9') ? 3 : 0;
    default:
        return 0;
    }
}

// The UTF-8 characters of the Unicode space separators, tab included.
constexpr std::string_view blanks[] = {
    "\t"sv, " "sv, "\u00A0"sv, "\u1680"sv, "\u2000"sv, "\u2001"sv, "\u2002"sv, "\u2003"sv, "\u2004"sv,
    "\u2005"sv, "\u2006"sv, "\u2007"sv, "\u2008"sv, "\u2009"sv, "\u200A"sv, "\u202F"sv, "\u205F"sv, "\u3000"sv,
};

std::string_view trimmed(std::string_view line)
{
    for (bool trimmedOne = true; trimmedOne && !line.empty();) {
        trimmedOne = false;
        for (auto blank : blanks) {
            if (line.starts_with(blank)) {
                line.remove_prefix(blank.size());
                trimmedOne = true;
            }
            if (line.ends_with(blank)) {
                line.remove_suffix(blank.size());
                trimmedOne = true;
            }
        }
    }
    return line;
}

bool isASCII(std::string_view line)
{
    return std::all_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

template <typename Visit>
void forEachLine(std::string_view text, Visit&& visit)
{
    size_t start = 0;
    for (size_t i = 0; i < text.size();) {
        size_t length = lineBreakLength(text, i);
        if (length == 0) {
            ++i;
            continue;
        }
        if (i > start)
            visit(text.substr(start, i - start));
        i += length;
        start = i;
    }
    if (start < text.size())
        visit(text.substr(start));
}

// Splits at every ",", empty pieces left out; none when a piece is not a
// domain the engine accepts.
std::optional<std::vector<std::string>> hidingDomains(std::string_view part)
{
    std::vector<std::string> domains;
    size_t start = 0;
    while (start < part.size()) {
        size_t end = part.find(',', start);
        if (end == std::string_view::npos)
            end = part.size();
        std::string_view piece = part.substr(start, end - start);
        start = end + 1;
        if (piece.empty())
            continue;
        auto domain = FilterListUpdater::normalizedDomain(piece);
        if (!domain)
            return std::nullopt;
        domains.push_back(std::move(*domain));
    }
    return domains;
}

ContentRule hidingRule(std::string selector, std::vector<std::string> ifDomain = {})
{
    ContentRule rule;
    rule.urlFilter = ".*";
    rule.ifDomain = std::move(ifDomain);
    rule.action = ContentRule::Action::cssDisplayNone;
    rule.selector = std::move(selector);
    return rule;
}

std::string joinedSelectors(std::vector<std::string_view>::const_iterator begin, std::vector<std::string_view>::const_iterator end)
{
    std::string joined;
    for (auto it = begin; it != end; ++it) {
        if (it != begin)
            joined += ", ";
        joined += *it;
    }
    return joined;
}

// The pseudo-classes and pseudo-elements of standard CSS that the engine
// parses. Anything else after a ":" is an extension of some blocker
// (":has-text(", ":-abp-contains(", ":upward(" …) that the engine refuses. A
// standard one missing here costs one line; an unknown one let through would
// cost the fifty selectors grouped with it.
constexpr std::string_view standardPseudos[] = {
    "active"sv, "after"sv, "any-link"sv, "backdrop"sv, "before"sv, "checked"sv, "default"sv, "defined"sv,
    "dir"sv, "disabled"sv, "empty"sv, "enabled"sv, "first-child"sv, "first-letter"sv, "first-line"sv,
    "first-of-type"sv, "focus"sv, "focus-visible"sv, "focus-within"sv, "has"sv, "hover"sv, "in-range"sv,
    "indeterminate"sv, "invalid"sv, "is"sv, "lang"sv, "last-child"sv, "last-of-type"sv, "link"sv, "marker"sv,
    "not"sv, "nth-child"sv, "nth-last-child"sv, "nth-last-of-type"sv, "nth-of-type"sv, "only-child"sv,
    "only-of-type"sv, "optional"sv, "out-of-range"sv, "placeholder"sv, "placeholder-shown"sv, "read-only"sv,
    "read-write"sv, "required"sv, "root"sv, "scope"sv, "selection"sv, "target"sv, "valid"sv, "visited"sv,
    "where"sv, "-webkit-any"sv,
};

bool isNameCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Walks the selector outside quoted text and attribute brackets: every
// pseudo-class must be a standard one, a class or id name must not begin
// with a digit (".300x250" is no selector), ":has(" must not hold another
// ":has(" (the engine refuses the nesting, and with it the whole rule),
// brackets and parentheses must close, and no text may be left inside an
// open quote.
bool isPlainSelector(std::string_view selector)
{
    int brackets = 0;
    int parentheses = 0;
    char quote = 0;
    // The parenthesis level that the outermost ":has(" opened; -1 outside.
    int hasLevel = -1;
    bool opensHas = false;
    for (size_t i = 0; i < selector.size(); ++i) {
        char c = selector[i];
        if (c == '\\') {
            ++i; // an escaped character is part of a name, even a ":"
            continue;
        }
        if (quote) {
            if (c == quote)
                quote = 0;
            continue;
        }
        switch (c) {
        case '"':
        case '\'':
            quote = c;
            break;
        case '[':
            ++brackets;
            break;
        case ']':
            if (--brackets < 0)
                return false;
            break;
        case '(':
            ++parentheses;
            if (opensHas)
                hasLevel = parentheses;
            opensHas = false;
            break;
        case ')':
            if (parentheses == hasLevel)
                hasLevel = -1;
            if (--parentheses < 0)
                return false;
            break;
        case '.':
        case '#': {
            if (brackets > 0)
                break;
            std::string_view name = selector.substr(i + 1);
            if (name.empty() || isDigit(name[0]) || (name[0] == '-' && name.size() > 1 && isDigit(name[1])))
                return false;
            break;
        }
        case ':': {
            if (brackets > 0)
                break;
            size_t nameStart = i + 1;
            if (nameStart < selector.size() && selector[nameStart] == ':')
                ++nameStart;
            size_t nameEnd = nameStart;
            while (nameEnd < selector.size() && isNameCharacter(selector[nameEnd]))
                ++nameEnd;
            std::string name(selector.substr(nameStart, nameEnd - nameStart));
            for (char& letter : name)
                letter = char(letter >= 'A' && letter <= 'Z' ? letter - 'A' + 'a' : letter);
            if (std::find(std::begin(standardPseudos), std::end(standardPseudos), name) == std::end(standardPseudos))
                return false;
            if (name == "has") {
                if (hasLevel >= 0)
                    return false;
                opensHas = nameEnd < selector.size() && selector[nameEnd] == '(';
            }
            i = nameEnd - 1;
            break;
        }
        default:
            break;
        }
    }
    return brackets == 0 && parentheses == 0 && quote == 0;
}

} // namespace

bool FilterListUpdater::isSupportedSelector(std::string_view selector)
{
    if (selector.empty())
        return false;
    static constexpr std::string_view refused[] = {
        ":-abp-"sv, ":style("sv, ":xpath("sv, ":matches-"sv, ":upward("sv, ":remove("sv, "{"sv,
        // Extensions of other blockers, each enough to void a whole rule.
        ":has-text("sv, ":contains("sv, ":min-text-length("sv, ":watch-attr("sv, ":others("sv, "+js("sv,
        ":nth-ancestor("sv, ":if("sv, ":if-not("sv, ":remove-attr("sv, ":remove-class("sv, ":spath("sv,
    };
    for (auto text : refused) {
        if (selector.find(text) != std::string_view::npos)
            return false;
    }
    // "^" begins an HTML filter, not a selector; a selector cannot begin or
    // end with a combinator or a comma.
    if (std::string_view("^>+~,").find(selector.front()) != std::string_view::npos
        || std::string_view(">+~,").find(selector.back()) != std::string_view::npos)
        return false;
    return isPlainSelector(selector);
}

std::vector<ContentRule> FilterListUpdater::convert(std::string_view text)
{
    std::vector<ContentRule> blocking;
    std::vector<ContentRule> exceptions;
    std::vector<std::string_view> genericSelectors;
    // Selectors point into `text`, which outlives this call.
    std::map<std::string, std::vector<std::string_view>> selectorsByDomain;

    forEachLine(text, [&](std::string_view raw) {
        std::string_view line = trimmed(raw);
        if (line.empty() || line.front() == '!' || line.front() == '[')
            return;
        if (!isASCII(line))
            return;
        for (auto extended : { "#@#"sv, "#?#"sv, "#$#"sv, "#%#"sv }) {
            if (line.find(extended) != std::string_view::npos)
                return;
        }
        if (size_t hiding = line.find("##"); hiding != std::string_view::npos) {
            std::string_view domainPart = line.substr(0, hiding);
            std::string_view selector = line.substr(hiding + 2);
            if (!isSupportedSelector(selector))
                return;
            if (domainPart.empty()) {
                genericSelectors.push_back(selector);
                return;
            }
            // Hiding filters that exclude domains are not converted at all,
            // not even for their other domains.
            if (domainPart.find('~') != std::string_view::npos)
                return;
            auto domains = hidingDomains(domainPart);
            if (!domains || domains->empty())
                return;
            for (auto& domain : *domains)
                selectorsByDomain[std::move(domain)].push_back(selector);
            return;
        }
        bool isException = line.starts_with("@@");
        auto rule = convertNetworkRule(isException ? line.substr(2) : line, isException);
        if (rule)
            (isException ? exceptions : blocking).push_back(std::move(*rule));
    });

    std::vector<ContentRule> rules = std::move(blocking);
    rules.reserve(rules.size() + genericSelectors.size() / selectorsPerGenericRule + 1 + selectorsByDomain.size()
        + exceptions.size());
    for (size_t first = 0; first < genericSelectors.size(); first += selectorsPerGenericRule) {
        size_t last = std::min(first + selectorsPerGenericRule, genericSelectors.size());
        rules.push_back(hidingRule(joinedSelectors(genericSelectors.begin() + first, genericSelectors.begin() + last)));
    }
    for (const auto& [domain, selectors] : selectorsByDomain)
        rules.push_back(hidingRule(joinedSelectors(selectors.begin(), selectors.end()), { "*" + domain }));
    std::move(exceptions.begin(), exceptions.end(), std::back_inserter(rules));
    return rules;
}

std::optional<std::string> FilterListUpdater::convertToJSON(std::string_view text)
{
    auto rules = convert(text);
    if (rules.empty())
        return std::nullopt;
    // Exceptions come last, so they are the first to go.
    if (rules.size() > maximumRuleCount)
        rules.resize(maximumRuleCount);
    return contentRulesJSON(rules);
}

} // namespace tavro
