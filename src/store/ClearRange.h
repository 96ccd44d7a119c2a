// How far back clearing history and website data reaches: the last hour,
// today, the last two days (today and yesterday), or all time.
#pragma once

#include "platform/Scheduler.h"

#include <array>
#include <optional>
#include <string_view>

namespace tavro {

class Calendar;

enum class ClearRange { lastHour, today, lastTwoDays, allTime };

inline constexpr std::array<ClearRange, 4> allClearRanges { ClearRange::lastHour, ClearRange::today,
    ClearRange::lastTwoDays, ClearRange::allTime };

// "lastHour", "today", "lastTwoDays", "allTime".
std::string_view rawValue(ClearRange);
std::optional<ClearRange> clearRangeFromRawValue(std::string_view);

// The first moment the range covers at `now`; none for all time (no lower
// bound). The last two days start at the start of yesterday, or of today
// when the calendar cannot go one day back.
std::optional<Date> startDate(ClearRange, Date now, const Calendar&);

} // namespace tavro
