// What a page session asks of its host, the live pages: save soon, record
// a visit, fetch a declared icon, give up a page that shows nothing, open
// what the page asks for elsewhere, and the questions that need the person.
// A session holds its host weakly; a request to a host that went away does
// not happen.
#pragma once

#include "engine/DownloadAsker.h"
#include "engine/CaptureRequest.h"
#include "engine/DownloadRequest.h"
#include "engine/FileChoice.h"
#include "engine/PageDialog.h"
#include "engine/SignInChallenge.h"
#include "engine/WebViewDelegate.h"
#include "engine/URLRequest.h"
#include "platform/Task.h"
#include "platform/Url.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

typedef struct _WebKitDownload WebKitDownload;

namespace tavro {

class PageSession;
struct SitePermissionStore;

class PageSessionHost {
public:
    virtual ~PageSessionHost() = default;

    // The session's shown state changed: save soon and tell the windows.
    virtual void sessionDidChange(PageSession&) = 0;
    // The page at this address finished loading (or changed its address in
    // place): a history visit, unless the session is private.
    virtual void recordVisit(PageSession&, const Url&, const std::string& title) = 0;
    // The page whose visit was recorded has a (new) title: the visit shows
    // it. The engine often tells the title only after the load finished.
    virtual void visitTitleChanged(PageSession&, const Url&, const std::string& title) = 0;
    // The page declared an icon; the favicon store may fetch it.
    virtual void sessionDeclaredIcon(PageSession&, const Url&) = 0;
    // The session's web view has no page after its wait.
    virtual void sessionShowsNothing(PageSession&) = 0;
    // Whether videos may be downloaded from the web view's context menu.
    virtual bool savesVideos() const = 0;

    // An address of another app: opened at once when the person just
    // allowed it for this session, asked first otherwise.
    virtual void openInOtherApp(PageSession&, const Url&) = 0;
    // Asks whether the page may open another app; a yes is remembered once.
    virtual Task<bool> askToOpenInOtherApp(std::weak_ptr<PageSession>, Url) = 0;
    // A page's link or window that becomes a tab next to its opener.
    virtual void openInNewTab(const URLRequest&, PageSession& opener, bool inBackground,
        const std::optional<DownloadAsker>&) = 0;
    // Whether the site, or the person, allows a download of the page.
    virtual Task<bool> askAboutDownload(std::weak_ptr<PageSession>, DownloadRequest) = 0;
    // The engine started a download for the page; the download store takes it.
    virtual void trackDownload(WebKitDownload*, const std::optional<std::string>& sourceHost) = 0;
    // A video or audio file saved from the page's context menu.
    virtual void trackSavedVideo(WebKitDownload*, const std::optional<std::string>& sourceHost) = 0;
    // A download the site's stored answer refuses still leaves a row in the
    // downloads, failed with the message; the engine's download is cancelled.
    virtual void recordRefusedDownload(WebKitDownload*, const std::string& suggestedName,
        const std::optional<std::string>& sourceHost, const std::string& message) = 0;
    // A page's dialog on the window that shows it; with the stop box offered,
    // also whether the person ticked it. Cancel when no window can show it.
    virtual Task<std::pair<PageDialogResult, bool>> showPageDialog(std::weak_ptr<PageSession>, PageDialog, bool offerStop) = 0;
    // A page's file input, in the window's prompt turn.
    virtual Task<std::optional<std::vector<Url>>> askToChooseFiles(std::weak_ptr<PageSession>, FileChoice) = 0;
    // Camera and microphone, in the window's prompt turn unless the site's
    // stored answer decides.
    virtual Task<bool> askAboutCapture(std::weak_ptr<PageSession>, CaptureRequest) = 0;
    // A sign-in sheet for a server or proxy, in the window's prompt turn.
    virtual Task<std::optional<Credential>> askToSignIn(std::weak_ptr<PageSession>, SignInChallenge) = 0;
    // A page's window shown over the opener's tab; false when it cannot be.
    virtual bool attachPopup(PageSession& opener, const std::shared_ptr<PageSession>& popup,
        std::optional<std::pair<int, int>> size) = 0;
    // An attached pop-up's page said which size it wants (the engine tells it
    // only once the window exists).
    virtual void popupAskedForSize(PageSession& popup, std::pair<int, int> size) = 0;
    // The page closed its own window.
    virtual void pageClosedWindow(PageSession&) = 0;
    // The per-site answers (pop-ups, downloads, camera, microphone).
    virtual SitePermissionStore& sitePermissions() = 0;
};

} // namespace tavro
