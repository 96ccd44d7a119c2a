// The session's side of downloads: the refusal that holds for the rest of a
// visit (read and set by the live pages' download question), the facts an
// owed question keeps, the downloads the page starts by itself, which are
// held while the site's answer or the person decides, and downloads chosen
// from the context menu, which the person already chose and so only the
// site's stored answer can refuse.
#include "engine/PageSession.h"

#include "engine/DownloadHold.h"
#include "engine/TavroWebView.h"
#include "site/SitePermissionStore.h"
#include "site/SiteSettings.h"
#include <webkit/webkit.h>

#include <algorithm>

namespace tavro {

namespace {

constexpr const char* refusedBySiteMessage = "Downloads from this site are set to Don\u2019t Allow in its site menu.";

std::optional<Url> requestAddress(WebKitDownload* download)
{
    WebKitURIRequest* request = webkit_download_get_request(download);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    return uri ? Url::parse(uri) : std::nullopt;
}

// The file name a download refused at its start is listed with: the last
// component of its address's path, as the engine's own request gives it.
// A data: or blob: address has no path of a file.
std::optional<std::string> lastPathComponent(WebKitDownload* download)
{
    auto address = requestAddress(download);
    if (!address || address->scheme() == "data" || address->scheme() == "blob")
        return std::nullopt;
    std::string_view path = address->path();
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    auto slash = path.rfind('/');
    if (slash != std::string_view::npos)
        path.remove_prefix(slash + 1);
    return percentDecoded(path);
}

} // namespace

bool PageSession::hasShownAPage() const
{
    return (webView() && webView()->currentItem()) || swap_.showedAPageBefore();
}

std::optional<DownloadAsker> PageSession::recordedNavigationAsker() const
{
    return askers_.record ? askers_.record->asker : std::nullopt;
}

void PageSession::startMenuDownload(MenuDownload kind, const URLRequest& request)
{
    // A download chosen from the context menu, come back as a window request.
    if (!webView())
        return;
    auto pageHost = pageHostFor(request.url);
    // The engine reports the download as started (to every web view's
    // delegate) before it hands it back here; that report is not a download
    // of the page's own.
    startsMenuDownload_ = true;
    GRef<WebKitDownload> download = GRef<WebKitDownload>::adopt(
        webkit_web_view_download_uri(webView()->engineView(), request.url.string().c_str()));
    startsMenuDownload_ = false;
    bool reported = download && menuDownloadReported_ == download.get();
    menuDownloadReported_ = nullptr;
    if (download && !reported)
        menuDownloadsToCome_.push_back(download);
    if (download)
        takeMenuDownload(download.get(), kind, pageHost);
}

void PageSession::takeMenuDownload(WebKitDownload* download, MenuDownload kind, const std::optional<std::string>& pageHost)
{
    auto owner = host_.lock();
    if (!owner || (kind == MenuDownload::video && !owner->savesVideos())) {
        DownloadHold::refuse(download);
        return;
    }
    if (refuseBySitesAnswer(*owner, download, pageHost))
        return;
    if (kind == MenuDownload::video)
        owner->trackSavedVideo(download, pageHost);
    else
        owner->trackDownload(download, pageHost);
}

bool PageSession::refuseBySitesAnswer(PageSessionHost& owner, WebKitDownload* download,
    const std::optional<std::string>& pageHost)
{
    // A private tab never reads the site's answers.
    if (isPrivate_)
        return false;
    auto& permissions = owner.sitePermissions();
    auto key = SiteSettings::storageHost(permissions, pageHost.value_or(""));
    if (key.empty() || permissions.decision(SitePermissions::Kind::downloads, key) != false)
        return false;
    owner.recordRefusedDownload(download, lastPathComponent(download).value_or(""), pageHost, refusedBySiteMessage);
    return true;
}

void PageSession::didBecomeDownload(TavroWebView& view, WebKitDownload* download)
{
    // A web view the session no longer drives has no one to ask for.
    if (&view != webView().get()) {
        DownloadHold::refuse(download);
        return;
    }
    if (startsMenuDownload_) {
        menuDownloadReported_ = download;
        return;
    }
    auto menuDownload = std::find_if(menuDownloadsToCome_.begin(), menuDownloadsToCome_.end(),
        [download](const auto& held) { return held.get() == download; });
    if (menuDownload != menuDownloadsToCome_.end()) {
        menuDownloadsToCome_.erase(menuDownload);
        return;
    }
    ++firstPaintMark_;
    isAwaitingFirstPaint.set(false);
    dialogsStartAgainAtCommit_ = false;
    auto address = requestAddress(download);
    auto start = address ? downloadStarts_.take(*address) : DownloadStarts::Start {};
    if (!start.isAllowed) {
        askAboutPageDownload(download, address, start.action);
        return;
    }
    if (auto owner = host_.lock())
        owner->trackDownload(download, pageHostFor(std::nullopt));
    else
        DownloadHold::refuse(download);
    checkForNothingToShow();
}

void PageSession::askAboutPageDownload(WebKitDownload* download, const std::optional<Url>& address,
    const DownloadStarts::Action& action)
{
    auto owner = host_.lock();
    if (!owner) {
        DownloadHold::refuse(download);
        checkForNothingToShow();
        return;
    }
    // Nothing is written while the question is open.
    DownloadHold::hold(download);
    auto request = makeDownloadRequest(std::nullopt, address, action.asker, action.followsARealClick);
    // Only the page's own downloads read the site's answer; a foreign one is
    // asked every time.
    if (!request.isForeign && refuseBySitesAnswer(*owner, download, request.pageHost)) {
        checkForNothingToShow();
        return;
    }
    std::weak_ptr<PageSession> weakSelf = weak_from_this();
    auto held = GRef<WebKitDownload>::retain(download);
    spawn([weakSelf, held, request]() -> Task<void> {
        bool allowed = false;
        if (auto self = weakSelf.lock()) {
            if (auto owner = self->host_.lock()) {
                self.reset();
                allowed = co_await owner->askAboutDownload(weakSelf, request);
            }
        }
        auto self = weakSelf.lock();
        auto owner = self ? self->host_.lock() : nullptr;
        if (allowed && owner)
            owner->trackDownload(held.get(), request.pageHost);
        else
            DownloadHold::refuse(held.get());
        if (self)
            self->checkForNothingToShow();
    });
}

} // namespace tavro
