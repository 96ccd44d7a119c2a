// The decision on every navigation the engine proposes for this page: other
// apps, Ctrl-clicks into new tabs, HTTPS first, the page-move rules that keep
// a page from sending the person elsewhere without their input, the person's
// own load kept alive against the page, and who asked for what. Every
// decision is answered exactly once.
#include "engine/PageSession.h"

#include "engine/ComparableAddress.h"
#include "engine/MoveJudgement.h"
#include "engine/NavigationActionPlan.h"
#include "engine/NavigationDecision.h"
#include "engine/NavigationFacts.h"
#include "engine/PageMoveInputs.h"
#include "engine/TavroWebView.h"
#include "site/SitePermissionStore.h"

namespace tavro {

namespace {
// Every verdict other than persons becomes the page's standing, including the ones that hold or
// block a move. A caller that must tell a refused move from an allowed one has to look at the
// verdict itself.
Standing standingOf(MoveVerdict verdict)
{
    return verdict == MoveVerdict::persons ? Standing::persons : Standing::pages;
}

// A resubmitted form counts by its kind alone, whatever its request looks like. For other kinds
// the request decides.
bool sendsAForm(const NavigationAction& action, NavigationKind kind)
{
    return kind == NavigationKind::formResubmitted || requestSendsAForm(action.request);
}

// A missing host and an empty one both come back as no host, so callers have a single case to
// handle. Only ASCII letters change, whatever the locale: "Example.COM" becomes "example.com".
std::optional<std::string> lowercasedHost(const std::optional<std::string>& host)
{
    if (!host || host->empty())
        return std::nullopt;
    std::string text = *host;
    for (char& c : text)
        c = char(g_ascii_tolower(c));
    return text;
}
}

bool PageSession::isThisPagesMainFrame(const NavigationAction& action) const
{
    // The engine does not say which web view the asking frame belongs to. The
    // one case where it is not ours is the first load of a web view the
    // engine made for a page's new window: that load was asked for by the
    // opener's page.
    return tavro::isThisPagesMainFrame(action.sourceIsMainFrame, swap_.isInSessionsWebView(),
        inheritedPageHost().has_value());
}

// Empty in three cases: no web view, no current history item, or an item without an address.
std::optional<Url> PageSession::currentItemURL() const
{
    if (!webView())
        return std::nullopt;
    auto item = webView()->currentItem();
    return item ? item->url() : std::nullopt;
}

// Compares the action with the guard's record and the address last issued, if there is one. It
// does not look at the target frame itself; the policy decision combines the answer with
// targetIsMainFrame.
bool PageSession::isPersonsLoadNavigation(const NavigationAction& action, const NavigationFacts& facts) const
{
    return personsLoad_.isNavigation(facts, isThisPagesMainFrame(action),
        askers_.issued ? std::optional<Url>(askers_.issued->url) : std::nullopt, activity_);
}

PersonsLoadGate PageSession::personsLoadGate(const NavigationFacts& facts) const
{
    return personsLoad_.gate(facts, swap_.awaitsRestore(), inputsReceived_, activity_, clock());
}

// The caller has already ignored the engine's decision, so this only deals with what the refusal
// means for the guard: list the move as blocked, carry out a guard action, or issue the person's
// load again.
void PageSession::refusePageMoveDuringPersonsLoad(const NavigationFacts& facts, bool awaitRestore)
{
    // The swap is told before the guard is asked, so whatever the guard answers is carried out
    // with the restore counted as settled.
    if (awaitRestore)
        swap_.noteRestoreSettled();
    auto refusal = personsLoad_.refusePageMove(awaitRestore);
    if (refusal.listAsBlocked)
        noteBlocked(BlockedItem::Kind::move, facts.url);
    if (refusal.dropAction)
        carryOutGuardAction(*refusal.dropAction);
    if (refusal.issueAgain) {
        std::weak_ptr<PageSession> weakSelf = weak_from_this();
        // The mark ties the delayed task to the load being guarded now. If the guard has another
        // mark when the task runs, or has stopped watching, the old kind is not issued over the
        // newer state.
        int mark = personsLoad_.mark;
        auto kind = *refusal.issueAgain;
        scheduleOnMainLoop(Duration::zero(), [weakSelf, mark, kind] {
            auto self = weakSelf.lock();
            if (self && self->personsLoad_.mark == mark && self->personsLoad_.isWatching())
                self->issuePersonsLoadAgain(kind);
        });
    }
}

bool PageSession::siteAllowsPopups() const
{
    auto owner = host_.lock();
    return tavro::siteAllowsPopups(owner ? &owner->sitePermissions() : nullptr, currentPageHost(), isPrivate_);
}

std::optional<std::string> PageSession::currentPageHost() const
{
    return tavro::currentPageHost(currentItemURL(), lastPageHost_);
}

// Collects the session's state into one MoveFacts value and leaves the verdict to the free
// judgeMove. Call it before the in-flight state is cleared, because allowedMove_ and activity_ are
// read here as they stand.
MoveJudgement PageSession::judgeMove(const NavigationAction& action, const NavigationFacts& facts, bool continuesInFlight,
    bool seededStanding, bool isRestore, bool isPersonsLoad)
{
    MoveFacts move;
    move.facts = facts;
    move.fromPageFrame = isThisPagesMainFrame(action);
    move.sourceHost = action.sourceHost;
    move.continuesInFlight = continuesInFlight;
    move.seededStanding = seededStanding;
    move.isRestore = isRestore;
    move.isPersonsLoad = isPersonsLoad;
    move.wasNamedRecently = wasNamedRecently(askers_, namedLoad_.givenAt(), facts.url, clock());
    move.addressAsLoaded = addressAsLoaded(facts.url, {});
    move.pageHost = currentPageHost();
    // The seam alone is enough to count as the site's permission; the stored permission is then
    // not looked up.
    move.siteAllows = seams_.standsInForThePerson || siteAllowsPopups();
    move.nameIsThePersonsOwn = namedLoad_.isThePersonsOwn();
    move.allowedMove = allowedMove_;
    move.activity = activity_;
    move.now = clock();
    // The free function may change the named load's standing through its argument, so the standing
    // is copied out, passed in and written back. Without the write-back the next judgement would
    // start from the old standing.
    auto namedStanding = namedLoad_.standing();
    auto judgement = tavro::judgeMove(move, namedStanding);
    namedLoad_.setStanding(std::move(namedStanding));
    return judgement;
}

// Works in two stages. planNavigationAction picks a route from facts gathered without a verdict,
// and only the judge route goes on to judge the move and ask planJudgedNavigation. The branches
// that return early answer the decision themselves or move it into answerByDecision; the rest of
// the method prepares the session's state and ends with use.
void PageSession::decidePolicyForNavigationAction(TavroWebView& view, const NavigationAction& action, PolicyDecision decision)
{
    // A web view the session does not hold now must not change its state, so its action is ignored
    // before anything is read or consumed.
    if (&view != webView().get()) {
        decision.ignore();
        return;
    }
    auto facts = NavigationFacts::from(action);
    // Has to come before the facts are used below. With the seam on, a scripted link click then
    // gives personsClick true, where it would otherwise be false.
    if (seams_.standsInForThePerson)
        facts.scripted = false;
    auto navigationDecision = tavro::navigationDecision(facts);
    bool fromPageFrame = isThisPagesMainFrame(action);
    bool personsClick = isLinkOrForm(facts.kind) && !facts.scripted;
    DownloadAsker sourceAsker = fromPageFrame ? DownloadAsker::page() : DownloadAsker::frame(lowercasedHost(action.sourceHost));
    // The engine may make a download of an action it was told to go ahead
    // with, asking nothing more; the download then counts as this action's.
    DownloadStarts::Action asDownload { sourceAsker, personsClick && fromPageFrame };
    // An empty method counts as GET, and case does not matter: "get" and "" both pass, "POST" does
    // not.
    bool isGET = g_ascii_strcasecmp(action.request.method.c_str(), "GET") == 0 || action.request.method.empty();
    auto step = facts.targetIsMainFrame ? insecureNavigationStep(facts.url, isGET) : InsecureNavigationStep::allow();
    auto background = facts.opensInBackgroundTab(isCommandClick(action), action.shiftKey);
    // Both sides are put in comparable form first, so the test does not depend on the two
    // addresses being written identically.
    bool issuedIsThis = askers_.issued && comparableAddress(askers_.issued->url) == comparableAddress(facts.url);

    NavigationActionFacts known;
    known.allowed = navigationDecision.kind == NavigationDecision::Kind::allow;
    known.targetIsMainFrame = facts.targetIsMainFrame;
    known.opensNewWindow = facts.opensNewWindow;
    known.step = step.type;
    known.isFragmentMove = facts.targetIsMainFrame && !facts.opensNewWindow && isFragmentMoveOnSamePage(facts, currentItemURL());
    known.hasRefusedNamedLoad = namedLoad_.refused().has_value();
    // Only a repeat from a main frame that is neither a person's click nor the address just issued
    // counts as asking again. Dropping one of those two exceptions would turn the person's own
    // retry into a refused one.
    known.asksAgainForRefusedNamedLoad = facts.sourceIsMainFrame && !personsClick && !issuedIsThis
        && namedLoad_.isAskedAgainForRefused(facts.url);
    // What counts is that background holds a value, not what the value says; that value is passed
    // on when the tab is opened. Without a host there is nobody to open a tab, so the action is
    // then planned as an ordinary one.
    known.asksForNewTab = background && !facts.scripted && host_.lock();
    known.isPersonsLoad = facts.targetIsMainFrame && isPersonsLoadNavigation(action, facts);
    known.personsLoadSendsAForm = personsLoad_.issuedByTavro && sendsAForm(action, facts.kind);
    // The gate is asked only about main-frame moves that compete with the person's load. For the
    // load itself, subframes and new windows it keeps its initial value.
    if (facts.targetIsMainFrame && !known.isPersonsLoad && !facts.opensNewWindow)
        known.gate = personsLoadGate(facts);
    auto plan = planNavigationAction(known);

    if (plan.forgetsRefusedNamedLoad)
        namedLoad_.forgetRefused();
    // On these two routes the person's load has reached a decision, so waiting for it to start is
    // over. Other routes leave the watch running.
    if (known.isPersonsLoad && (plan.route == NavigationActionPlan::Route::dropPersonsForm
            || plan.route == NavigationActionPlan::Route::judge))
        personsLoad_.stopStartWatch();

    switch (plan.route) {
    case NavigationActionPlan::Route::answerByDecision:
        // Recorded before the decision is answered, because the engine may turn the action into a
        // download as soon as it is let go.
        if (known.allowed)
            downloadStarts_.actionLetThrough(facts.url, asDownload);
        answerByDecision(navigationDecision, facts, std::move(decision));
        return;
    case NavigationActionPlan::Route::useForNewWindow:
        downloadStarts_.actionLetThrough(facts.url, asDownload);
        decision.use();
        return;
    case NavigationActionPlan::Route::ignore:
        decision.ignore();
        return;
    case NavigationActionPlan::Route::dropRefusedNamedLoad:
        askers_.askerFor(facts.url, fromPageFrame, action.sourceHost, facts.kind == NavigationKind::backForward);
        decision.ignore();
        noteNavigationEnded(std::nullopt, nullptr);
        return;
    case NavigationActionPlan::Route::openInNewTab: {
        decision.ignore();
        if (auto owner = host_.lock())
            owner->openInNewTab(action.request, *this, *background, sourceAsker);
        // The click has been used for the new tab and is spent here, after the tab was asked for.
        spendInput();
        return;
    }
    case NavigationActionPlan::Route::dropPersonsForm:
        decision.ignore();
        // The watch must know that a form was involved before loadEnded chooses the guard's next
        // action. Clearing the navigation first also keeps a late start or commit event from
        // matching the dropped load.
        personsLoad_.watch.noteSendsAForm();
        personsLoad_.navigation.reset();
        personsLoad_.stage = PersonsLoadStage::notIssued;
        carryOutGuardAction(personsLoad_.watch.loadEnded(PersonsLoadEnd::dropped));
        return;
    case NavigationActionPlan::Route::refusePageMove:
        decision.ignore();
        refusePageMoveDuringPersonsLoad(facts, known.gate == PersonsLoadGate::awaitRestore);
        return;
    case NavigationActionPlan::Route::judge:
        break;
    }

    std::optional<MoveJudgement> judgement;
    bool continuesInFlight = false;
    bool isRestore = false;
    bool isNamedLoad = false;
    NavigationRef setAside;
    if (plan.judgesMove) {
        continuesInFlight = continuesMoveInFlight(activity_, facts, askers_.issued, seams_.nextDecisionContinuesInFlight);
        isRestore = takeRestoreMark(restoreMark_, facts.url);
        // An action that is not allowed, or whose insecure step is ignore, gets no verdict, and
        // the seeded standing is left untaken. The code below therefore has to cope with an empty
        // judgement.
        if (known.allowed && step.type != InsecureNavigationStep::Type::ignore) {
            bool seeded = takeSeededStanding(personsStandingSeededAt_, addressAsLoaded(facts.url, {}), clock());
            judgement = judgeMove(action, facts, continuesInFlight, seeded, isRestore, known.isPersonsLoad);
        }
        // Cleared only after judging, which still needed the old state. The navigation is kept in
        // setAside so that a continued move, such as a redirect, can get its reference back if it
        // is let through.
        if (continuesInFlight) {
            setAside = inFlightNavigation_;
            activity_.inFlight.reset();
            inFlightNavigation_.reset();
            allowedMove_.reset();
        }
        // Three ways to belong to the named load: a restore, a continuation of the very navigation
        // that was named, or a fresh main-frame move to the issued address. If A was issued and
        // redirects to B, the address no longer matches, but setAside still equals the named
        // navigation, so B counts as named too.
        if (namedLoad_.isIssued()) {
            isNamedLoad = isRestore || (setAside && setAside == namedLoad_.address()->navigation)
                || (!continuesInFlight && fromPageFrame && issuedIsThis);
        }
    }

    bool followsRealClick = false;
    if (plan.isPageLoad) {
        followsRealClick = consumeRealClickThatOpenedIt(facts.url, personsClick, fromPageFrame);
        // A redirect carries no click of its own, so it takes over the answer recorded for the
        // navigation in flight.
        if (!followsRealClick && fromPageFrame && continuesInFlight)
            followsRealClick = isRealClickNavigationInFlight();
    }

    auto asker = askers_.askerFor(facts.url, fromPageFrame, action.sourceHost, facts.kind == NavigationKind::backForward);

    JudgedNavigationFacts judged;
    judged.allowed = known.allowed;
    judged.step = step.type;
    if (judgement)
        judged.verdict = judgement->verdict;
    switch (planJudgedNavigation(judged)) {
    case JudgedNavigationOutcome::holdOrBlock:
        decision.ignore();
        // The guard is released before the move is held or blocked, so it does not keep waiting
        // for a load that will not arrive.
        if (known.isPersonsLoad)
            endPersonsLoad(PersonsLoadEnd::turnedAway, FreshWebViewStep::watch);
        // Relies on this outcome being planned only when there is a verdict, since judgement is
        // dereferenced without a test.
        holdOrBlockMove(judgement->verdict, action.request, asker);
        return;
    case JudgedNavigationOutcome::takeInsecureStep: {
        decision.ignore();
        // The click moves to the upgraded address, because the HTTPS attempt comes back as a new
        // action and is looked up by that address.
        if (followsRealClick && step.type == InsecureNavigationStep::Type::tryHTTPS)
            realClickThatOpenedIt_ = step.upgrade;
        Standing standing = judgement ? standingOf(judgement->verdict) : activity_.pageStanding;
        takeInsecureNavigationStep(step, asker, standing, judgement ? judgement->withoutInput : std::nullopt, isNamedLoad,
            judgement ? judgement->isThePersonsOwn : false);
        // An upgrade is still the person's load under a new navigation, so the guard follows it.
        // With any other step nothing carries the load on, and the guard ends.
        if (known.isPersonsLoad) {
            if (step.type == InsecureNavigationStep::Type::tryHTTPS)
                handPersonsLoadTo(httpsAttempts_.navigation());
            else
                endPersonsLoad(PersonsLoadEnd::turnedAway, FreshWebViewStep::watch);
        }
        return;
    }
    case JudgedNavigationOutcome::answerByDecision:
        if (known.isPersonsLoad)
            endPersonsLoad(PersonsLoadEnd::turnedAway, FreshWebViewStep::watch);
        answerByDecision(navigationDecision, facts, std::move(decision));
        return;
    case JudgedNavigationOutcome::use:
        break;
    }

    if (judgement && (judgement->verdict == MoveVerdict::persons || judgement->verdict == MoveVerdict::pages)) {
        Standing standing = standingOf(judgement->verdict);
        // A fresh move replaces whatever was in flight. A continued one was already cleared above,
        // before its reference was set aside.
        if (!continuesInFlight) {
            activity_.inFlight.reset();
            inFlightNavigation_.reset();
            allowedMove_.reset();
        }
        stoppedByAWindow_.reset();
        // The continuation goes back in flight under its new standing, which can differ from the
        // one it started with.
        if (continuesInFlight) {
            activity_.inFlight = standing;
            if (setAside)
                inFlightNavigation_ = setAside;
        }
        allowedMove_ = MoveStanding { facts.url, standing, facts.kind == NavigationKind::backForward, judgement->withoutInput,
            true, continuesInFlight, setAside, clock(), judgement->isThePersonsOwn };
    }
    // A move within the same document loads nothing new, so it leaves the claim on the named
    // address as it is.
    if (!plan.isSameDocument)
        claimNamedAddress(isNamedLoad, nullptr);
    // Blocking is set for the destination before the decision is used, so that it is in place when
    // the load begins.
    blockingAppliedForNavigation_ = facts.url;
    applyContentBlocking(facts.url);
    if (personsClick)
        personsActionAwaitsACommit_ = true;
    if (!known.isPersonsLoad && known.gate == PersonsLoadGate::letThrough) {
        // Copied before the guard ends, because ending it may clear the navigation. The overtaken
        // reference and formWasStopped are written afterwards so that they are what remains.
        auto remembered = personsLoad_.navigation;
        endPersonsLoad(PersonsLoadEnd::stopped, FreshWebViewStep::reveal);
        personsLoad_.overtaken = remembered;
        personsLoad_.watch.formWasStopped = false;
    } else if (known.isPersonsLoad) {
        letPersonsLoadGo(plan.isSameDocument, sendsAForm(action, facts.kind));
    }
    recordNavigationAsker(facts.url, asker, followsRealClick);
    downloadStarts_.actionLetThrough(facts.url, asDownload);
    decision.use();
}

// Owns the decision and answers it in each branch before turning to the host, so the engine does
// not wait for another app or for the person's reply.
void PageSession::answerByDecision(const NavigationDecision& navigationDecision, const NavigationFacts& facts,
    PolicyDecision decision)
{
    switch (navigationDecision.kind) {
    case NavigationDecision::Kind::openExternally:
        decision.ignore();
        // The decision's own address comes first; the action's address is used only when it has
        // none.
        if (auto owner = host_.lock())
            owner->openInOtherApp(*this, navigationDecision.url ? *navigationDecision.url : facts.url);
        return;
    case NavigationDecision::Kind::confirmExternal: {
        decision.ignore();
        if (!host_.lock())
            return;
        std::weak_ptr<PageSession> weakSelf = weak_from_this();
        Url address = navigationDecision.url ? *navigationDecision.url : facts.url;
        spawn([weakSelf, address]() -> Task<void> {
            auto self = weakSelf.lock();
            auto owner = self ? self->host_.lock() : nullptr;
            if (!owner)
                co_return;
            // The strong reference is dropped before the wait, so an unanswered question does not
            // keep a closed page's session alive. The session is looked up again afterwards, and
            // permission given for a page that is gone does nothing.
            self.reset();
            bool allowed = co_await owner->askToOpenInOtherApp(weakSelf, address);
            auto again = weakSelf.lock();
            if (allowed && again)
                owner->openInOtherApp(*again, address);
        });
        return;
    }
    case NavigationDecision::Kind::allow:
        decision.use();
        return;
    }
}

} // namespace tavro
