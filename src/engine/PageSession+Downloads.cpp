// The session's side of downloads: the refusal that holds for the rest of a
// visit (read and set by the live pages' download question), the facts an
// owed question keeps, and downloads chosen from the context menu, which the
// person already chose and so only the site's stored answer can refuse.
#include "engine/PageSession.h"

#include "engine/TavroWebView.h"
#include "site/SitePermissionStore.h"
#include "site/SiteSettings.h"
#include <webkit/webkit.h>

namespace tavro {

namespace {

constexpr const char* refusedBySiteMessage = "Downloads from this site are set to Don\u2019t Allow in its site menu.";

// The file name a download from the menu starts with: the last component of
// its address's path, as the engine's own request gives it.
std::optional<std::string> lastPathComponent(WebKitDownload* download)
{
    WebKitURIRequest* request = webkit_download_get_request(download);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    auto address = uri ? Url::parse(uri) : std::nullopt;
    if (!address)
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
    if (!owner) {
        webkit_download_cancel(download);
        return;
    }
    auto filename = lastPathComponent(download);
    if (kind == MenuDownload::video && !owner->savesVideos()) {
        webkit_download_cancel(download);
        return;
    }
    if (!isPrivate_) {
        auto& permissions = owner->sitePermissions();
        auto key = SiteSettings::storageHost(permissions, pageHost.value_or(""));
        if (!key.empty() && permissions.decision(SitePermissions::Kind::downloads, key) == false) {
            owner->recordRefusedDownload(download, filename.value_or(""), pageHost, refusedBySiteMessage);
            return;
        }
    }
    if (kind == MenuDownload::video)
        owner->trackSavedVideo(download, pageHost);
    else
        owner->trackDownload(download, pageHost);
}

} // namespace tavro
