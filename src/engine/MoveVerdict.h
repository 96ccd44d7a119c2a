// The page-move rule: whether a main-frame move stands for the person, is the
// page's own harmless move, or is refused (blocked outright, or held for the
// person to follow). A move stands for the person when it follows their own
// input within 5 s; same-site, non-web and history moves only get a standing.
#pragma once

#include "engine/MoveRequest.h"
#include "engine/PageActivity.h"
#include "platform/Scheduler.h"

namespace tavro {

enum class MoveVerdict {
    persons, // allow, as the person's
    pages, // allow, as the page's own
    blocked, // cancel and list
    held, // cancel, list, and offer it to the person
};

MoveVerdict moveVerdict(const MoveRequest&, const PageActivity&, Duration now);

} // namespace tavro
