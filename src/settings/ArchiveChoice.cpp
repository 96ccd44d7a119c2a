/*
 * Maps a stored number of hours to one of the four archive choices and gives the choices their
 * names. The exact lookup refuses other numbers; the stored reading settles on the nearest.
 */
#include "settings/ArchiveChoice.h"

#include "platform/UserDefaults.h"

#include <cmath>

namespace tavro {

std::string_view title(ArchiveChoice choice)
{
    switch (choice) {
    case ArchiveChoice::never:
        return "Never";
    case ArchiveChoice::twelveHours:
        return "12 Hours";
    case ArchiveChoice::oneDay:
        return "24 Hours";
    case ArchiveChoice::sevenDays:
        return "7 Days";
    }
    return "";
}

std::optional<ArchiveChoice> archiveChoiceFromRawValue(long long hours)
{
    for (auto choice : allArchiveChoices) {
        if (static_cast<long long>(choice) == hours)
            return choice;
    }
    return std::nullopt;
}

ArchiveChoice storedArchiveChoice(const UserDefaults& defaults)
{
    if (!defaults.find(archiveAfterHoursKey))
        return ArchiveChoice::twelveHours;
    double hours = defaults.doubleForKey(archiveAfterHoursKey);
    // Written as a negation so that NaN, which fails the comparison, also ends here.
    if (!(hours > 0))
        return ArchiveChoice::never;
    ArchiveChoice nearest = ArchiveChoice::twelveHours;
    // A stored 18 is 6 from both 12 and 24, and the strict comparison keeps 12.
    for (auto choice : { ArchiveChoice::oneDay, ArchiveChoice::sevenDays }) {
        if (std::abs(hours - double(choice)) < std::abs(hours - double(nearest)))
            nearest = choice;
    }
    return nearest;
}

} // namespace tavro
