// The page session's side of refused moves and windows: where a blocked item
// is listed (a pop-up lists on the page that opened it), the held move with
// the request that following it loads, the person's Go and Stay, and the
// notes renewed at each commit. The session applies each change to a copy of
// its observed notes and assigns it back, so that its observers are told.
#pragma once

#include "engine/DownloadAsker.h"
#include "engine/HeldRequest.h"
#include "engine/MoveVerdict.h"
#include "engine/Navigation.h"
#include "engine/PersonsLoad.h"
#include "engine/Standing.h"
#include "engine/StoppedMove.h"
#include "engine/URLRequest.h"
#include "store/PageNotes.h"

#include <functional>
#include <optional>
#include <set>

namespace tavro {

// The session whose notes list a blocked item of `session`: the session
// itself, or for an attached pop-up the first session up its chain of
// openers that has no opener of its own. `openerOf` gives a session's live
// opener, or null.
template <typename Session>
Session& sessionListingBlockedItems(Session& session, const std::function<Session*(Session&)>& openerOf)
{
    Session* current = &session;
    std::set<const Session*> seen { current };
    while (Session* opener = openerOf(*current)) {
        // A chain that comes back on itself ends where it would repeat.
        if (!seen.insert(opener).second)
            break;
        current = opener;
    }
    return *current;
}

enum class HoldOutcome {
    listed, // only listed as blocked
    held, // also offered to the person, replacing an older held move
    // A form the page sent is listed only: the engine cannot send its body
    // again, so it is never offered to follow.
    formListedOnly,
};

// After a `blocked` or `held` verdict, once the session has listed the move
// as blocked: holds it for the person unless they already chose to stay.
HoldOutcome holdMove(MoveVerdict, const URLRequest&, const std::optional<DownloadAsker>&, PageNotes&,
    std::optional<HeldRequest>&);

// The person chose to stay: no held move, and later ones are only listed.
void stayOnPage(PageNotes&, std::optional<HeldRequest>&);

// The person follows the held move: the request to load, taken before the
// session clears its visit state; none when nothing is held.
std::optional<HeldRequest> heldMoveToFollow(const PageNotes&, const std::optional<HeldRequest>&);

// The person's load that following a held move begins: guarded like an
// address the person typed.
PersonsLoad personsLoadForHeldMove(const HeldRequest&, int previousMark, int inputsReceived);

// At every commit of the main frame: a page the person reached anew (or by a
// history step) starts with empty notes; a page that moved itself keeps its
// list and the person's choice to stay.
void resetPageNotes(PageNotes&, std::optional<HeldRequest>&, Standing, bool isBackForward);

// Whether a navigation is the move a window stopped, so that its
// cancellation is no failure of its own.
bool isStoppedMove(const std::optional<StoppedMove>&, const NavigationRef&, const std::optional<Url>&);

} // namespace tavro
