// One day of the Library's history list: the visits of one calendar day, in
// the order given (newest first).
#pragma once

#include "platform/Scheduler.h"
#include "store/LibraryVisit.h"

#include <vector>

namespace tavro {

class Calendar;

struct HistoryDay {
    Date id; // the start of the day in the calendar used
    std::vector<LibraryVisit> visits;

    bool operator==(const HistoryDay&) const = default;
};

// One day as the run of visits it holds, by their place in the list.
struct HistoryDaySpan {
    Date id;
    size_t first = 0;
    size_t count = 0;
};

// Groups runs of consecutive visits that fall on one day. Given visits newest
// first, the days come newest first, each once. The calendar is asked once a
// day, not once a visit.
std::vector<HistoryDaySpan> historyDaySpans(const std::vector<LibraryVisit>& visits, const Calendar&);
std::vector<HistoryDay> historyDays(const std::vector<LibraryVisit>& visits, const Calendar&);

} // namespace tavro
