/*
 * Decides what follows when a watched load ends, by counting drops in the current web view and
 * fresh web views used so far. Both counts live until the watch stops, which clears them together
 * with the watched kind.
 */
#include "engine/PersonsLoadGuard.h"

namespace tavro {

PersonsLoadGuard::Action PersonsLoadGuard::loadEnded(PersonsLoadEnd reason)
{
    if (!waitingFor)
        return Action::none();
    // Copied because stopping the watch clears `waitingFor`, while the returned action still has
    // to name the load.
    const Kind kind = *waitingFor;
    auto stopWatching = [this](bool keepFormStopped) {
        waitingFor.reset();
        dropsInThisWebView = 0;
        freshWebViewsSoFar = 0;
        sendsAForm = false;
        formWasStopped = keepFormStopped;
    };

    // Every other reason is final, so nothing is retried.
    if (reason != PersonsLoadEnd::dropped && reason != PersonsLoadEnd::didNotStart) {
        stopWatching(false);
        return Action::none();
    }
    if (sendsAForm) {
        // Issuing a form again would send it twice.
        stopWatching(true);
        return { Action::Type::formStopped, kind };
    }
    // A load that did not start is never tried again in the same web view:
    // whatever holds it there would hold it again.
    if (reason == PersonsLoadEnd::dropped && freshWebViewsSoFar == 0) {
        // Repeated drops give issue again, first fresh web view, second fresh web view, give up. A
        // load that never starts skips the first of these.
        if (dropsInThisWebView < 1) {
            ++dropsInThisWebView;
            return { Action::Type::issueAgain, kind };
        }
        freshWebViewsSoFar = 1;
        dropsInThisWebView = 0;
        return { Action::Type::carryInFreshWebView, kind };
    }
    if (freshWebViewsSoFar > 1) {
        stopWatching(false);
        return { Action::Type::giveUp, kind };
    }
    ++freshWebViewsSoFar;
    dropsInThisWebView = 0;
    return { Action::Type::carryInFreshWebView, kind };
}

void PersonsLoadGuard::retarget(const Kind& kind)
{
    // The counts are kept, so a changed target gains no extra tries.
    if (waitingFor && *waitingFor != kind)
        waitingFor = kind;
}

void PersonsLoadGuard::noteSendsAForm()
{
    // Once set, this stays until the watch stops.
    if (waitingFor)
        sendsAForm = true;
}

std::optional<std::string> PersonsLoadGuard::failureMessage(const Action& action)
{
    switch (action.type) {
    case Action::Type::giveUp:
        return std::string(gaveUpMessage);
    case Action::Type::formStopped:
        return std::string(formStoppedMessage);
    case Action::Type::issueAgain:
    case Action::Type::carryInFreshWebView:
    case Action::Type::none:
        break;
    }
    return std::nullopt;
}

} // namespace tavro
