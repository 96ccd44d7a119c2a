// The decision on every navigation the engine proposes for this page: other
// apps, Ctrl-clicks into new tabs, HTTPS first, the page-move rules that keep
// a page from sending the person elsewhere without their input, the person's
// own load kept alive against the page, and who asked for what. Every
// decision is answered exactly once.
#include "engine/PageSession.h"

#include "engine/ComparableAddress.h"
#include "engine/MoveJudgement.h"
#include "engine/NavigationDecision.h"
#include "engine/NavigationFacts.h"
#include "engine/PageMoveInputs.h"
#include "engine/TavroWebView.h"
#include "site/SitePermissionStore.h"

namespace tavro {

namespace {
Standing standingOf(MoveVerdict verdict)
{
    return verdict == MoveVerdict::persons ? Standing::persons : Standing::pages;
}

bool sendsAForm(const NavigationAction& action, NavigationKind kind)
{
    return kind == NavigationKind::formResubmitted || requestSendsAForm(action.request);
}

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
    bool isInSessionsWebView = !(webViewWasMadeForAnOpener_ && !hasCommittedInThisWebView_);
    return tavro::isThisPagesMainFrame(action.sourceIsMainFrame, isInSessionsWebView, inheritedPageHost().has_value());
}

std::optional<Url> PageSession::currentItemURL() const
{
    if (!webView_)
        return std::nullopt;
    auto item = webView_->currentItem();
    return item ? item->url() : std::nullopt;
}

bool PageSession::isPersonsLoadNavigation(const NavigationAction& action, const NavigationFacts& facts) const
{
    return personsLoad_.isNavigation(facts, isThisPagesMainFrame(action),
        askers_.issued ? std::optional<Url>(askers_.issued->url) : std::nullopt, activity_);
}

PersonsLoadGate PageSession::personsLoadGate(const NavigationFacts& facts) const
{
    bool awaitingRestore = swap_.restoreIsPending && !hasCommittedInThisWebView_ && !webViewWasMadeForAnOpener_;
    return personsLoad_.gate(facts, awaitingRestore, inputsReceived_, activity_, clock());
}

void PageSession::refusePageMoveDuringPersonsLoad(const NavigationFacts& facts, bool awaitRestore)
{
    if (awaitRestore)
        swap_.restoreIsPending = false;
    auto refusal = personsLoad_.refusePageMove(awaitRestore);
    if (refusal.listAsBlocked)
        noteBlocked(BlockedItem::Kind::move, facts.url);
    if (refusal.dropAction)
        carryOutGuardAction(*refusal.dropAction);
    if (refusal.issueAgain) {
        std::weak_ptr<PageSession> weakSelf = weak_from_this();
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
    move.wasNamedRecently = wasNamedRecently(askers_, nameGivenAt_, facts.url, clock());
    move.addressAsLoaded = addressAsLoaded(facts.url, {});
    move.pageHost = currentPageHost();
    move.siteAllows = standsInForThePersonForTesting_ || siteAllowsPopups();
    move.nameIsThePersonsOwn = nameIsThePersonsOwn_;
    move.allowedMove = allowedMove_;
    move.activity = activity_;
    move.now = clock();
    return tavro::judgeMove(move, namedLoadStanding_);
}

void PageSession::decidePolicyForNavigationAction(TavroWebView& view, const NavigationAction& action, PolicyDecision decision)
{
    if (&view != webView_.get()) {
        decision.ignore();
        return;
    }
    auto facts = NavigationFacts::from(action);
    if (standsInForThePersonForTesting_)
        facts.scripted = false;
    auto navigationDecision = tavro::navigationDecision(facts);
    bool wantsDownload = false; // the engine never asks to download from an action here
    bool fromPageFrame = isThisPagesMainFrame(action);
    DownloadAsker sourceAsker = fromPageFrame ? DownloadAsker::page() : DownloadAsker::frame(lowercasedHost(action.sourceHost));
    bool personsClick = isLinkOrForm(facts.kind) && !facts.scripted;
    bool isAllow = navigationDecision.kind == NavigationDecision::Kind::allow;

    if (!facts.targetIsMainFrame) {
        answerByDecision(navigationDecision, facts, false, false, std::move(decision));
        return;
    }

    bool isGET = g_ascii_strcasecmp(action.request.method.c_str(), "GET") == 0 || action.request.method.empty();
    auto step = insecureNavigationStep(facts.url, isGET);

    bool isPageLoad = true;
    bool isSameDocument = false;
    if (facts.opensNewWindow) {
        if (isAllow) {
            if (step.type == InsecureNavigationStep::Type::ignore)
                decision.ignore();
            else
                decision.use();
            return;
        }
        isPageLoad = false;
    } else if (wantsDownload) {
        isPageLoad = false;
    } else if (step.type == InsecureNavigationStep::Type::allow && isFragmentMoveOnSamePage(facts, currentItemURL())) {
        isSameDocument = true;
    }

    if (isPageLoad && !isSameDocument && refusedNamedLoad_) {
        auto refused = std::exchange(refusedNamedLoad_, std::nullopt);
        bool issuedIsThis = askers_.issued && comparableAddress(askers_.issued->url) == comparableAddress(facts.url);
        if (facts.sourceIsMainFrame && !personsClick && !issuedIsThis
            && comparableAddress(*refused) == comparableAddress(facts.url)) {
            askers_.askerFor(facts.url, fromPageFrame, action.sourceHost, facts.kind == NavigationKind::backForward);
            decision.ignore();
            noteNavigationEnded(std::nullopt, nullptr);
            return;
        }
    }

    if (step.type != InsecureNavigationStep::Type::ignore && isAllow && !facts.scripted && host_.lock()) {
        if (auto background = facts.opensInBackgroundTab(isCommandClick(action), action.shiftKey)) {
            decision.ignore();
            if (auto owner = host_.lock())
                owner->openInNewTab(action.request, *this, *background, sourceAsker);
            spendInput();
            return;
        }
    }

    bool isPersonsLoad = isPersonsLoadNavigation(action, facts);
    PersonsLoadGate gate = PersonsLoadGate::none;
    if (isPersonsLoad) {
        personsLoad_.stopStartWatch();
        if (personsLoad_.issuedByTavro && sendsAForm(action, facts.kind)) {
            decision.ignore();
            personsLoad_.watch.noteSendsAForm();
            personsLoad_.navigation.reset();
            personsLoad_.stage = PersonsLoadStage::notIssued;
            carryOutGuardAction(personsLoad_.watch.loadEnded(PersonsLoadEnd::dropped));
            return;
        }
    } else if (!facts.opensNewWindow) {
        gate = personsLoadGate(facts);
        if (gate == PersonsLoadGate::awaitRestore || gate == PersonsLoadGate::refuse) {
            decision.ignore();
            refusePageMoveDuringPersonsLoad(facts, gate == PersonsLoadGate::awaitRestore);
            return;
        }
    }

    std::optional<MoveJudgement> judgement;
    bool continuesInFlight = false;
    bool isRestore = false;
    bool isNamedLoad = false;
    NavigationRef setAside;
    if (isPageLoad && !isSameDocument) {
        continuesInFlight = continuesMoveInFlight(activity_, facts, askers_.issued, nextDecisionContinuesInFlightForTesting_);
        isRestore = takeRestoreMark(restoreMark_, facts.url);
        if (isAllow && step.type != InsecureNavigationStep::Type::ignore) {
            bool seeded = takeSeededStanding(personsStandingSeededAt_, addressAsLoaded(facts.url, {}), clock());
            judgement = judgeMove(action, facts, continuesInFlight, seeded, isRestore, isPersonsLoad);
        }
        if (continuesInFlight) {
            setAside = inFlightNavigation_;
            activity_.inFlight.reset();
            inFlightNavigation_.reset();
            allowedMove_.reset();
        }
        if (namedAddress_ && namedAddress_->isIssued) {
            bool issuedIsThis = askers_.issued && comparableAddress(askers_.issued->url) == comparableAddress(facts.url);
            isNamedLoad = isRestore || (setAside && setAside == namedAddress_->navigation)
                || (!continuesInFlight && fromPageFrame && issuedIsThis);
        }
    }

    bool followsRealClick = false;
    if (isPageLoad) {
        followsRealClick = consumeRealClickThatOpenedIt(facts.url, personsClick, fromPageFrame);
        if (!followsRealClick && fromPageFrame && continuesInFlight)
            followsRealClick = isRealClickNavigationInFlight();
    }

    std::optional<DownloadAsker> asker = wantsDownload
        ? std::optional<DownloadAsker>(sourceAsker)
        : askers_.askerFor(facts.url, fromPageFrame, action.sourceHost, facts.kind == NavigationKind::backForward);

    if (judgement && (judgement->verdict == MoveVerdict::blocked || judgement->verdict == MoveVerdict::held)) {
        decision.ignore();
        if (isPersonsLoad)
            endPersonsLoad(PersonsLoadEnd::turnedAway, FreshWebViewStep::watch);
        holdOrBlockMove(judgement->verdict, action.request, asker);
        return;
    }

    if (step.type != InsecureNavigationStep::Type::allow && !wantsDownload) {
        decision.ignore();
        if (followsRealClick && step.type == InsecureNavigationStep::Type::tryHTTPS)
            realClickThatOpenedIt_ = step.upgrade;
        Standing standing = judgement ? standingOf(judgement->verdict) : activity_.pageStanding;
        takeInsecureNavigationStep(step, asker, standing, judgement ? judgement->withoutInput : std::nullopt, isNamedLoad,
            judgement ? judgement->isThePersonsOwn : false);
        if (isPersonsLoad) {
            if (step.type == InsecureNavigationStep::Type::tryHTTPS)
                handPersonsLoadTo(pendingHTTPSAttempt_ ? pendingHTTPSAttempt_->navigation : nullptr);
            else
                endPersonsLoad(PersonsLoadEnd::turnedAway, FreshWebViewStep::watch);
        }
        return;
    }

    if (!isAllow) {
        if (isPersonsLoad)
            endPersonsLoad(PersonsLoadEnd::turnedAway, FreshWebViewStep::watch);
        answerByDecision(navigationDecision, facts, true, false, std::move(decision));
        return;
    }

    // An allowed main-frame navigation.
    if (judgement && (judgement->verdict == MoveVerdict::persons || judgement->verdict == MoveVerdict::pages)) {
        Standing standing = standingOf(judgement->verdict);
        if (!continuesInFlight) {
            activity_.inFlight.reset();
            inFlightNavigation_.reset();
            allowedMove_.reset();
        }
        stoppedByAWindow_.reset();
        if (continuesInFlight) {
            activity_.inFlight = standing;
            if (setAside)
                inFlightNavigation_ = setAside;
        }
        allowedMove_ = MoveStanding { facts.url, standing, facts.kind == NavigationKind::backForward, judgement->withoutInput,
            true, continuesInFlight, setAside, clock(), judgement->isThePersonsOwn };
    }
    if (!facts.opensNewWindow && !isSameDocument)
        claimNamedAddress(isNamedLoad, nullptr);
    blockingAppliedForNavigation_ = facts.url;
    applyContentBlocking(facts.url);
    if (personsClick)
        personsActionAwaitsACommit_ = true;
    if (!isPersonsLoad && gate == PersonsLoadGate::letThrough) {
        auto remembered = personsLoad_.navigation;
        endPersonsLoad(PersonsLoadEnd::stopped, FreshWebViewStep::reveal);
        personsLoad_.overtaken = remembered;
        personsLoad_.watch.formWasStopped = false;
    } else if (isPersonsLoad) {
        letPersonsLoadGo(isSameDocument, sendsAForm(action, facts.kind));
    }
    recordNavigationAsker(facts.url, asker, followsRealClick);
    decision.use();
}

void PageSession::answerByDecision(const NavigationDecision& navigationDecision, const NavigationFacts& facts,
    bool isMainFrame, bool wantsDownload, PolicyDecision decision)
{
    switch (navigationDecision.kind) {
    case NavigationDecision::Kind::openExternally:
        decision.ignore();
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
            self.reset();
            bool allowed = co_await owner->askToOpenInOtherApp(weakSelf, address);
            auto again = weakSelf.lock();
            if (allowed && again)
                owner->openInOtherApp(*again, address);
        });
        return;
    }
    case NavigationDecision::Kind::allow:
        (void)wantsDownload;
        (void)isMainFrame;
        decision.use();
        return;
    }
}

} // namespace tavro
