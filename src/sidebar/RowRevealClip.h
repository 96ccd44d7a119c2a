// The clip of a tab row while it grows in or shrinks out: the revealed part of
// the row, widened so that a raised shadow around the row is not cut, and
// reaching further below as the row comes fully open.
#pragma once

#include "sidebar/SidebarRect.h"

namespace tavro {

// `slot` is the revealed part (the row's rectangle at its current height),
// `fraction` how far open the row is (0 … 1), `rowHeight` its full height.
SidebarRect rowRevealClip(const SidebarRect& slot, double fraction, double rowHeight);

} // namespace tavro
