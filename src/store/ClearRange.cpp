/*
 * Converts clearing ranges to text and back, and works out the moment each one starts from.
 * Parsing compares against rawValue, so both directions share one spelling.
 */
#include "store/ClearRange.h"

#include "store/Calendar.h"

namespace tavro {

std::string_view rawValue(ClearRange range)
{
    switch (range) {
    case ClearRange::lastHour:
        return "lastHour";
    case ClearRange::today:
        return "today";
    case ClearRange::lastTwoDays:
        return "lastTwoDays";
    case ClearRange::allTime:
        return "allTime";
    }
    return "allTime";
}

std::optional<ClearRange> clearRangeFromRawValue(std::string_view text)
{
    for (auto range : allClearRanges) {
        if (rawValue(range) == text)
            return range;
    }
    return std::nullopt;
}

std::optional<Date> startDate(ClearRange range, Date now, const Calendar& calendar)
{
    switch (range) {
    case ClearRange::lastHour:
        return now - std::chrono::hours(1);
    case ClearRange::today:
        // Without an answer from the calendar the range starts at now and covers nothing earlier.
        return calendar.startOfDay(now).value_or(now);
    case ClearRange::lastTwoDays: {
        Date today = calendar.startOfDay(now).value_or(now);
        auto yesterday = calendar.addingDays(-1, today);
        // Takes the start of the day again: where a skipped midnight makes today start at 01:00,
        // one day back is 01:00 yesterday, an hour late.
        return yesterday ? calendar.startOfDay(*yesterday).value_or(*yesterday) : today;
    }
    case ClearRange::allTime:
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace tavro
