// The scroll geometry of a scrolling list: how far it is scrolled, how much
// of it shows, and how long its content is. The space pages keep the last
// one they saw; the reveal of a selected row and the edge autoscroll read it,
// as does the Library's reveal of its highlighted row.
#pragma once

namespace tavro {

struct ListScroll {
    double offset = 0;
    double viewport = 0;
    double content = 0;

    bool operator==(const ListScroll&) const = default;
};

} // namespace tavro
