// The person's load among the page's doings: the guard that keeps it alive
// when the page stops it, the start watch that notices a load that never
// starts, and the held back/forward load that waits for a fresh web view's
// history. The rules live in PersonsLoad; this file carries out what they
// decide on the web view.
#include "engine/PageSession.h"

#include "engine/StartWatchRunner.h"
#include "engine/TavroWebView.h"

#include <webkit/webkit.h>

namespace tavro {

void PageSession::notePersonsLoadIssued(const NavigationRef& navigation)
{
    carryOutPersonsLoadStep(personsLoad_.noteIssued(navigation));
}

void PageSession::handPersonsLoadTo(const NavigationRef& navigation)
{
    carryOutPersonsLoadStep(personsLoad_.handTo(navigation));
}

// personsLoad_ only decides; this carries its decision out. Issuing a load and handing it to
// another navigation both end here, so either can arm the start watch or end the load.
void PageSession::carryOutPersonsLoadStep(PersonsLoad::IssueOutcome outcome)
{
    switch (outcome) {
    case PersonsLoad::IssueOutcome::ignored:
        return;
    case PersonsLoad::IssueOutcome::endTurnedAway:
        endPersonsLoad(PersonsLoadEnd::turnedAway, FreshWebViewStep::watch);
        return;
    case PersonsLoad::IssueOutcome::armStartWatch:
        armStartWatch();
        return;
    }
}

// A move within the same page brings no new document to wait for, so the load counts as arrived at
// once. Any other is let go and watched until it starts.
void PageSession::letPersonsLoadGo(bool samePage, bool sendsAForm)
{
    if (samePage) {
        endPersonsLoad(PersonsLoadEnd::arrived, FreshWebViewStep::watch);
        return;
    }
    personsLoad_.letGo(sendsAForm);
    armStartWatch();
}

void PageSession::notePersonsLoadRedirected(const NavigationRef& navigation, const std::optional<Url>& address)
{
    if (address)
        personsLoad_.noteRedirected(navigation, *address);
}

// The guard may answer with no action, and then nothing is done.
void PageSession::notePersonsLoadDropped()
{
    if (auto action = personsLoad_.noteDropped())
        carryOutGuardAction(*action);
}

// Unlike notePersonsLoadDropped, this returns the guard's action and leaves carrying it out to the
// caller. A failure that isn't the person's load gives none().
PersonsLoadGuard::Action PageSession::personsLoadFailed(const NavigationRef& navigation, const LoadError& error)
{
    auto action = personsLoad_.failed(navigation, error);
    if (!action)
        return PersonsLoadGuard::Action::none();
    // The failure ended the watch, so the loading flag no longer has the person's load to hold it
    // up and a fresh web view has nothing left to wait for.
    if (!personsLoad_.isWatching()) {
        if (!showsOnlyThePageOnScreen_)
            refreshLoadingAsRead();
        revealFreshWebView();
    }
    return *action;
}

void PageSession::endBackForwardLoadIfArrived()
{
    if (webView() && personsLoad_.hasArrivedAtItem(webView()->currentItem()))
        endPersonsLoad(PersonsLoadEnd::arrived, FreshWebViewStep::watch);
}

// When personsLoad_ refuses the end, nothing else happens, so a repeated call does no harm.
void PageSession::endPersonsLoad(PersonsLoadEnd reason, FreshWebViewStep step)
{
    if (!personsLoad_.end(reason))
        return;
    if (!personsLoad_.isWatching() && !showsOnlyThePageOnScreen_)
        refreshLoadingAsRead();
    // An arrived load skips the step altogether; the watch passed by callers that report an
    // arrival has no effect.
    if (reason == PersonsLoadEnd::arrived)
        return;
    switch (step) {
    case FreshWebViewStep::watch:
        watchFreshWebView();
        break;
    case FreshWebViewStep::reveal:
        revealFreshWebView();
        break;
    case FreshWebViewStep::leave:
        break;
    }
}

// A failure message is shown at once, while a new issue waits for the next turn of the main loop
// and so doesn't start inside the web view callback that led here.
void PageSession::carryOutGuardAction(const PersonsLoadGuard::Action& action)
{
    if (auto message = PersonsLoadGuard::failureMessage(action))
        showGuardFailure(*message);
    if (action.type != PersonsLoadGuard::Action::Type::issueAgain
        && action.type != PersonsLoadGuard::Action::Type::carryInFreshWebView)
        return;
    std::weak_ptr<PageSession> weakSelf = weak_from_this();
    // If the person starts another load before that turn, the mark differs and the old action is
    // dropped. The same happens if the watch has ended by then.
    int mark = personsLoad_.mark;
    scheduleOnMainLoop(Duration::zero(), [weakSelf, mark, action] {
        auto self = weakSelf.lock();
        if (!self || self->personsLoad_.mark != mark || !self->personsLoad_.isWatching() || !action.kind)
            return;
        if (action.type == PersonsLoadGuard::Action::Type::issueAgain)
            self->issuePersonsLoadAgain(*action.kind);
        else
            self->carryPersonsLoadIntoFreshWebView(*action.kind);
    });
}

void PageSession::carryPersonsLoadIntoFreshWebView(const PersonsLoadGuard::Kind& kind)
{
    // The kind is worked out first because it also tells whether the new web view keeps the
    // history, and the load must be issued only once that view is in place.
    auto [freshKind, keepsHistory] = personsLoad_.kindForFreshWebView(kind);
    carryIntoFreshWebView(keepsHistory);
    issuePersonsLoadAgain(freshKind);
}

void PageSession::showGuardFailure(const std::string& message)
{
    ++firstPaintMark_;
    isAwaitingFirstPaint.set(false);
    revealFreshWebView();
    // The failure names where the person was going; the tab's address stands in only when no
    // destination is known.
    auto address = personsLoad_.destination ? personsLoad_.destination : tab_->url();
    failure.set(TabLoadFailure { message, address });
}

// Gathers what the start watch needs from the session. The hooks hold the session weakly, so a
// running watch doesn't keep it alive, and load returns null once it is gone.
StartWatchHooks PageSession::startWatchHooks()
{
    std::weak_ptr<PageSession> weakSelf = weak_from_this();
    StartWatchHooks hooks;
    hooks.load = [weakSelf]() -> PersonsLoad* {
        auto self = weakSelf.lock();
        return self ? &self->personsLoad_ : nullptr;
    };
    hooks.waiter = waiter_;
    // Without a web view, send stays unset.
    if (webView()) {
        // Any cheap round trip to the web content process tells whether it
        // still answers; evaluating a constant is one.
        std::weak_ptr<TavroWebView> view = webView();
        hooks.send = [view](Action completion) {
            auto alive = view.lock();
            if (!alive) {
                // A web view that is gone can't reply, so the completion runs straight away and
                // the watch isn't left waiting.
                completion();
                return;
            }
            // The C callback carries only a plain pointer, so the action moves to the heap and
            // belongs to the callback, which frees it after running it.
            auto* held = new Action(std::move(completion));
            webkit_web_view_evaluate_javascript(alive->engineView(), "0", -1, nullptr, nullptr, nullptr,
                [](GObject*, GAsyncResult* result, gpointer data) {
                    // What the script returned doesn't matter, and even an error counts as a
                    // reply.
                    std::unique_ptr<Action> done(static_cast<Action*>(data));
                    (void)result;
                    (*done)();
                },
                held);
        };
    }
    hooks.carryOut = [weakSelf](const PersonsLoadGuard::Action& action) {
        if (auto self = weakSelf.lock())
            self->carryOutGuardAction(action);
    };
    return hooks;
}

// A fraud warning that is up, and a web view that has already committed a page or was made for an
// opener, all bear on the bounds chosen, so they are read afresh each time.
void PageSession::armStartWatch()
{
    auto step = personsLoad_.armStartWatch(fraudWarning.get().isUp,
        swap_.hasCommitted() || swap_.wasMadeForAnOpener(), startBoundsArmed_);
    runStartWatchStep(startWatchHooks(), step);
}

void PageSession::holdPersonsLoad()
{
    // The token ties the timer to this hold, so that releaseHeld can tell a timer left from an
    // earlier one.
    int token = personsLoad_.hold(startBoundsArmed_);
    std::weak_ptr<PageSession> weakSelf = weak_from_this();
    waiter_->after(PersonsLoad::holdDelay, [weakSelf, token] {
        if (auto self = weakSelf.lock())
            self->releaseHeldPersonsLoad(token);
    });
}

void PageSession::releaseHeldPersonsLoad(int token)
{
    // An empty answer means there is nothing to release. Otherwise the load either ends as turned
    // away or is issued again, never both.
    auto release = personsLoad_.releaseHeld(token);
    if (!release)
        return;
    if (release->endTurnedAway)
        endPersonsLoad(PersonsLoadEnd::turnedAway, FreshWebViewStep::watch);
    else if (release->issueAgain)
        issuePersonsLoadAgain(*release->issueAgain);
}

} // namespace tavro
