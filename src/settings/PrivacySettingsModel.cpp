/*
 * Keeps copies of the blocking setting, the filter lists' last update and the last clearing's
 * outcome, and words them for display. The copies are read from the blocker and the updater at
 * construction and again in refresh(); the two tasks write through to those objects and bring the
 * copies along. After construction a changed field is announced through `changed` once it holds
 * its new value, so a handler can read the getters at once. Both tasks hold a shared pointer to
 * the model, which keeps it alive across their waits.
 */
#include "settings/PrivacySettingsModel.h"

#include "site/ContentBlocking.h"
#include "site/FilterListUpdating.h"

#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

#include <cmath>

namespace tavro {

namespace {

// The phrase for a moment `seconds` before now, in the largest unit that
// reaches one: "5 minutes ago", "yesterday", "last week", "3 months ago".
std::string relativePhrase(double seconds)
{
    struct Unit {
        double seconds;
        URelativeDateTimeUnit unit;
    };
    // Largest first, because the loop stops at the first unit that fits. A month counts 30 days
    // and a year 365, so 364 days reads as 12 months.
    static constexpr Unit units[] = {
        { 365 * 86400.0, UDAT_REL_UNIT_YEAR },
        { 30 * 86400.0, UDAT_REL_UNIT_MONTH },
        { 7 * 86400.0, UDAT_REL_UNIT_WEEK },
        { 86400.0, UDAT_REL_UNIT_DAY },
        { 3600.0, UDAT_REL_UNIT_HOUR },
        { 60.0, UDAT_REL_UNIT_MINUTE },
    };
    Unit chosen { 1.0, UDAT_REL_UNIT_SECOND };
    for (auto& unit : units) {
        if (seconds >= unit.seconds) {
            chosen = unit;
            break;
        }
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::RelativeDateTimeFormatter formatter(icu::Locale("en_US"), nullptr, UDAT_STYLE_LONG,
        UDISPCTX_CAPITALIZATION_NONE, status);
    icu::UnicodeString text;
    // Negative means the past, and the floor counts whole units: 7500 seconds pick the hour, 7500
    // / 3600 is 2.08, and -2 gives "2 hours ago". An ICU error leaves the phrase empty.
    formatter.format(-std::floor(seconds / chosen.seconds), chosen.unit, text, status);
    std::string phrase;
    if (U_SUCCESS(status))
        text.toUTF8String(phrase);
    return phrase;
}

} // namespace

// The constructor is private, so std::make_shared cannot reach it; shared ownership is required by
// shared_from_this() in the tasks.
std::shared_ptr<PrivacySettingsModel> PrivacySettingsModel::make(std::shared_ptr<ContentBlocking> blocker,
    FilterListUpdating* updater)
{
    return std::shared_ptr<PrivacySettingsModel>(new PrivacySettingsModel(std::move(blocker), updater));
}

PrivacySettingsModel::PrivacySettingsModel(std::shared_ptr<ContentBlocking> blocker, FilterListUpdating* updater)
    : blocker_(std::move(blocker))
    , updater_(updater)
{
    isBlocking_ = blocker_ && blocker_->isEnabled();
    lastUpdated_ = updater_ ? updater_->updatedAt() : std::nullopt;
}

template <typename T>
void PrivacySettingsModel::assign(T& field, T value)
{
    if (field == value)
        return;
    field = std::move(value);
    changed.emit();
}

void PrivacySettingsModel::setLastClear(std::optional<ClearOutcome> outcome)
{
    assign(lastClear_, std::move(outcome));
}

void PrivacySettingsModel::refresh()
{
    assign(isBlocking_, blocker_ && blocker_->isEnabled());
    // A running update reads the date itself when it ends.
    if (!isUpdating_ && updater_)
        assign(lastUpdated_, updater_->updatedAt());
}

Task<void> PrivacySettingsModel::setBlocking(bool value)
{
    auto self = shared_from_this();
    if (!blocker_) {
        assign(isBlocking_, false);
        co_return;
    }
    // The shown state may be stale when another window changed the setting:
    // it follows the person's choice even when nothing needs writing.
    bool stored = blocker_->isEnabled();
    assign(isBlocking_, value);
    if (stored == value)
        co_return;
    blocker_->setEnabled(value);
    co_await blocker_->reload();
}

Task<void> PrivacySettingsModel::updateFilterLists()
{
    auto self = shared_from_this();
    if (!isBlocking_ || isUpdating_ || !updater_)
        co_return;
    isUpdating_ = true;
    updateFailed_ = false;
    changed.emit();
    auto result = co_await updater_->update(true);
    // Read after a failure too. All three fields are set before the one emission, so observers see
    // the finished state whole.
    lastUpdated_ = updater_->updatedAt();
    updateFailed_ = result == FilterListUpdateResult::failed;
    isUpdating_ = false;
    changed.emit();
}

std::string PrivacySettingsModel::filterListStatus(Date now) const
{
    if (updateFailed_)
        return "Couldn’t update the filter lists.";
    return filterListStatusText(lastUpdated_, now);
}

std::string PrivacySettingsModel::filterListStatusText(std::optional<Date> lastUpdate, Date now)
{
    if (!lastUpdate)
        return "Filter lists not downloaded yet.";
    double seconds = std::chrono::duration<double>(now - *lastUpdate).count();
    // Also takes a date later than `now`, whose difference is negative. 59 seconds stops here; 60
    // gives "1 minute ago".
    if (seconds < 60)
        return "Filter lists last updated just now.";
    return "Filter lists last updated " + relativePhrase(seconds) + ".";
}

const std::string& PrivacySettingsModel::clearUnavailableText()
{
    static const std::string text = std::string("Tavro could not read your saved tabs.")
        + " Nothing can be cleared until you quit and open Tavro again.";
    return text;
}

// The first reason that applies wins: clearing unavailable, then no outcome yet (an empty note),
// then a failed or partial result, whose sentence leaves the range out. Only `cleared` goes on to
// the second switch, so `cleared` with `today` names today.
std::string PrivacySettingsModel::clearNote(bool canClear) const
{
    if (!canClear)
        return clearUnavailableText();
    if (!lastClear_)
        return "";
    switch (lastClear_->result) {
    case ClearResult::nothingRemoved:
        return "Couldn’t clear. Nothing was removed.";
    case ClearResult::websiteDataLeft:
        return "History cleared, but some website data couldn’t be removed.";
    case ClearResult::cleared:
        break;
    }
    switch (lastClear_->range) {
    case ClearRange::lastHour:
        return "History and website data from the last hour cleared.";
    case ClearRange::today:
        return "History and website data from today cleared.";
    case ClearRange::lastTwoDays:
        return "History and website data from today and yesterday cleared.";
    case ClearRange::allTime:
        return "All history and website data cleared.";
    }
    return "";
}

} // namespace tavro
