// Calendar days in a time zone: where a day starts and what "n days ago"
// means on the wall clock, so that the history groups and prunes by the
// person's days rather than by multiples of 24 hours. A value; copies share
// nothing mutable.
#pragma once

#include "platform/Scheduler.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tavro {

class Calendar {
public:
    // The Gregorian calendar in the computer's time zone.
    static Calendar current();
    // The Gregorian calendar in a named zone ("UTC", "Europe/Berlin"); none
    // for a name ICU does not know.
    static std::optional<Calendar> inTimeZone(std::string_view zoneID);

    // The first moment of the day that holds `date` (the next valid moment
    // where a time change skips midnight).
    std::optional<Date> startOfDay(Date date) const;
    // The same wall-clock time `days` calendar days later (negative: earlier).
    std::optional<Date> addingDays(int days, Date date) const;

private:
    struct Zone; // ICU's time zone, kept out of this header
    explicit Calendar(std::shared_ptr<const Zone>);
    std::shared_ptr<const Zone> zone_;
};

} // namespace tavro
