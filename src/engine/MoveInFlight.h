// The life of a main-frame move the rules let through: its start, its end
// and the input it spends. One input of the person is spent once: when it
// opens a window or a new tab, a move that stood for the person only by that
// input falls back to the standing it would have had without it, or is
// stopped when it would have been refused. Also keeps the session's named
// address attached to its own navigation.
#pragma once

#include "engine/MoveStanding.h"
#include "engine/NamedAddress.h"
#include "engine/Navigation.h"
#include "engine/NavigationAskers.h"
#include "engine/PageActivity.h"
#include "engine/StoppedMove.h"
#include "platform/Scheduler.h"
#include "platform/Url.h"

#include <optional>

namespace tavro {

// The session fields that the allowed move's steps change together.
struct MoveInFlight {
    std::optional<MoveStanding>& allowedMove;
    PageActivity& activity;
    NavigationRef& inFlightNavigation;
};

// The provisional start of a navigation: the allowed move (when it is this
// one and has not started) is now in flight.
void noteAllowedMoveStarted(MoveInFlight, const NavigationRef&);

// The allowed move a commit of this navigation brings, when it has started.
std::optional<MoveStanding> allowedMoveFor(const std::optional<MoveStanding>&, const NavigationRef&);

// A navigation failed or ended: the move in flight and the allowed move end
// when they are this one; with `forget` the allowed move is dropped, else it
// stays, no longer under way.
void endMove(MoveInFlight, const std::optional<Url>&, const NavigationRef&, bool forget);

// The recorded standing of the session's named load while its issued load
// still names that address.
std::optional<MoveStanding> standingOfNamedLoad(const std::optional<MoveStanding>& namedLoadStanding,
    const NavigationAskers&);

// What spending the input asks of the session besides the fields changed here.
struct SpentInput {
    // The named load would have been refused without the input: refuse it
    // and list it as a blocked move.
    std::optional<Url> refusedNamedLoad;
    // The allowed move would have been refused without it and was stopped:
    // stop loading, drop its HTTPS attempt, list it as blocked and end its
    // navigation. `stoppedByAWindow` holds it meanwhile.
    std::optional<StoppedMove> stoppedMove;
};
SpentInput spendInput(MoveInFlight, std::optional<MoveStanding>& namedLoadStanding, const NavigationAskers&,
    std::optional<StoppedMove>& stoppedByAWindow, Duration now);

// The policy allows a main-frame page load. Any navigation other than the
// named load drops the named address; true when the shown address must be
// refreshed.
bool claimNamedAddress(std::optional<NamedAddress>&, bool isTheNamedLoad, const NavigationRef&);
// A provisional start: another navigation starting drops the named address.
void noteNamedAddressStarted(std::optional<NamedAddress>&, const NavigationRef&);
// A provisional failure of the named address's navigation (or of an unknown
// one) drops it.
void dropNamedAddressOnFailure(std::optional<NamedAddress>&, const NavigationRef&);

} // namespace tavro
