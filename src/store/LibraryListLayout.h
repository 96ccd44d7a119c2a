// The vertical layout of one Library list, so that its highlighted row can
// be scrolled into view: rows 40 high with 2 between them, day headers 28
// high followed by 2, 6 more above every header but the first, and 8 above
// everything.
#pragma once

#include "store/ListScroll.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace tavro {

namespace libraryListGeometry {
constexpr double topInset = 8;
constexpr double rowHeight = 40;
constexpr double rowSpacing = 2;
constexpr double headerHeight = 28;
constexpr double headerGap = 6;
constexpr double revealMargin = 18;
}

template <typename ID>
struct LibraryListLayout {
    struct Item {
        bool isHeader = false;
        ID row {}; // for a row

        static Item header() { return { true, ID {} }; }
        static Item rowItem(ID id) { return { false, std::move(id) }; }
        bool operator==(const Item&) const = default;
    };

    std::vector<Item> items;

    // Top and bottom of the row in content coordinates; a row right under a
    // day header is revealed together with its header.
    std::optional<std::pair<double, double>> span(const ID& id) const
    {
        using namespace libraryListGeometry;
        double y = topInset;
        double headerTop = 0;
        bool underHeader = false;
        for (size_t index = 0; index < items.size(); ++index) {
            const auto& item = items[index];
            if (item.isHeader) {
                double gap = index > 0 ? headerGap : 0;
                headerTop = y + gap;
                underHeader = true;
                y += gap + headerHeight + rowSpacing;
                continue;
            }
            if (item.row == id)
                return std::pair { underHeader ? headerTop : y, y + rowHeight };
            underHeader = false;
            y += rowHeight + rowSpacing;
        }
        return std::nullopt;
    }

    // Where to scroll so that the row shows with a margin; none when it
    // already does or is not in the list.
    std::optional<double> revealOffset(const ID& id, const ListScroll& scroll) const
    {
        using namespace libraryListGeometry;
        auto rowSpan = span(id);
        if (!rowSpan)
            return std::nullopt;
        auto [top, bottom] = *rowSpan;
        double target;
        if (top < scroll.offset + revealMargin)
            target = top - revealMargin;
        else if (bottom > scroll.offset + scroll.viewport - revealMargin)
            target = std::min(top - revealMargin, bottom - scroll.viewport + revealMargin);
        else
            return std::nullopt;
        target = std::clamp(target, 0.0, std::max(scroll.content - scroll.viewport, 0.0));
        if (std::abs(target - scroll.offset) < 0.5)
            return std::nullopt;
        return target;
    }
};

} // namespace tavro
