/*
 * Holds the transition table for update phases: the current phase picks the case, the event picks
 * the result, and nothing outside the two is read or changed. The byPerson flag travels from
 * checking into downloading and decides at the end whether a failure or an empty result is shown.
 */
#include "updates/UpdatePhase.h"

namespace tavro {

UpdatePhase UpdatePhase::applying(const UpdateEvent& event) const
{
    using E = UpdateEvent::Kind;
    // A check the person did not ask for stays invisible: its failure or
    // empty result falls back to idle.
    auto outcome = [&](bool byPerson) -> UpdatePhase {
        if (event.kind == E::failed)
            return byPerson ? failedWith(event.failure) : idle();
        return byPerson ? upToDate() : idle();
    };
    switch (kind) {
    case Kind::idle:
        if (event.kind == E::checkBegan)
            return checking(event.byPerson);
        if (event.kind == E::staged)
            return ready(event.version);
        if (event.kind == E::found)
            return downloading(false);
        break;
    case Kind::checking:
    case Kind::downloading: {
        bool isChecking = kind == Kind::checking;
        if (event.kind == E::staged)
            return ready(event.version);
        if (event.kind == E::failed || event.kind == E::none)
            return outcome(byPerson);
        // A background check in checking(false) becomes checking(true) here, so a following `none`
        // gives upToDate instead of idle.
        if (event.kind == E::personAsked)
            return isChecking ? checking(true) : downloading(true);
        if (event.kind == E::found && isChecking)
            return downloading(byPerson);
        break;
    }
    case Kind::ready:
        // A later staged update replaces the version on offer, and installing then carries that
        // one.
        if (event.kind == E::staged)
            return ready(event.version);
        if (event.kind == E::installBegan)
            return installing(version);
        if (event.kind == E::withdrawn)
            return idle();
        break;
    case Kind::installing:
        // The version was kept through installing so that the same update can be offered again.
        if (event.kind == E::installDidNotHappen)
            return ready(version);
        if (event.kind == E::withdrawn)
            return idle();
        break;
    case Kind::failed:
    case Kind::upToDate:
        if (event.kind == E::checkBegan)
            return checking(event.byPerson);
        if (event.kind == E::staged)
            return ready(event.version);
        if (event.kind == E::noteExpired)
            return idle();
        break;
    }
    // Returning an equal phase is how UpdateModel::apply recognises an event to ignore.
    return *this;
}

} // namespace tavro
