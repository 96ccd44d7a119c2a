/*
 * Turns the text of the update feed into an UpdateItem, compares build numbers and trims release
 * notes. Parsing is all or nothing for the fields an update needs: one missing or misshapen value
 * gives no item, while unusable notes fields count as absent. The digest leaves here in lower
 * case, which the archive check relies on when it compares strings.
 */
#include "updates/UpdateItem.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>

namespace tavro {

namespace {

std::optional<std::uint64_t> decimal(const std::string& text)
{
    std::uint64_t value = 0;
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); }))
        return std::nullopt;
    // The digit test above rules out signs and spaces, so what can still fail here is size:
    // 18446744073709551616 is one past the 64-bit range and gives no value.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

bool isHex(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) || (c >= 'a' && c <= 'f'); });
}

} // namespace

std::optional<UpdateItem> parseUpdateFeed(const std::string& text)
{
    // With exceptions switched off, malformed text yields a discarded value, which is not an
    // object and so fails the next test.
    auto json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object())
        return std::nullopt;
    auto string = [&](const char* key) -> std::optional<std::string> {
        auto it = json.find(key);
        if (it == json.end() || !it->is_string())
            return std::nullopt;
        return it->get<std::string>();
    };
    UpdateItem item;
    auto version = string("version");
    auto build = string("build");
    if (!version || version->empty() || !build || !decimal(*build))
        return std::nullopt;
    item.displayVersion = *version;
    item.build = *build;
    item.description = string("description");
    item.descriptionFormat = string("descriptionFormat");
    if (auto it = json.find("informationOnly"); it != json.end()) {
        if (!it->is_boolean())
            return std::nullopt;
        item.informationOnly = it->get<bool>();
    }
    // An information-only item has nothing to download, so it returns before the archive fields
    // are required and keeps length 0 and empty digest and signature.
    if (item.informationOnly)
        return item;

    auto archive = string("archive");
    auto sha256 = string("sha256");
    auto signature = string("signature");
    auto length = json.find("length");
    // A negative, fractional or quoted length is refused here, so the later conversion to 64 bits
    // cannot change the number.
    if (!archive || !sha256 || !signature || length == json.end() || !length->is_number_unsigned())
        return std::nullopt;
    std::string lowered = *sha256;
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lowered.size() != 64 || !isHex(lowered) || signature->empty())
        return std::nullopt;
    item.archiveAddress = *archive;
    item.length = length->get<std::uint64_t>();
    item.sha256 = lowered;
    item.signature = *signature;
    return item;
}

bool isNewerBuild(const std::string& build, const std::string& installedBuild)
{
    // Compared as numbers because text order would put "10" before "9".
    auto candidate = decimal(build);
    auto installed = decimal(installedBuild);
    return candidate && installed && *candidate > *installed;
}

std::optional<std::string> plainTextNotes(const std::optional<std::string>& description,
                                          const std::optional<std::string>& format)
{
    if (!description || !format)
        return std::nullopt;
    std::string lowered = *format;
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lowered != "plain-text")
        return std::nullopt;
    auto isSpace = [](unsigned char c) { return std::isspace(c) != 0; };
    auto begin = std::find_if_not(description->begin(), description->end(), isSpace);
    // For "  Hi \n" begin is 2 and end is 4, leaving "Hi". For all-blank text begin stops at the
    // end and end at the start, hence the >= below.
    auto end = std::find_if_not(description->rbegin(), description->rend(), isSpace).base();
    if (begin >= end)
        return std::nullopt;
    return std::string(begin, end);
}

} // namespace tavro
