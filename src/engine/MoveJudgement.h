// The page session's judgement of one main-frame page load under the
// page-move rule: its verdict, the standing it would have without the
// person's input (for when that input is spent elsewhere), and whether it is
// the person's own move. The session gathers the facts; this consumes the
// recorded standing of its named load.
#pragma once

#include "engine/MoveStanding.h"
#include "engine/MoveVerdict.h"
#include "engine/NavigationFacts.h"
#include "engine/PageActivity.h"
#include "platform/Scheduler.h"
#include "platform/Url.h"

#include <optional>
#include <string>

namespace tavro {

struct MoveJudgement {
    MoveVerdict verdict = MoveVerdict::pages;
    std::optional<Standing> withoutInput; // none: refused without the input
    bool isThePersonsOwn = false;

    bool operator==(const MoveJudgement&) const = default;
};

struct MoveFacts {
    NavigationFacts facts; // scripted already cleared for a test stand-in
    bool fromPageFrame = true; // the source is this page's main frame
    std::optional<std::string> sourceHost; // of the source frame's origin
    bool continuesInFlight = false;
    bool seededStanding = false;
    bool isRestore = false;
    bool isPersonsLoad = false;
    // The session's own load named this address within 5 s (asked only when
    // it matters: from the page's frame, neither the person's load nor a
    // restore).
    bool wasNamedRecently = false;
    Url addressAsLoaded; // the facts' address as the rule should judge it
    std::optional<std::string> pageHost;
    bool siteAllows = false;
    bool nameIsThePersonsOwn = false;
    std::optional<MoveStanding> allowedMove;
    PageActivity activity;
    Duration now {};
};

MoveJudgement judgeMove(const MoveFacts&, std::optional<MoveStanding>& namedLoadStanding);

} // namespace tavro
