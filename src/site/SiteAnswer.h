// The person's answer for one kind of permission on one site. Stored as a
// Boolean: allow is true, deny false, and ask is the absence of a value.
#pragma once

#include <optional>
#include <string_view>

namespace tavro {

enum class SiteAnswer {
    ask,
    allow,
    deny,
};

constexpr std::string_view rawValue(SiteAnswer answer)
{
    switch (answer) {
    case SiteAnswer::ask:
        return "ask";
    case SiteAnswer::allow:
        return "allow";
    case SiteAnswer::deny:
        return "deny";
    }
    return "ask";
}

constexpr std::optional<SiteAnswer> siteAnswerFromRawValue(std::string_view text)
{
    for (SiteAnswer answer : { SiteAnswer::ask, SiteAnswer::allow, SiteAnswer::deny }) {
        if (rawValue(answer) == text)
            return answer;
    }
    return std::nullopt;
}

} // namespace tavro
