// What the page asks of the program: new windows and closing its own,
// script dialogs, file choice, camera and microphone, sign-in, downloads, and
// the end of its content process. Each question the engine waits on is held
// (with a reference on the engine's object) until the delegate answers; every
// answer function answers exactly once, and one dropped unanswered gives the
// negative answer. Without a delegate the negative answer comes at once.
#include "engine/AnswerOnce.h"
#include "engine/DownloadHold.h"
#include "engine/FrameAttribution.h"
#include "engine/PageDialog.h"
#include "engine/TavroWebViewEngine.h"

namespace tavro {

namespace {

GtkWidget* createTrampoline(WebKitWebView*, WebKitNavigationAction* action, gpointer engine)
{
    return static_cast<TavroWebView::Engine*>(engine)->onCreate(action);
}

void closeTrampoline(WebKitWebView*, gpointer engine)
{
    static_cast<TavroWebView::Engine*>(engine)->onClose();
}

gboolean scriptDialogTrampoline(WebKitWebView*, WebKitScriptDialog* dialog, gpointer engine)
{
    return static_cast<TavroWebView::Engine*>(engine)->onScriptDialog(dialog);
}

gboolean runFileChooserTrampoline(WebKitWebView*, WebKitFileChooserRequest* request, gpointer engine)
{
    return static_cast<TavroWebView::Engine*>(engine)->onRunFileChooser(request);
}

gboolean permissionRequestTrampoline(WebKitWebView*, WebKitPermissionRequest* request, gpointer engine)
{
    return static_cast<TavroWebView::Engine*>(engine)->onPermissionRequest(request);
}

gboolean authenticateTrampoline(WebKitWebView*, WebKitAuthenticationRequest* request, gpointer engine)
{
    return static_cast<TavroWebView::Engine*>(engine)->onAuthenticate(request);
}

void downloadStartedTrampoline(WebKitNetworkSession*, WebKitDownload* download, gpointer engine)
{
    static_cast<TavroWebView::Engine*>(engine)->onDownloadStarted(download);
}

void webProcessTerminatedTrampoline(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer engine)
{
    static_cast<TavroWebView::Engine*>(engine)->onWebProcessTerminated();
}

// A script dialog the page waits on, with its web view kept alive until it
// is answered. The engine closes the dialog itself when the signal returns
// and the last reference goes, so an answer given during the signal only sets
// the result and gives our reference back; one given later closes the dialog
// (which answers the page) and then gives the reference back.
class PendingDialog {
public:
    PendingDialog(WebKitWebView* view, WebKitScriptDialog* dialog)
        : view_(GRef<WebKitWebView>::retain(view))
        , dialog_(webkit_script_dialog_ref(dialog))
    {
    }
    PendingDialog(const PendingDialog&) = delete;
    PendingDialog& operator=(const PendingDialog&) = delete;
    ~PendingDialog() { release(); }

    WebKitScriptDialog* dialog() const { return dialog_; }
    void signalReturned() { inSignal_ = false; }

    void finish(std::optional<bool> confirmed, const std::optional<std::string>& text = std::nullopt)
    {
        if (!dialog_)
            return;
        if (confirmed)
            webkit_script_dialog_confirm_set_confirmed(dialog_, *confirmed);
        // No text closes a prompt with null.
        if (text)
            webkit_script_dialog_prompt_set_text(dialog_, text->c_str());
        if (!inSignal_)
            webkit_script_dialog_close(dialog_);
        release();
    }

private:
    void release()
    {
        if (auto* dialog = std::exchange(dialog_, nullptr))
            webkit_script_dialog_unref(dialog);
    }

    GRef<WebKitWebView> view_;
    WebKitScriptDialog* dialog_; // our reference, until answered
    bool inSignal_ = true;
};

std::vector<std::string> localPaths(const std::optional<std::vector<Url>>& files)
{
    std::vector<std::string> paths;
    if (!files)
        return paths;
    for (const auto& file : *files) {
        if (file.scheme() != "file")
            continue;
        if (char* path = g_filename_from_uri(file.string().c_str(), nullptr, nullptr)) {
            paths.emplace_back(path);
            g_free(path);
        }
    }
    return paths;
}

std::optional<MediaCaptureType> captureType(WebKitUserMediaPermissionRequest* request)
{
    // Sharing the screen is not something a page may ask for here.
    if (webkit_user_media_permission_is_for_display_device(request))
        return std::nullopt;
    bool camera = webkit_user_media_permission_is_for_video_device(request);
    bool microphone = webkit_user_media_permission_is_for_audio_device(request);
    if (camera && microphone)
        return MediaCaptureType::cameraAndMicrophone;
    if (camera)
        return MediaCaptureType::camera;
    if (microphone)
        return MediaCaptureType::microphone;
    return std::nullopt;
}

bool isPasswordScheme(WebKitAuthenticationScheme scheme)
{
    return scheme == WEBKIT_AUTHENTICATION_SCHEME_HTTP_BASIC || scheme == WEBKIT_AUTHENTICATION_SCHEME_HTTP_DIGEST
        || scheme == WEBKIT_AUTHENTICATION_SCHEME_NTLM;
}

} // namespace

void TavroWebView::Engine::connectRequestSignals()
{
    connect(view.get(), "create", G_CALLBACK(createTrampoline));
    connect(view.get(), "close", G_CALLBACK(closeTrampoline));
    connect(view.get(), "script-dialog", G_CALLBACK(scriptDialogTrampoline));
    connect(view.get(), "run-file-chooser", G_CALLBACK(runFileChooserTrampoline));
    connect(view.get(), "permission-request", G_CALLBACK(permissionRequestTrampoline));
    connect(view.get(), "authenticate", G_CALLBACK(authenticateTrampoline));
    connect(view.get(), "web-process-terminated", G_CALLBACK(webProcessTerminatedTrampoline));
    connect(networkSession.get(), "download-started", G_CALLBACK(downloadStartedTrampoline));
    // Which frame asks: a page's web view carries the frame script before its
    // first load.
    if (owner.configuration_.hasPageRelays)
        FrameAttribution::install(view.get(), userContentManager.get());
}

GtkWidget* TavroWebView::Engine::onCreate(WebKitNavigationAction* action)
{
    auto keepAlive = owner.weak_from_this().lock();
    WebViewDelegate* delegate = owner.delegate_;
    auto facts = navigationFacts(action, true, false);
    if (!delegate || !facts)
        return nullptr;
    // The engine only accepts a view that shares this one's web process,
    // which `related-view` arranges; it also keeps the network session.
    WebViewConfiguration configuration =
        makeWebViewConfiguration(false, networkSession, true, owner.configuration_.contentRules);
    configuration.relatedView = GRef<WebKitWebView>::retain(view.get());
    auto created = delegate->createWebView(owner, configuration, *facts);
    // The engine borrows the widget; its owner is whoever holds `created`.
    return created ? created->widget() : nullptr;
}

void TavroWebView::Engine::onClose()
{
    auto keepAlive = owner.weak_from_this().lock();
    if (WebViewDelegate* delegate = owner.delegate_)
        delegate->webViewDidClose(owner);
}

gboolean TavroWebView::Engine::onScriptDialog(WebKitScriptDialog* dialog)
{
    auto keepAlive = owner.weak_from_this().lock();
    WebViewDelegate* delegate = owner.delegate_;
    auto pending = std::make_shared<PendingDialog>(view.get(), dialog);
    std::string message = carriedPageDialogText(webkit_script_dialog_get_message(dialog));
    FrameInfo frame = frameAskingFor(owner, FrameAttributionAsks::Request::dialog);

    switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_ALERT: {
        auto done = answerOnce<>([pending] { pending->finish(std::nullopt); }, [pending] { pending->finish(std::nullopt); });
        delegate ? delegate->runJavaScriptAlert(owner, message, frame, done) : done();
        break;
    }
    case WEBKIT_SCRIPT_DIALOG_CONFIRM: {
        auto answer = answerOnce<bool>([pending](bool confirmed) { pending->finish(confirmed); },
            [pending] { pending->finish(false); });
        delegate ? delegate->runJavaScriptConfirm(owner, message, frame, answer) : answer(false);
        break;
    }
    case WEBKIT_SCRIPT_DIALOG_PROMPT: {
        const char* defaultValue = webkit_script_dialog_prompt_get_default_text(dialog);
        std::optional<std::string> defaultText;
        if (defaultValue)
            defaultText = carriedPageDialogText(defaultValue);
        auto answer = answerOnce<std::optional<std::string>>(
            [pending](std::optional<std::string> text) { pending->finish(std::nullopt, text); },
            [pending] { pending->finish(std::nullopt); });
        delegate ? delegate->runJavaScriptTextInput(owner, message, defaultText, frame, answer) : answer(std::nullopt);
        break;
    }
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM: {
        // Dropped unanswered, the page stays: the negative answer.
        auto answer = answerOnce<bool>([pending](bool leave) { pending->finish(leave); },
            [pending] { pending->finish(false); });
        delegate ? delegate->runBeforeUnloadConfirm(owner, message, frame, answer) : answer(true);
        break;
    }
    }
    pending->signalReturned();
    return TRUE;
}

gboolean TavroWebView::Engine::onRunFileChooser(WebKitFileChooserRequest* request)
{
    auto keepAlive = owner.weak_from_this().lock();
    auto held = GRef<WebKitFileChooserRequest>::retain(request);
    auto answer = answerOnce<std::optional<std::vector<Url>>>(
        [held](std::optional<std::vector<Url>> files) {
            auto paths = localPaths(files);
            if (paths.empty()) {
                webkit_file_chooser_request_cancel(held.get());
                return;
            }
            std::vector<const char*> list;
            for (const auto& path : paths)
                list.push_back(path.c_str());
            list.push_back(nullptr);
            webkit_file_chooser_request_select_files(held.get(), list.data());
        },
        [held] { webkit_file_chooser_request_cancel(held.get()); });

    WebViewDelegate* delegate = owner.delegate_;
    if (!delegate) {
        answer(std::nullopt);
        return TRUE;
    }
    FileChoiceRequest facts;
    facts.allowsMultiple = webkit_file_chooser_request_get_select_multiple(request);
    // The engine's file input never asks for folders.
    facts.allowsDirectories = false;
    if (const gchar* const* types = webkit_file_chooser_request_get_mime_types(request)) {
        for (; *types; ++types)
            facts.acceptedMIMETypes.emplace_back(*types);
    }
    delegate->runOpenPanel(owner, facts, FrameInfo {}, answer);
    return TRUE;
}

gboolean TavroWebView::Engine::onPermissionRequest(WebKitPermissionRequest* request)
{
    auto keepAlive = owner.weak_from_this().lock();
    WebViewDelegate* delegate = owner.delegate_;
    std::optional<MediaCaptureType> type;
    if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request))
        type = captureType(WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request));
    // Only the camera and the microphone are asked about; every other
    // permission a page wants is refused.
    if (!delegate || !type) {
        webkit_permission_request_deny(request);
        return TRUE;
    }
    auto held = GRef<WebKitPermissionRequest>::retain(request);
    auto answer = answerOnce<bool>(
        [held](bool allowed) {
            allowed ? webkit_permission_request_allow(held.get()) : webkit_permission_request_deny(held.get());
        },
        [held] { webkit_permission_request_deny(held.get()); });
    FrameInfo frame = frameAskingFor(owner, FrameAttributionAsks::Request::capture);
    delegate->requestMediaCapturePermission(owner, frame.host.value_or(""), frame, *type, answer);
    return TRUE;
}

gboolean TavroWebView::Engine::onAuthenticate(WebKitAuthenticationRequest* request)
{
    auto keepAlive = owner.weak_from_this().lock();
    WebViewDelegate* delegate = owner.delegate_;
    // Only user names and passwords are asked for; other challenges (client
    // certificates and the like) go on without a credential.
    if (!delegate || !isPasswordScheme(webkit_authentication_request_get_scheme(request))) {
        webkit_authentication_request_cancel(request);
        return TRUE;
    }

    SignInRequest facts;
    if (const char* host = webkit_authentication_request_get_host(request))
        facts.host = host;
    facts.port = static_cast<int>(webkit_authentication_request_get_port(request));
    if (const char* realm = webkit_authentication_request_get_realm(request))
        facts.realm = realm;
    facts.isProxy = webkit_authentication_request_is_for_proxy(request);
    // The engine does not say how a proxy is reached: a proxy counts as
    // unencrypted. A server's challenge is encrypted when its origin is https.
    if (!facts.isProxy) {
        if (WebKitSecurityOrigin* origin = webkit_authentication_request_get_security_origin(request)) {
            const char* protocol = webkit_security_origin_get_protocol(origin);
            facts.isEncrypted = protocol && g_ascii_strcasecmp(protocol, "https") == 0;
            webkit_security_origin_unref(origin);
        }
    }
    std::string key = facts.host + ":" + std::to_string(facts.port) + ":" + facts.realm.value_or("")
        + (facts.isProxy ? ":proxy" : "");
    int& failures = signInFailures[key];
    failures = webkit_authentication_request_is_retry(request) ? failures + 1 : 0;
    facts.previousFailures = failures;

    auto held = GRef<WebKitAuthenticationRequest>::retain(request);
    auto answer = answerOnce<std::optional<Credential>>(
        [held](std::optional<Credential> credential) {
            if (!credential) {
                webkit_authentication_request_cancel(held.get());
                return;
            }
            // Kept for the session only: never written to the keyring.
            WebKitCredential* engineCredential = webkit_credential_new(credential->user.c_str(),
                credential->password.c_str(), WEBKIT_CREDENTIAL_PERSISTENCE_FOR_SESSION);
            webkit_authentication_request_authenticate(held.get(), engineCredential);
            webkit_credential_free(engineCredential);
        },
        [held] { webkit_authentication_request_cancel(held.get()); });
    delegate->didReceiveSignInRequest(owner, facts, answer);
    return TRUE;
}

void TavroWebView::Engine::onDownloadStarted(WebKitDownload* download)
{
    // The network session reports the downloads of every web view it serves.
    if (webkit_download_get_web_view(download) != view.get())
        return;
    auto keepAlive = owner.weak_from_this().lock();
    if (WebViewDelegate* delegate = owner.delegate_)
        delegate->didBecomeDownload(owner, download);
    else
        DownloadHold::refuse(download);
}

void TavroWebView::Engine::onWebProcessTerminated()
{
    auto keepAlive = owner.weak_from_this().lock();
    tracker.engineProcessEnded();
    if (WebViewDelegate* delegate = owner.delegate_)
        delegate->webContentProcessDidTerminate(owner);
}

} // namespace tavro
