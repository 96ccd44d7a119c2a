/*
 * Works out day boundaries and day steps by loading a date into an ICU Gregorian calendar,
 * changing its fields and reading the time back. Each calculation builds its own calendar, because
 * ICU calendars change as they are used, while copies of the value share only the constant zone. A
 * failure in ICU comes back as an empty optional.
 */
#include "store/Calendar.h"

#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include <cmath>

namespace tavro {

namespace {

// ICU counts milliseconds; dates keep their finer part across a calculation
// so that "exactly n days earlier" stays exact.
std::chrono::milliseconds millisecondsOf(Date date)
{
    // Floor rounds towards the past on both sides of 1970: half a millisecond before it becomes
    // -1, not 0, and so stays in the earlier day.
    return std::chrono::floor<std::chrono::milliseconds>(date.time_since_epoch());
}

Date dateOf(std::chrono::milliseconds milliseconds)
{
    return Date(std::chrono::duration_cast<Date::duration>(milliseconds));
}

std::chrono::milliseconds millisecondsOf(UDate date)
{
    return std::chrono::milliseconds(std::llround(date));
}

std::unique_ptr<icu::Calendar> makeCalendar(const icu::TimeZone& zone)
{
    UErrorCode status = U_ZERO_ERROR;
    auto calendar = std::make_unique<icu::GregorianCalendar>(zone, icu::Locale::getRoot(), status);
    if (U_FAILURE(status))
        return nullptr;
    // Adding a day to reach 02:30 where the clock jumps from 02:00 to 03:00 gives 03:00, not
    // 03:30.
    calendar->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    return calendar;
}

} // namespace

struct Calendar::Zone {
    std::unique_ptr<icu::TimeZone> zone;
};

Calendar::Calendar(std::shared_ptr<const Zone> zone)
    : zone_(std::move(zone))
{
}

Calendar Calendar::current()
{
    return Calendar(std::make_shared<const Zone>(Zone { std::unique_ptr<icu::TimeZone>(icu::TimeZone::createDefault()) }));
}

std::optional<Calendar> Calendar::inTimeZone(std::string_view zoneID)
{
    auto id = icu::UnicodeString::fromUTF8(icu::StringPiece(zoneID.data(), int32_t(zoneID.size())));
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(id));
    // ICU answers an unknown name with a placeholder zone rather than an error, so the result has
    // to be compared with it.
    if (!zone || *zone == icu::TimeZone::getUnknown())
        return std::nullopt;
    return Calendar(std::make_shared<const Zone>(Zone { std::move(zone) }));
}

std::optional<Date> Calendar::startOfDay(Date date) const
{
    auto calendar = makeCalendar(*zone_->zone);
    if (!calendar)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(UDate(millisecondsOf(date).count()), status);
    calendar->set(UCAL_HOUR_OF_DAY, 0);
    calendar->set(UCAL_MINUTE, 0);
    calendar->set(UCAL_SECOND, 0);
    calendar->set(UCAL_MILLISECOND, 0);
    // The field changes are resolved here. A failed setTime leaves its error in status, so one
    // check covers both calls.
    UDate start = calendar->getTime(status);
    if (U_FAILURE(status))
        return std::nullopt;
    return dateOf(millisecondsOf(start));
}

std::optional<Date> Calendar::addingDays(int days, Date date) const
{
    auto calendar = makeCalendar(*zone_->zone);
    if (!calendar)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    auto milliseconds = millisecondsOf(date);
    calendar->setTime(UDate(milliseconds.count()), status);
    calendar->add(UCAL_DATE, days, status);
    UDate moved = calendar->getTime(status);
    if (U_FAILURE(status))
        return std::nullopt;
    // Adds the real distance moved, 23 hours across a spring change, to the untouched date.
    return date + (millisecondsOf(moved) - milliseconds);
}

} // namespace tavro
