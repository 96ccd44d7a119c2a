// What the rows of one space page hear of the window: the selection moving
// and pop-ups coming and going. The page passes both on while it shows (its
// space is the current one, or it is on screen); a page off screen holds
// them back and its rows catch up once it shows again, so a selection
// wakes the rows of one or two pages rather than of every page built.
#pragma once

#include <sigc++/signal.h>

namespace tavro {

struct SpacePageFeed {
    sigc::signal<void()> selectionChanged;
    sigc::signal<void()> popupsChanged;
};

} // namespace tavro
