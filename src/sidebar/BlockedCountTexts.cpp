/*
 * Words a blocked count for labels, tooltips and accessibility. The compact and help texts decide
 * that a count below 1 gives none, and the other functions build on them and pass that on.
 */
#include "sidebar/BlockedCountTexts.h"

namespace tavro {

std::optional<std::string> blockedCountCompact(int count)
{
    if (count < 1)
        return std::nullopt;
    // 99 stays "99" and 100 becomes "99+".
    return count > 99 ? std::string("99+") : std::to_string(count);
}

std::optional<std::string> blockedCountWords(int count)
{
    auto compact = blockedCountCompact(count);
    return compact ? std::optional(*compact + " blocked") : std::nullopt;
}

std::optional<std::string> blockedCountHelp(int count)
{
    if (count < 1)
        return std::nullopt;
    if (count == 1)
        return std::string("1 pop-up or redirect blocked");
    // Not capped, so 150 is written out here while the compact form says "99+".
    return std::to_string(count) + " pop-ups or redirects blocked";
}

std::optional<std::string> blockedCountPhrase(int count)
{
    return blockedCountHelp(count);
}

std::string titleWithBlockedCount(const std::string& title, int count)
{
    auto help = blockedCountHelp(count);
    return help ? title + ", " + *help : title;
}

// "Muted" with a count of 2 gives "Muted, 2 pop-ups or redirects blocked".
std::string accessibilityValueWithBlockedCount(const std::optional<std::string>& phrase, int count)
{
    auto blocked = blockedCountPhrase(count);
    if (phrase && blocked)
        return *phrase + ", " + *blocked;
    if (phrase)
        return *phrase;
    return blocked.value_or(std::string());
}

} // namespace tavro
