/*
 * Checks how a search query is cut into terms, how terms are matched against text, and how history
 * visits are grouped into days. A query becomes terms in searchTerms(), and everyTermFound() then
 * asks for each of them in at least one field, ignoring case and diacritics. The day tests build
 * visits at fixed UTC times and group them through a calendar with a named time zone, so the
 * result does not depend on the zone of the machine.
 */
#include "store/Calendar.h"
#include "store/HistoryDay.h"
#include "platform/Text.h"

#include <gtest/gtest.h>
#include <glib.h>

using namespace tavro;

TEST(TextMatching, SearchTermsSplitAtAnyUnicodeWhiteSpace)
{
    // Terms keep their case, since folding happens when matching. Some literals are split, as in
    // "\x80" "bar", because a hex escape would otherwise take the following b and a as further
    // digits.
    struct Row {
        const char* name;
        const char* query;
        std::vector<std::string> terms;
    } rows[] = {
        { "empty", "", {} },
        { "blanks only", "   ", {} },
        { "line breaks only", "\n\r\n", {} },
        { "runs of spaces around and between", "  two   Words  ", { "two", "Words" } },
        { "tab and line break", "a\tb\nc", { "a", "b", "c" } },
        { "no-break and ideographic spaces", "caf\xC3\xA9\xC2\xA0menu\xE3\x80\x80" "bar", { "caf\xC3\xA9", "menu", "bar" } },
        { "line separator", "x\xE2\x80\xA8y", { "x", "y" } },
        { "a malformed byte is part of a term", "a\xFF b", { "a\xFF", "b" } },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(searchTerms(row.query), row.terms);
    }
}

TEST(TextMatching, TermsAreFoundRegardlessOfCaseAndDiacritics)
{
    // Both sides are folded, and folding can change the length: the single letter ß has to match
    // "SS". An empty term is found in any text.
    struct Row {
        const char* text;
        const char* term;
        bool found;
    } rows[] = {
        { "Caf\xC3\xA9 de Flore", "CAFE", true },
        { "cafe", "Caf\xC3\xA9", true },
        { "\xC3\x85ngstr\xC3\xB6m units", "angstrom", true },
        { "Stra\xC3\x9F" "e", "STRASSE", true },
        { "\xC4\xB0stanbul", "istanbul", true },
        { "news.example", "EXAMPLE", true },
        { "anything", "", true },
        { "hello", "world", false },
        { "cafe", "caff", false },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(std::string(row.text) + " / " + row.term);
        EXPECT_EQ(containsIgnoringCaseAndDiacritics(row.text, row.term), row.found);
    }
}

TEST(TextMatching, EveryTermMustBeFoundInSomeField)
{
    // The two terms are found in different fields here. With "food.test" the second is in neither,
    // and one missing term is enough to fail. No terms at all match everything.
    std::vector<std::string> terms = { "Recipes", "EXAMPLE" };
    EXPECT_TRUE(everyTermFound(terms, { "Weekly r\xC3\xA9" "cipes", "food.example" }));
    EXPECT_FALSE(everyTermFound(terms, { "Weekly recipes", "food.test" }));
    EXPECT_TRUE(everyTermFound({}, { "", "" }));
}

namespace {

// Reads a time that carries its own zone, which is why no default zone is passed. A text that
// cannot be read fails the test and goes on with 1970 instead of passing on a null pointer.
Date at(const char* isoUTC)
{
    GDateTime* time = g_date_time_new_from_iso8601(isoUTC, nullptr);
    EXPECT_TRUE(time) << isoUTC;
    auto seconds = std::chrono::seconds(time ? g_date_time_to_unix(time) : 0);
    if (time)
        g_date_time_unref(time);
    return Date(std::chrono::duration_cast<Date::duration>(seconds));
}

// Only the id and the time vary, so grouping can depend on nothing else.
LibraryVisit visitAt(int64_t id, Date when)
{
    return { id, *Url::parse("https://example.com/"), "Example", "example.com", when };
}

} // namespace

TEST(HistoryDays, GroupRunsOfVisitsByCalendarDay)
{
    auto calendar = Calendar::inTimeZone("America/New_York");
    // The next call dereferences the calendar, and there is none for a zone name that is not
    // known.
    ASSERT_TRUE(calendar);
    // New York is five hours behind UTC in January.
    auto days = historyDays({
        visitAt(5, at("2027-01-15T20:00:00Z")),
        visitAt(4, at("2027-01-15T12:00:00Z")),
        visitAt(3, at("2027-01-15T05:00:00Z")), // midnight in New York: starts the 15th
        visitAt(2, at("2027-01-15T04:59:59Z")), // still the 14th there
        visitAt(1, at("2027-01-14T06:00:00Z")),
    }, *calendar);
    ASSERT_EQ(days.size(), 2u);
    // A day is identified by the moment it begins, midnight in the calendar's zone, not by its
    // first visit: 05:00 UTC for New York in January.
    EXPECT_EQ(days[0].id, at("2027-01-15T05:00:00Z"));
    EXPECT_EQ(days[0].visits.size(), 3u);
    EXPECT_EQ(days[1].id, at("2027-01-14T05:00:00Z"));
    // Visits keep their given order inside a day, newest first here.
    EXPECT_EQ(days[1].visits.front().id, 2);

    // Visits of one day that are not next to each other make two groups.
    auto utc = Calendar::inTimeZone("UTC");
    auto split = historyDays({ visitAt(1, at("2027-01-15T10:00:00Z")), visitAt(2, at("2027-01-14T10:00:00Z")),
                                 visitAt(3, at("2027-01-15T09:00:00Z")) },
        *utc);
    ASSERT_EQ(split.size(), 3u);
    // Both groups of the 15th have the same id, so ids are unique only if the visits come in
    // sorted by time.
    EXPECT_EQ(split[0].id, split[2].id);
    EXPECT_TRUE(historyDays({}, *utc).empty());
    EXPECT_FALSE(Calendar::inTimeZone("Not/AZone"));
}
