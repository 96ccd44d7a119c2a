// A main-frame response that arrives without a response at all: the site sent
// nothing for the page. The session loads the same address once more before
// it shows a failure.
#include "engine/PageSession.h"

#include "engine/ComparableAddress.h"
#include "engine/TavroWebView.h"

namespace tavro {

namespace {
constexpr auto loadAgainTimeout = std::chrono::seconds(60);
constexpr const char* missingResponseMessage = "The site didn't send this page. Try loading it again.";

// A null navigation on either side counts as a match, so an event that comes without one is still
// tied to the load on record. Only two known navigations that differ are told apart.
bool sameOrUnknown(const NavigationRef& a, const NavigationRef& b)
{
    return !a || !b || a == b;
}
}

// The first missing response only stores a LoadAgain and returns without showing anything.
// takeLoadAgain hands that record out once and loadAgain sends it. A further missing response for
// the second try falls through to the failure at the end, as does one for which no address was
// found.
void PageSession::noteMissingResponse(bool isForMainFrame, const NavigationRef& navigation, const std::optional<Url>& loading)
{
    // The address the main frame was loading. WebKitGTK's web view keeps the
    // shown page's address until a move the page made itself commits, so its
    // address alone would name the page being left, and the second try would
    // never match the failure of the first.
    std::optional<Url> missing = loading;
    if (!missing && webView())
        missing = webView()->url();
    if (!missing && askers_.record)
        missing = askers_.record->url;
    if (!missing && allowedMove_)
        missing = allowedMove_->url;

    // A record that still waits counts as the second try already being arranged. Once it is sent,
    // only its own navigation counts: if the first load was A and the second B, a missing response
    // for B shows the failure, while one for an unrelated C starts a fresh second try.
    bool alreadyLoadedAgain = false;
    if (missingResponse_) {
        if (missingResponse_->waiting())
            alreadyLoadedAgain = true;
        else if (auto loaded = missingResponse_->loaded())
            alreadyLoadedAgain = sameOrUnknown(loaded->navigation, navigation);
    }
    // Up to here the session was only read, so a missing response in a subframe leaves no trace.
    if (!isForMainFrame)
        return;
    // While a person's load is watched, a response without a navigation is taken to be that
    // load's.
    bool personsLoadConcerned = personsLoad_.isWatching() && (!navigation || navigation == personsLoad_.navigation);

    if (missing && !alreadyLoadedAgain) {
        // The second try keeps the standing the first one had. A move the page made stays such a
        // move, and only a load without an allowed move to copy from takes the person's standing.
        std::optional<MoveStanding> copied;
        if (allowedMove_ && sameOrUnknown(allowedMove_->navigation, navigation))
            copied = allowedMove_;
        bool showsItsAddress = namedLoad_.isIssued() && sameOrUnknown(namedLoad_.address()->navigation, navigation);
        LoadAgain again;
        again.navigation = navigation;
        again.url = *missing;
        if (copied) {
            again.standing = copied->standing;
            again.withoutInput = copied->withoutInput;
        } else if (personsLoadConcerned) {
            again.standing = Standing::persons;
            again.withoutInput = Standing::persons;
        }
        // The person's load stays watched but forgets the navigation that failed. Leaving the
        // letGo stage matters: webViewLoadingChanged would otherwise report the load as dropped
        // when the web view stops loading. loadAgain hands it the new navigation.
        if (personsLoadConcerned) {
            personsLoad_.navigation.reset();
            personsLoad_.stage = PersonsLoadStage::notIssued;
            personsLoad_.startWatch = StartWatch();
            personsLoad_.startBoundToken = 0;
        }
        again.asker = personsLoadConcerned ? personsLoad_.asker : (askers_.record ? askers_.record->asker : std::nullopt);
        again.showsItsAddress = showsItsAddress;
        again.isThePersonsOwn = personsLoadConcerned || (copied && copied->isThePersonsOwn);
        // The mark lets loadAgain see whether the same person's load is still current when the
        // second try goes out.
        if (personsLoadConcerned)
            again.personsLoadMark = personsLoad_.mark;
        missingResponse_ = MissingResponse::waitingToLoadAgain(std::move(again));
        return;
    }

    // Clearing the record first means that a later load of this page gets its own second try.
    missingResponse_.reset();
    if (personsLoadConcerned)
        endPersonsLoad(PersonsLoadEnd::failed, FreshWebViewStep::reveal);
    httpsAttempts_.settle(missing);
    dialogsStartAgainAtCommit_ = false;
    ++firstPaintMark_;
    isAwaitingFirstPaint.set(false);
    revealFreshWebView();
    // With no address found above, the failure names the tab's address.
    failure.set(TabLoadFailure { missingResponseMessage, missing ? missing : tab_->url() });
}

// Matches a reported failure to the waiting second try and clears the record, so the same try
// can't be handed out twice. A failure that doesn't match leaves the record waiting.
std::optional<LoadAgain> PageSession::takeLoadAgain(const NavigationRef& failed, const std::optional<Url>& failingAddress)
{
    if (!missingResponse_)
        return std::nullopt;
    auto waiting = missingResponse_->waiting();
    if (!waiting)
        return std::nullopt;
    if (failed && waiting->navigation && failed != waiting->navigation)
        return std::nullopt;
    // Equal navigations settle the match whatever the addresses say. If either navigation is
    // unknown, the addresses must agree in their comparable form, unless the failure came without
    // an address.
    bool identical = failed && waiting->navigation && failed == waiting->navigation;
    if (!identical && failingAddress && comparableAddress(*failingAddress) != comparableAddress(waiting->url))
        return std::nullopt;
    auto again = *waiting;
    missingResponse_.reset();
    return again;
}

void PageSession::loadAgain(const LoadAgain& again)
{
    bool isPersonsLoad = false;
    // A different mark means the person's load has been replaced since, so this try must not touch
    // the one in personsLoad_.
    if (again.personsLoadMark && *again.personsLoadMark == personsLoad_.mark) {
        isPersonsLoad = personsLoad_.isWatching();
        // With no web view to carry it, a watched load would wait for good, so it is ended as
        // turned away.
        if (isPersonsLoad && !webView()) {
            endPersonsLoad(PersonsLoadEnd::turnedAway, FreshWebViewStep::watch);
            return;
        }
    }
    if (!webView())
        return;
    if (isAwaitingFirstPaint.get())
        awaitFirstPaint();
    // Marks the load as one replacePersonsLoad and goToHeldMove must stop if the person goes
    // elsewhere while it is in flight.
    if (isPersonsLoad)
        personsLoad_.issuedByTavro = true;
    URLRequest request { again.url, "GET", false, loadAgainTimeout };
    askers_.noteIssued(request.url, again.asker);
    if (again.showsItsAddress)
        namedLoad_.name(request.url, clock(), again.isThePersonsOwn);
    else
        namedLoad_.nameUnshown(clock(), again.isThePersonsOwn);
    // Set after the load is named and before it reaches the web view, so that the navigation rules
    // meet it with the standing carried over from the first try.
    namedLoad_.setStanding(request.url, again.standing, again.withoutInput);
    showsOnlyThePageOnScreen_ = false;
    namedLoad_.noteIssued();
    auto navigation = webView()->loadRequest(request);
    storeNamedNavigation(navigation);
    loadingAsRead.set(webView()->isLoading());
    // From here a missing response for this navigation leads to the failure and not to a third
    // load.
    missingResponse_ = MissingResponse::loadedAgain(navigation);
    httpsAttempts_.carry(navigation, again.navigation);
    if (isPersonsLoad)
        notePersonsLoadIssued(navigation);
}

} // namespace tavro
