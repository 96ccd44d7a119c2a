// The window rule: a link the person clicks, or opens from the page's
// context menu, opens a tab; a page may open a pop-up only within 1 s of the
// person's unspent input, or when its site is allowed to; a pop-up never
// opens another.
#pragma once

#include "engine/PageActivity.h"
#include "engine/WindowRequest.h"
#include "platform/Scheduler.h"

namespace tavro {

enum class WindowVerdict {
    tab, // a new tab in front
    backgroundTab,
    popup, // an attached pop-up window
    blocked, // no window; listed as a blocked window
};

WindowVerdict windowVerdict(const WindowRequest&, const PageActivity&, Duration now);

} // namespace tavro
