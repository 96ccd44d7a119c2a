// The record of a main-frame move that the page-move rules let through: where
// it goes, with which standing, and how far the engine got with it. The page
// session keeps one for the allowed move and one for its own named load.
#pragma once

#include "engine/Navigation.h"
#include "engine/Standing.h"
#include "platform/Scheduler.h"
#include "platform/Url.h"

#include <optional>

namespace tavro {

struct MoveStanding {
    Url url;
    Standing standing = Standing::pages;
    bool isBackForward = false;
    // The standing the move would have had without the person's input; none
    // when the rules would have refused it.
    std::optional<Standing> withoutInput;
    bool isUnderWay = false; // the navigation has not ended yet
    bool hasStarted = false; // the engine reported its provisional start
    NavigationRef navigation; // once known
    std::optional<Duration> decidedAt; // session clock
    // It came from a real click, continues one, or is the person's named load.
    bool isThePersonsOwn = false;

    // The engine's object, the time of the decision and whose click it was are
    // bookkeeping: two records of the same move under the same standing are
    // the same record.
    bool operator==(const MoveStanding& other) const
    {
        return url == other.url && standing == other.standing && isBackForward == other.isBackForward
            && withoutInput == other.withoutInput && isUnderWay == other.isUnderWay
            && hasStarted == other.hasStarted;
    }
};

} // namespace tavro
