/*
 * Decides, one callback at a time, what the model is told and what the driver does with its
 * closures, without doing any of it itself. Each input changes a few flags and yields a step of
 * events and actions. The flags mirror which closures the driver holds, so it must carry out every
 * action, in order, for them to stay true. An update can wait in two ways, as an immediate install
 * or as a kept reply, and a request to install uses whichever is there.
 */
#include "updates/UpdateDriverLogic.h"

#include <algorithm>

namespace tavro {

using Input = UpdateDriverInput::Kind;
using Act = UpdateDriverAction::Kind;
using Ev = UpdateEvent::Kind;

// Codes count only within the updater's own domain: 1001 there means no failure, while 1001 from
// any other domain is a plain failure.
std::optional<UpdateFailure> classifyUpdateError(const std::string& domain, int code)
{
    if (domain == UpdateDriverLogic::errorDomain) {
        if (code == UpdateDriverLogic::noUpdateErrorCode)
            return std::nullopt;
        if (code == UpdateDriverLogic::cannotUpdateHereErrorCode || code == UpdateDriverLogic::cannotUpdateHereTooErrorCode)
            return UpdateFailure::cannotUpdateHere;
    }
    return UpdateFailure::failed;
}

// Announces the version as staged and holds the incoming reply until the person decides. Earlier
// consent is cleared, or the next readyToInstall would install this version unasked.
void UpdateDriverLogic::offer(const UpdateVersion& version, UpdateDriverStep& step)
{
    step.events.push_back(UpdateEvent::staged(version));
    // An older open offer is closed before the new one is held.
    if (hasKeptReply)
        step.actions.push_back(UpdateDriverAction::answerKept(UpdateDriverChoice::dismiss));
    step.actions.push_back(UpdateDriverAction::of(Act::keepIncoming));
    hasKeptReply = true;
    choseInstall = false;
    offered = true;
}

UpdateDriverStep UpdateDriverLogic::handle(const UpdateDriverInput& input)
{
    UpdateDriverStep step;
    auto reportFailure = [&](const std::string& domain, int code) {
        if (auto failure = classifyUpdateError(domain, code))
            step.events.push_back(UpdateEvent::failedWith(*failure));
    };
    switch (input.kind) {
    case Input::foundValidUpdate:
        // Remembered because readyToInstall brings no version of its own.
        foundVersion = input.version;
        step.events.push_back(UpdateEvent::of(Ev::found));
        break;
    case Input::aborted:
        // Losing an install that was already waiting is told as a withdrawal, whatever the error
        // code says.
        if (hasImmediateInstall) {
            hasImmediateInstall = false;
            step.events.push_back(UpdateEvent::of(Ev::withdrawn));
            step.actions.push_back(UpdateDriverAction::of(Act::dropImmediateInstall));
        } else {
            reportFailure(input.errorDomain, input.errorCode);
        }
        break;
    case Input::willInstallOnQuit:
        hasImmediateInstall = true;
        step.events.push_back(UpdateEvent::staged(input.version));
        step.actions.push_back(UpdateDriverAction::of(Act::keepImmediateInstall));
        break;
    case Input::updateFound:
        foundVersion = input.version;
        // The update now shown takes the place of the waiting install, whose closure is dropped
        // before the new reply is dealt with.
        if (hasImmediateInstall) {
            hasImmediateInstall = false;
            step.events.push_back(UpdateEvent::of(Ev::withdrawn));
            step.actions.push_back(UpdateDriverAction::of(Act::dropImmediateInstall));
        }
        // An update already downloaded or installing is offered to the person. One not yet
        // downloaded is answered with install at once, which starts the download without asking.
        if (input.stage != UpdateDriverStage::notDownloaded) {
            offer(input.version, step);
        } else if (input.informationOnly) {
            step.events.push_back(UpdateEvent::of(Ev::none));
            step.actions.push_back(UpdateDriverAction::answerIncoming(UpdateDriverChoice::dismiss));
        } else {
            step.events.push_back(UpdateEvent::of(Ev::found));
            step.actions.push_back(UpdateDriverAction::answerIncoming(UpdateDriverChoice::install));
        }
        break;
    case Input::errorShown:
        reportFailure(input.errorDomain, input.errorCode);
        step.actions.push_back(UpdateDriverAction::of(Act::acknowledge));
        break;
    case Input::installingShown:
        hasRetryQuit = input.canRetryQuit;
        step.actions.push_back(UpdateDriverAction::of(input.canRetryQuit ? Act::keepRetryQuit : Act::dropRetryQuit));
        break;
    case Input::noUpdateFound:
        step.events.push_back(UpdateEvent::of(Ev::none));
        break;
    // A cycle must not end in silence: foundValidUpdate followed directly by this gives found,
    // then failed, whereas noUpdateFound followed by this adds nothing. A kept reply is not
    // touched.
    case Input::cycleFinished:
        if (hasImmediateInstall) {
            hasImmediateInstall = false;
            step.events.push_back(UpdateEvent::of(Ev::withdrawn));
            step.actions.push_back(UpdateDriverAction::of(Act::dropImmediateInstall));
        } else if (!cycleReported) {
            step.events.push_back(UpdateEvent::failedWith(UpdateFailure::failed));
        }
        break;
    case Input::readyToInstall:
        // Consent given through installRequested is used here without asking again. With neither
        // consent nor a known version there is nothing to offer, so the reply is dismissed.
        if (choseInstall)
            step.actions.push_back(UpdateDriverAction::answerIncoming(UpdateDriverChoice::install));
        else if (foundVersion)
            offer(*foundVersion, step);
        else
            step.actions.push_back(UpdateDriverAction::answerIncoming(UpdateDriverChoice::dismiss));
        break;
    case Input::notFoundShown:
        step.events.push_back(UpdateEvent::of(Ev::none));
        step.actions.push_back(UpdateDriverAction::of(Act::acknowledge));
        break;
    case Input::installDismissed: {
        // Read before the flags are cleared, since the actions depend on the old values. After the
        // person chose install the kept reply is already spent, so the event is sent but there is
        // no reply to drop.
        bool wasKept = hasKeptReply, wasRetry = hasRetryQuit;
        bool anySet = hasKeptReply || choseInstall || hasRetryQuit || offered;
        hasKeptReply = choseInstall = hasRetryQuit = offered = false;
        if (anySet)
            step.events.push_back(UpdateEvent::of(Ev::withdrawn));
        if (wasKept)
            step.actions.push_back(UpdateDriverAction::of(Act::dropKept));
        if (wasRetry)
            step.actions.push_back(UpdateDriverAction::of(Act::dropRetryQuit));
        break;
    }
    case Input::installRequested:
        step.events.push_back(UpdateEvent::of(Ev::installBegan));
        // The immediate install goes first, then the kept reply, then another try at quitting. The
        // reply is cleared because it can be answered only once; the other two stay set and can be
        // called again.
        if (hasImmediateInstall) {
            step.actions.push_back(UpdateDriverAction::of(Act::callImmediateInstall));
        } else if (hasKeptReply) {
            hasKeptReply = false;
            choseInstall = true;
            step.actions.push_back(UpdateDriverAction::answerKept(UpdateDriverChoice::install));
        } else if (hasRetryQuit) {
            step.actions.push_back(UpdateDriverAction::of(Act::callRetryQuit));
        }
        break;
    }

    // Runs after the switch because the cycleFinished case still needs the old value. Found and
    // installBegan do not count as an outcome, so a cycle with only those still ends as failed.
    if (input.kind == Input::cycleFinished) {
        cycleReported = false; // a new cycle begins
    } else {
        bool reported = std::any_of(step.events.begin(), step.events.end(), [](const UpdateEvent& e) {
            return e.kind == Ev::staged || e.kind == Ev::failed || e.kind == Ev::none || e.kind == Ev::withdrawn;
        });
        if (reported)
            cycleReported = true;
    }
    return step;
}

} // namespace tavro
