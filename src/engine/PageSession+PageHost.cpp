// Smaller duties other parts lean on: which site a request counts as coming
// from (a tab a page opened counts as its opener's until it shows a page of
// its own), the facts of a download request, leaving a page's full screen
// before the command bar opens, and the page's camera and microphone.
#include "engine/PageSession.h"

#include "engine/TavroWebView.h"

namespace tavro {

namespace {
constexpr auto fullScreenExitFallback = std::chrono::seconds(2);

std::optional<std::string> lowercasedNonEmpty(const std::optional<std::string>& text)
{
    if (!text || text->empty())
        return std::nullopt;
    std::string lower = *text;
    for (char& c : lower)
        c = char(g_ascii_tolower(c));
    return lower;
}
}

std::optional<std::string> PageSession::pageHostFor(const std::optional<Url>& address) const
{
    std::optional<Url> first = currentItemURL();
    if (!first)
        first = openedWith_;
    if (!first)
        first = address;
    if (!first || !first->host())
        return std::nullopt;
    return lowercasedNonEmpty(percentDecoded(*first->host()));
}

std::optional<std::string> PageSession::inheritedPageHost() const
{
    if (webView() && webView()->currentItem())
        return std::nullopt;
    if (swap_.showedAPageBefore())
        return std::nullopt;
    return lowercasedNonEmpty(openerPageHost_);
}

DownloadRequest PageSession::makeDownloadRequest(const std::optional<std::string>& filename, const std::optional<Url>& address,
    const std::optional<DownloadAsker>& asker, bool followsARealClick) const
{
    auto own = pageHostFor(address);
    auto inherited = inheritedPageHost();
    DownloadRequest request;
    request.filename = filename;
    request.pageHost = lowercasedNonEmpty(inherited ? inherited : own);
    bool showsAPage = webView() && (webView()->currentItem() || swap_.showedAPageBefore());
    if (inherited && own && !own->empty() && own != request.pageHost)
        request.fileHost = own;
    bool belongs = DownloadAsker::belongsToPage(asker, request.pageHost, showsAPage);
    request.isForeign = !belongs;
    if (!belongs && asker && asker->kind == DownloadAsker::Kind::frame)
        request.frameHost = lowercasedNonEmpty(asker->frameHost);
    request.followsARealClick = belongs && followsARealClick;
    return request;
}

void PageSession::afterLeavingFullScreen(Action action)
{
    if (!isPageFullScreen.get() || !webView()) {
        action();
        return;
    }
    bool waiting = !afterFullScreen_.empty();
    afterFullScreen_.push_back(std::move(action));
    if (waiting)
        return;
    int mark = ++fullScreenExitMark_;
    webView()->closeAllMediaPresentations();
    std::weak_ptr<PageSession> weakSelf = weak_from_this();
    delaySchedule_(fullScreenExitFallback, [weakSelf, mark] {
        auto self = weakSelf.lock();
        if (self && self->fullScreenExitMark_ == mark)
            self->runAfterFullScreen();
    });
}

} // namespace tavro
