// A page's questions to the person: JavaScript dialogs (limited per visit),
// file inputs, camera and microphone, and sign-in. The session shows nothing
// itself: it asks its host, which asks on the window that shows the tab, and
// answers the engine exactly once, negatively when the session or host is gone.
#include "engine/PageSession.h"

#include "engine/TavroWebView.h"

namespace tavro {

namespace {

// The host a dialog names: its frame's, never the page's for a frame that is
// not known (the sheet then speaks for "This page").
std::string dialogHost(const FrameInfo& frame)
{
    return frame.isKnown ? frame.host.value_or("") : "";
}

} // namespace

void PageSession::askPageDialog(PageDialog dialog, std::function<void(PageDialogResult)> answer)
{
    // A dialog cancelled here is not counted, since the counter goes up only below this check.
    if (!host_.lock() || dialogLimit_.isStopped) {
        answer(PageDialogResult::cancel());
        return;
    }
    int shown = ++dialogLimit_.shown;
    int visit = dialogVisit_;
    // The first dialog of a visit gives shown = 1 and no offer to stop; from the second on, shown
    // is 2 or more and the offer is made.
    bool offerStop = shown >= 2;
    std::weak_ptr<PageSession> weakSelf = weak_from_this();
    // The task holds the session weakly and looks it up again when it runs, as the session or its
    // host may have gone by then.
    spawn([weakSelf, dialog, offerStop, visit, answer]() -> Task<void> {
        auto self = weakSelf.lock();
        auto owner = self ? self->host_.lock() : nullptr;
        if (!owner) {
            answer(PageDialogResult::cancel());
            co_return;
        }
        // The strong reference is dropped before the wait, so an open dialog does not keep the
        // session alive; the host stays held through owner.
        self.reset();
        auto [result, stopped] = co_await owner->showPageDialog(weakSelf, dialog, offerStop);
        // A stop counts only if it was offered and the visit is still the one that asked. A dialog
        // answered after the visit number has changed therefore cannot silence the new visit, and
        // the answer is passed on either way.
        if (auto again = weakSelf.lock(); again && offerStop && stopped && again->dialogVisit_ == visit)
            again->dialogLimit_.isStopped = true;
        answer(result);
    });
}

void PageSession::runJavaScriptAlert(TavroWebView& view, const std::string& message, const FrameInfo& frame,
    std::function<void()> done)
{
    // A web view the session no longer drives is answered at once, without a dialog and without
    // adding to the visit's count.
    if (&view != webView().get()) {
        done();
        return;
    }
    // An alert has no result to give, so closing, cancelling and a stopped limit all end in the
    // same call of done.
    askPageDialog(PageDialog { PageDialog::Kind::alert, message, std::nullopt, dialogHost(frame) },
        [done](PageDialogResult) { done(); });
}

void PageSession::runJavaScriptConfirm(TavroWebView& view, const std::string& message, const FrameInfo& frame,
    std::function<void(bool)> answer)
{
    if (&view != webView().get()) {
        answer(false);
        return;
    }
    askPageDialog(PageDialog { PageDialog::Kind::confirm, message, std::nullopt, dialogHost(frame) },
        [answer](PageDialogResult result) { answer(result.isOK); });
}

void PageSession::runJavaScriptTextInput(TavroWebView& view, const std::string& prompt,
    const std::optional<std::string>& defaultText, const FrameInfo& frame,
    std::function<void(std::optional<std::string>)> answer)
{
    if (&view != webView().get()) {
        answer(std::nullopt);
        return;
    }
    // Cancelling gives no text, which keeps it apart from an OK with an empty text.
    askPageDialog(PageDialog { PageDialog::Kind::prompt, prompt, defaultText, dialogHost(frame) },
        [answer](PageDialogResult result) { answer(result.isOK ? result.text : std::nullopt); });
}

void PageSession::runOpenPanel(TavroWebView& view, const FileChoiceRequest& request, const FrameInfo&,
    std::function<void(std::optional<std::vector<Url>>)> answer)
{
    // The host is checked here and again inside the task, because it can go away between the two.
    if (&view != webView().get() || !host_.lock()) {
        answer(std::nullopt);
        return;
    }
    FileChoice choice { request.allowsMultiple, request.allowsDirectories, request.acceptedMIMETypes };
    std::weak_ptr<PageSession> weakSelf = weak_from_this();
    spawn([weakSelf, choice, answer]() -> Task<void> {
        auto self = weakSelf.lock();
        auto owner = self ? self->host_.lock() : nullptr;
        if (!owner) {
            answer(std::nullopt);
            co_return;
        }
        self.reset();
        answer(co_await owner->askToChooseFiles(weakSelf, choice));
    });
}

void PageSession::requestMediaCapturePermission(TavroWebView& view, const std::string& originHost, const FrameInfo& frame,
    MediaCaptureType type, std::function<void(bool)> answer)
{
    if (&view != webView().get() || !host_.lock()) {
        answer(false);
        return;
    }
    // The current item's address is preferred; the web view's own address stands in only when
    // there is no current item address.
    auto page = currentItemURL();
    if (!page)
        page = view.url();
    // Any type other than camera alone or microphone alone is asked about as both together.
    SitePermissions::Kind kind = type == MediaCaptureType::camera ? SitePermissions::Kind::camera
        : type == MediaCaptureType::microphone                    ? SitePermissions::Kind::microphone
                                                                  : SitePermissions::Kind::cameraAndMicrophone;
    std::optional<std::string> pageHost = page && page->host() ? page->host() : std::nullopt;
    // Every frame of the session's web view is in the session's page. A
    // frame that is not known is asked about as another site's.
    auto request = frame.isKnown ? CaptureRequest::make(kind, originHost, std::nullopt, pageHost)
                                 : CaptureRequest::fromUnknownFrame(kind, pageHost);
    // When no request can be made from these hosts, capture is denied without asking the person.
    if (!request) {
        answer(false);
        return;
    }
    std::weak_ptr<PageSession> weakSelf = weak_from_this();
    auto asked = *request;
    spawn([weakSelf, asked, answer]() -> Task<void> {
        auto self = weakSelf.lock();
        auto owner = self ? self->host_.lock() : nullptr;
        if (!owner) {
            answer(false);
            co_return;
        }
        self.reset();
        answer(co_await owner->askAboutCapture(weakSelf, asked));
    });
}

void PageSession::didReceiveSignInRequest(TavroWebView& view, const SignInRequest& request,
    std::function<void(std::optional<Credential>)> answer)
{
    if (&view != webView().get()) {
        answer(std::nullopt);
        return;
    }
    SignInChallenge challenge { request.host, request.port, request.realm, request.isEncrypted, request.previousFailures,
        request.isProxy };
    // The recorded address counts only while its navigation is in flight. After the response, a
    // challenge is matched against the current item alone.
    std::optional<Url> inFlight = askers_.record && askers_.record->isInFlight ? askers_.record->url : std::nullopt;
    bool belongs = challenge.isForPage(inFlight, currentItemURL());
    // Whether the challenge concerns the person's own load is worked out now, before any wait, and
    // carried into the task with the challenge.
    bool forPersonsLoad = personsLoad_.isChallengeFor(challenge.host, challenge.isProxy,
        webView() ? webView()->url() : std::nullopt);
    // A challenge that names no host is never put to the person. It ends the person's load as
    // turned away only if it belongs to the page and to that load.
    if (challenge.host.empty()) {
        if (belongs && forPersonsLoad)
            endPersonsLoad(PersonsLoadEnd::turnedAway, FreshWebViewStep::watch);
        answer(std::nullopt);
        return;
    }
    // A challenge that does not belong to the page gets no credential, and the person's load is
    // left as it is.
    if (!belongs) {
        answer(std::nullopt);
        return;
    }
    std::weak_ptr<PageSession> weakSelf = weak_from_this();
    spawn([weakSelf, challenge, forPersonsLoad, answer]() -> Task<void> {
        auto self = weakSelf.lock();
        auto owner = self ? self->host_.lock() : nullptr;
        if (!owner) {
            answer(std::nullopt);
            co_return;
        }
        // With 0, 1 or 2 earlier failures the person is asked; at 3 the asking stops, and the
        // person's load, if this was its challenge, ends as stopped.
        if (challenge.previousFailures > 2) {
            if (forPersonsLoad)
                self->endPersonsLoad(PersonsLoadEnd::stopped, FreshWebViewStep::watch);
            answer(std::nullopt);
            co_return;
        }
        // The session is released only here because the branch above still needs it; from now on
        // the open question does not keep it alive.
        self.reset();
        auto credential = co_await owner->askToSignIn(weakSelf, challenge);
        // Declining to sign in ends the person's load, before the engine gets its answer. The
        // session is looked up anew, since it may have gone during the wait.
        if (!credential && forPersonsLoad) {
            if (auto again = weakSelf.lock())
                again->endPersonsLoad(PersonsLoadEnd::stopped, FreshWebViewStep::watch);
        }
        answer(credential);
    });
}

} // namespace tavro
