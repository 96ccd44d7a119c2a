/*
 * Turns a content rule into JSON by two separate paths: a JSON tree for one rule, and text
 * appended straight to a string, which the list writer uses to avoid building a tree per rule.
 * Both take the load-type and action words from the same helpers, but their member names and
 * conditions are written twice, so a change to one path must be made in the other.
 */
#include "site/ContentRule.h"

#include <nlohmann/json.hpp>

namespace tavro {

namespace {

const char* loadTypeText(ContentRule::LoadType type)
{
    return type == ContentRule::LoadType::thirdParty ? "third-party" : "first-party";
}

const char* actionText(ContentRule::Action action)
{
    switch (action) {
    case ContentRule::Action::block:
        return "block";
    case ContentRule::Action::ignorePreviousRules:
        return "ignore-previous-rules";
    case ContentRule::Action::cssDisplayNone:
        return "css-display-none";
    }
    // Reached only by a value outside the enumerators.
    return "block";
}

// Filter text is ASCII (the converter drops every other line), but a tab or
// another control character may sit inside a selector: JSON wants those
// escaped, and quotes and backslashes are common in both members.
void appendString(std::string& out, const std::string& text)
{
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    for (char c : text) {
        // Where char is signed, a byte of 0x80 or above would be negative and pass for a control
        // character without this cast.
        auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            out += "\\u00";
            out += hex[byte >> 4];
            out += hex[byte & 0xF];
        } else {
            out += c;
        }
    }
    out += '"';
}

// The name goes out unescaped, so it must hold no quote, backslash or control character.
void appendMember(std::string& out, const char* name)
{
    out += '"';
    out += name;
    out += "\":";
}

void appendArray(std::string& out, const char* name, const std::vector<std::string>& values)
{
    // The comma comes first unconditionally, so another member must already stand in the object;
    // appendJSON ensures that by writing url-filter before the optional ones.
    out += ',';
    appendMember(out, name);
    out += '[';
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            out += ',';
        appendString(out, values[i]);
    }
    out += ']';
}

} // namespace

nlohmann::json ContentRule::toJSON() const
{
    auto trigger = nlohmann::json::object();
    trigger["url-filter"] = urlFilter;
    if (urlFilterIsCaseSensitive)
        trigger["url-filter-is-case-sensitive"] = true;
    // The braces make a one-element array, ["third-party"], not a bare string.
    if (loadType)
        trigger["load-type"] = { loadTypeText(*loadType) };
    if (!ifDomain.empty())
        trigger["if-domain"] = ifDomain;
    if (!unlessDomain.empty())
        trigger["unless-domain"] = unlessDomain;
    if (!resourceType.empty())
        trigger["resource-type"] = resourceType;
    auto actionObject = nlohmann::json::object();
    actionObject["type"] = actionText(action);
    if (action == Action::cssDisplayNone)
        actionObject["selector"] = selector;
    return { { "trigger", std::move(trigger) }, { "action", std::move(actionObject) } };
}

void ContentRule::appendJSON(std::string& out) const
{
    out += "{\"trigger\":{";
    appendMember(out, "url-filter");
    appendString(out, urlFilter);
    if (urlFilterIsCaseSensitive)
        out += ",\"url-filter-is-case-sensitive\":true";
    if (loadType) {
        out += ",\"load-type\":[\"";
        out += loadTypeText(*loadType);
        out += "\"]";
    }
    if (!ifDomain.empty())
        appendArray(out, "if-domain", ifDomain);
    if (!unlessDomain.empty())
        appendArray(out, "unless-domain", unlessDomain);
    if (!resourceType.empty())
        appendArray(out, "resource-type", resourceType);
    out += "},\"action\":{\"type\":\"";
    out += actionText(action);
    out += '"';
    // A selector left set on a rule with another action is not written.
    if (action == Action::cssDisplayNone) {
        out += ',';
        appendMember(out, "selector");
        appendString(out, selector);
    }
    out += "}}";
}

std::string contentRulesJSON(const std::vector<ContentRule>& rules)
{
    std::string out;
    // Most rules write well under this; one reservation saves the regrowth
    // of a many-megabyte text.
    out.reserve(rules.size() * 128 + 2);
    // An empty list still gives valid JSON, "[]".
    out += '[';
    for (size_t i = 0; i < rules.size(); ++i) {
        if (i > 0)
            out += ',';
        rules[i].appendJSON(out);
    }
    out += ']';
    return out;
}

} // namespace tavro
