/*
 * Runs the page-move rule on a move, then usually runs it again with the last input removed to
 * learn which standing would remain. A recorded standing that fits the address replaces the second
 * run. Whether the move is the person's own is settled in between and does not affect the verdict.
 */
#include "engine/MoveJudgement.h"

#include "engine/ComparableAddress.h"

namespace tavro {

namespace {

std::optional<Standing> standingOf(MoveVerdict verdict)
{
    switch (verdict) {
    case MoveVerdict::persons:
        return Standing::persons;
    case MoveVerdict::pages:
        return Standing::pages;
    case MoveVerdict::blocked:
    case MoveVerdict::held:
        break;
    }
    return std::nullopt;
}

} // namespace

MoveJudgement judgeMove(const MoveFacts& in, std::optional<MoveStanding>& namedLoadStanding)
{
    // From the page's frame, the person's load and a restore count as named outright, and other
    // loads need a recent name. A load from any other frame is not named.
    bool named = in.fromPageFrame;
    if (in.fromPageFrame && !in.isPersonsLoad && !in.isRestore)
        named = in.wasNamedRecently;

    MoveRequest request {
        .url = in.addressAsLoaded,
        .kind = in.facts.kind,
        .scripted = in.facts.scripted,
        .sourceIsMainFrame = in.fromPageFrame,
        .sourceHost = in.sourceHost && !in.sourceHost->empty() ? in.sourceHost : std::nullopt,
        .pageHost = in.pageHost,
        .namedByTavro = named,
        .namedStanding = Standing::persons,
        .siteAllows = in.siteAllows,
    };
    // The recorded standing counts only for the address it was recorded for;
    // it is used up either way.
    bool recorded = false;
    std::optional<Standing> recordedWithoutInput;
    if (named) {
        std::optional<MoveStanding> standing = std::move(namedLoadStanding);
        // Moving from an optional leaves it engaged, so it must be reset for the record to be
        // gone.
        namedLoadStanding.reset();
        if (standing && isSameComparableAddress(standing->url, in.facts.url)) {
            request.namedStanding = standing->standing;
            recordedWithoutInput = standing->withoutInput;
            recorded = true;
        }
    }

    PageActivity activity = in.activity;
    if (!in.continuesInFlight)
        activity.inFlight.reset();
    // Must follow the reset above, or a seeded standing would be lost for a move that continues
    // nothing.
    if (in.seededStanding)
        activity.inFlight = Standing::persons;
    MoveJudgement judgement;
    judgement.verdict = moveVerdict(request, activity, in.now);

    bool click = isLinkOrForm(in.facts.kind) && !in.facts.scripted;
    bool fromAllowedMove = in.allowedMove && in.allowedMove->isThePersonsOwn;
    // A click settles ownership first. A name decides next, except for a restore or a continued
    // move whose name is not the person's; those take the allowed move's ownership if they
    // continue it, else stay false.
    if (click)
        judgement.isThePersonsOwn = true;
    else if (named && !in.isRestore && (!in.continuesInFlight || in.nameIsThePersonsOwn))
        judgement.isThePersonsOwn = in.nameIsThePersonsOwn;
    else if (in.continuesInFlight)
        judgement.isThePersonsOwn = fromAllowedMove;

    if (recorded) {
        judgement.withoutInput = recordedWithoutInput;
        return judgement;
    }
    PageActivity withoutInput = activity;
    // A missing input reads as stale in the rule; the spent flag and its time stay as they are.
    withoutInput.lastInput.reset();
    bool inheritsFromAllowedMove = in.continuesInFlight && !in.seededStanding && !click && !named
        && activity.inFlight && in.allowedMove;
    if (inheritsFromAllowedMove) {
        if (!in.allowedMove->withoutInput)
            return judgement; // refused without the input it continues
        // If the move in flight is the person's only through input and would else be the page's,
        // the second run must see the page's standing, or the flight would bring the input back
        // in.
        withoutInput.inFlight = in.allowedMove->withoutInput;
    }
    judgement.withoutInput = standingOf(moveVerdict(request, withoutInput, in.now));
    return judgement;
}

} // namespace tavro
