// The decision on a response: show it, turn it into a download the site or
// the person allows, or refuse it.
#include "engine/PageSession.h"

#include "engine/TavroWebView.h"

namespace tavro {

// Each path answers the decision once: it is ignored, used for showing, or kept until the download
// question is settled. A response for a view that is no longer current changes no session state.
void PageSession::decidePolicyForNavigationResponse(TavroWebView& view, const NavigationResponse& response, PolicyDecision decision)
{
    if (&view != webView().get()) {
        decision.ignore();
        return;
    }
    bool missing = false;
    // The count is spent before the stopped-move check, so a stopped main-frame response still
    // uses one up.
    if (response.isForMainFrame && seams_.missingResponses > 0) {
        --seams_.missingResponses;
        missing = true;
    }
    if (response.isForMainFrame && isStoppedMove(nullptr, response.url)) {
        decision.ignore();
        noteNavigationEnded(response.url, nullptr);
        return;
    }
    if (missing) {
        decision.ignore();
        noteMissingResponse(response.isForMainFrame, nullptr, response.url);
        return;
    }
    // An attachment becomes a download only in the main frame. In a subframe, an attachment of a
    // type the view can show is displayed.
    bool becomesDownload = !response.canShowMIMEType || (response.isForMainFrame && response.isAttachment);
    if (!becomesDownload) {
        if (response.isForMainFrame) {
            takeResponseAsker(response.url);
            // Statuses 204 and 205 bring no new page, so no commit would end the watch on the
            // person's load.
            if (personsLoad_.isWatching() && (response.statusCode == 204 || response.statusCode == 205))
                endPersonsLoad(PersonsLoadEnd::failed, FreshWebViewStep::watch);
        }
        decision.use();
        return;
    }

    bool followsARealClick = false;
    std::optional<DownloadAsker> asker = DownloadAsker::frame(std::nullopt);
    if (response.isForMainFrame) {
        if (personsLoad_.isWatching())
            endPersonsLoad(PersonsLoadEnd::turnedAway, FreshWebViewStep::leave);
        followsARealClick = responseFollowsRealClick(response.url);
        asker = takeResponseAsker(response.url);
    }
    auto owner = host_.lock();
    if (!owner) {
        refuseDownloadResponse(response, std::move(decision));
        return;
    }
    auto request = makeDownloadRequest(response.suggestedFilename.empty() ? std::nullopt
                                                                          : std::optional(response.suggestedFilename),
        response.url, asker, followsARealClick);
    std::weak_ptr<PageSession> weakSelf = weak_from_this();
    // The decision has to outlive this call, because the answer comes from the coroutine later.
    auto held = std::make_shared<PolicyDecision>(std::move(decision));
    spawn([weakSelf, request, response, held]() -> Task<void> {
        bool allowed = false;
        if (auto self = weakSelf.lock()) {
            if (auto owner = self->host_.lock()) {
                // The session is released before the wait, so an open question does not keep a
                // closed page alive. It is locked again afterwards, and an allowed download goes
                // ahead even if the session is gone.
                self.reset();
                allowed = co_await owner->askAboutDownload(weakSelf, request);
            }
        }
        if (allowed) {
            if (auto self = weakSelf.lock())
                self->downloadStarts_.responseAllowed(response.url);
            held->download();
            co_return;
        }
        if (auto self = weakSelf.lock())
            self->refuseDownloadResponse(response, std::move(*held));
        else
            held->ignore();
    });
}

void PageSession::refuseDownloadResponse(const NavigationResponse& response, PolicyDecision decision)
{
    // A refused subframe response leaves the page around it, and its state, untouched.
    if (!response.isForMainFrame) {
        decision.ignore();
        return;
    }
    // The new mark makes a pending first-paint timeout stale, since this response will paint
    // nothing.
    ++firstPaintMark_;
    isAwaitingFirstPaint.set(false);
    httpsAttempts_.settle(response.url);
    applyContentBlockingForNavigation(response.url, nullptr);
    // The restart of the dialog count was waiting for a commit this response will not bring.
    dialogsStartAgainAtCommit_ = false;
    decision.ignore();
    checkForNothingToShow();
}

} // namespace tavro
