#include "engine/MoveVerdict.h"

#include "store/HostRules.h"

#include <chrono>

namespace tavro {

namespace {

using std::chrono::seconds;

// Exactly `limit` ago is still fresh.
bool isOlder(std::optional<Duration> time, Duration now, Duration limit)
{
    return time && now - *time > limit;
}

} // namespace

MoveVerdict moveVerdict(const MoveRequest& request, const PageActivity& activity, Duration now)
{
    bool click = isLinkOrForm(request.kind) && !request.scripted;
    bool inputStale = !activity.lastInput || isOlder(activity.lastInput->at, now, seconds(5));
    // Not settled: the page committed within 5 s and has not been finished for
    // more than 1 s; a page still arriving may move on as the person's load.
    bool settled = !activity.committedAt || isOlder(activity.committedAt, now, seconds(5))
        || isOlder(activity.finishedAt, now, seconds(1));
    bool noInput = inputStale || activity.inputSpent;
    bool spentLongAgo = isOlder(activity.spentAt, now, seconds(5));
    bool pageIsThePages = activity.pageStanding == Standing::pages;
    MoveVerdict base = (!click && noInput && activity.inFlight != Standing::persons && (pageIsThePages || settled))
        ? MoveVerdict::pages
        : MoveVerdict::persons;

    if (request.namedByTavro)
        return request.namedStanding == Standing::persons ? MoveVerdict::persons : MoveVerdict::pages;
    if (!request.url.isHTTPOrHTTPS())
        return base;
    auto host = request.url.decodedHost();
    if (!host || host->empty())
        return base;
    if (!request.pageHost)
        return base;
    if (request.kind == NavigationKind::backForward || request.kind == NavigationKind::reload
        || request.kind == NavigationKind::formResubmitted)
        return MoveVerdict::pages;
    if (hostsAreRelated(*host, *request.pageHost))
        return base;
    if (request.siteAllows)
        return base;
    if (click)
        return MoveVerdict::persons;
    // A frame of another site may not move the page it sits in, whatever the
    // person did.
    bool sourceIsRelated = request.sourceHost && !request.sourceHost->empty()
        && hostsAreRelated(*request.sourceHost, *request.pageHost);
    if (!request.sourceIsMainFrame && !sourceIsRelated)
        return MoveVerdict::held;
    if (activity.inFlight == Standing::persons)
        return MoveVerdict::persons;
    MoveVerdict heldUnlessArriving = (settled || pageIsThePages) ? MoveVerdict::held : MoveVerdict::persons;
    if (activity.inputSpent) {
        if (!activity.spentAt)
            return MoveVerdict::blocked;
        if (!(inputStale && spentLongAgo))
            return spentLongAgo ? MoveVerdict::persons : MoveVerdict::blocked;
        return heldUnlessArriving;
    }
    return inputStale ? heldUnlessArriving : MoveVerdict::persons;
}

} // namespace tavro
