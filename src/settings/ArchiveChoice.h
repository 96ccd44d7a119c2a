// How soon unused tabs are archived, as the General pane offers it: never,
// or after 12 hours, 24 hours or 7 days. Stored in hours under
// "archiveAfterHours"; a stored number that is none of these shows as the
// nearest choice without being rewritten.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace tavro {

class UserDefaults;

enum class ArchiveChoice { never = 0, twelveHours = 12, oneDay = 24, sevenDays = 168 };

inline constexpr const char* archiveAfterHoursKey = "archiveAfterHours";
inline constexpr std::array<ArchiveChoice, 4> allArchiveChoices { ArchiveChoice::never, ArchiveChoice::twelveHours,
    ArchiveChoice::oneDay, ArchiveChoice::sevenDays };

std::string_view title(ArchiveChoice);
// Exactly 0, 12, 24 or 168.
std::optional<ArchiveChoice> archiveChoiceFromRawValue(long long hours);
// The choice the pane shows for what is stored: 12 hours when nothing is,
// never at 0 hours or less (or a value that reads as no number), otherwise
// the nearest choice, a tie going to the shorter interval.
ArchiveChoice storedArchiveChoice(const UserDefaults&);

} // namespace tavro
