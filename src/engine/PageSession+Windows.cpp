// Windows a page opens and closes. The browser never opens a browser window
// for a page: a request becomes a new tab, a pop-up shown over the page's
// tab, or a blocked window listed in the page notes.
#include "engine/PageSession.h"

#include "engine/ComparableAddress.h"
#include "engine/NavigationFacts.h"
#include "engine/PageMoveInputs.h"
#include "engine/TavroWebView.h"
#include "engine/WindowRequest.h"
#include "engine/WindowVerdict.h"

namespace tavro {

namespace {
// A menu choice and the window request the engine makes of it are one IPC
// round apart; a second is ample on a busy machine and short enough that a
// later request cannot pass for the choice.
constexpr auto menuMarkLifetime = std::chrono::seconds(1);
constexpr auto seededInputAge = std::chrono::seconds(1);
}

WindowRequest PageSession::windowRequest(const NavigationAction& action) const
{
    auto facts = NavigationFacts::from(action);
    WindowRequest request;
    request.isLinkActivation = action.type == NavigationAction::Type::linkActivated;
    request.scripted = seams_.standsInForThePerson ? false : facts.scripted;
    request.commandDown = isCommandClick(action);
    request.shiftDown = action.shiftKey;
    request.fromPopup = isPopup_;
    request.siteAllows = seams_.standsInForThePerson || siteAllowsPopups();
    return request;
}

void PageSession::noteBlockedWindow(const std::optional<Url>& address)
{
    if (!address)
        return;
    auto asLoaded = addressAsLoaded(*address, {});
    if (!asLoaded.isHTTPOrHTTPS() || !asLoaded.lowercasedHost())
        return;
    auto opener = popupOpener_.lock();
    PageSession& listing = opener ? *opener : *this;
    listing.noteBlocked(BlockedItem::Kind::window, *address);
}

std::shared_ptr<TavroWebView> PageSession::createWebView(TavroWebView& view, const WebViewConfiguration& configuration,
    const NavigationAction& action)
{
    if (&view != webView().get())
        return nullptr;
    if (auto mark = std::exchange(menuDownloadMark_, std::nullopt)) {
        // A download item runs the open item too: its open mark is no longer
        // the person's choice of a window.
        menuOpenMark_.reset();
        if (clock() - mark->armedAt <= menuMarkLifetime) {
            startMenuDownload(mark->kind, action.request);
            return nullptr;
        }
    }
    auto request = windowRequest(action);
    request.chosenFromMenu = takeMenuOpenMark(action.request.url);
    auto verdict = windowVerdict(request, activity_, clock());
    switch (verdict) {
    case WindowVerdict::popup: {
        auto owner = host_.lock();
        if (!owner) {
            noteBlockedWindow(action.request.url);
            return nullptr;
        }
        auto popup = openedForPopup(*this, configuration);
        popup->reloadsWith_ = action.request.url;
        bool plainLink = action.type == NavigationAction::Type::linkActivated && !NavigationFacts::from(action).scripted;
        if (!plainLink && !isPopup_ && activity_.lastInput && !activity_.inputSpent
            && clock() - activity_.lastInput->at <= seededInputAge)
            popup->personsStandingSeededAt_ = clock();
        std::optional<std::pair<int, int>> size;
        if (action.requestedWidth && action.requestedHeight)
            size = std::pair(*action.requestedWidth, *action.requestedHeight);
        if (owner->attachPopup(*this, popup, size)) {
            spendInput();
            // The engine tells the size the page asked for only once the
            // window exists.
            std::weak_ptr<PageSession> weakPopup = popup;
            auto view = popup->webView();
            popup->observations_.push_back(view->requestedWindowSizeChanged.connect([weakPopup] {
                auto page = weakPopup.lock();
                auto owner = page ? page->host_.lock() : nullptr;
                if (!page || !owner || !page->webView())
                    return;
                if (auto asked = page->webView()->requestedWindowSize())
                    owner->popupAskedForSize(*page, *asked);
            }));
            return view;
        }
        popup->unloadWebView(false);
        noteBlockedWindow(action.request.url);
        return nullptr;
    }
    case WindowVerdict::blocked:
        noteBlockedWindow(action.request.url);
        return nullptr;
    case WindowVerdict::tab:
    case WindowVerdict::backgroundTab:
        break;
    }

    std::optional<DownloadAsker> asker;
    if (action.sourceIsMainFrame) {
        asker = DownloadAsker::page();
    } else {
        std::optional<std::string> host;
        if (action.sourceHost && !action.sourceHost->empty()) {
            host = *action.sourceHost;
            for (char& c : *host)
                c = char(g_ascii_tolower(c));
        }
        asker = DownloadAsker::frame(host);
    }
    spendInput();
    if (auto owner = host_.lock()) {
        owner->openInNewTab(action.request, *this, verdict == WindowVerdict::backgroundTab, asker);
        return nullptr;
    }
    nameLoad(action.request.url, asker, true);
    namedLoad_.forgetStanding();
    showsOnlyThePageOnScreen_ = false;
    if (webView()) {
        namedLoad_.noteIssued();
        storeNamedNavigation(webView()->loadRequest(action.request));
        loadingAsRead.set(webView()->isLoading());
    }
    return nullptr;
}

void PageSession::webViewDidClose(TavroWebView& view)
{
    if (&view != webView().get() || !wasOpenedAsWindow_)
        return;
    if (auto owner = host_.lock())
        owner->pageClosedWindow(*this);
}

bool PageSession::savesVideos(TavroWebView&)
{
    auto owner = host_.lock();
    return owner && owner->savesVideos();
}

void PageSession::menuDownloadChosen(TavroWebView& view, MenuDownload kind)
{
    if (&view != webView().get())
        return;
    menuDownloadMark_ = MenuDownloadMark { kind, clock() };
}

void PageSession::menuOpenChosen(TavroWebView& view, const Url& address)
{
    if (&view != webView().get())
        return;
    menuOpenMark_ = MenuOpenMark { address, clock() };
}

bool PageSession::takeMenuOpenMark(const Url& requested)
{
    if (!menuOpenMark_)
        return false;
    if (clock() - menuOpenMark_->armedAt > menuMarkLifetime) {
        menuOpenMark_.reset();
        return false;
    }
    // Only the address the person chose passes for the choice: a script's
    // window that comes first neither borrows the mark nor spends it.
    if (!isSameComparableAddress(menuOpenMark_->address, requested))
        return false;
    menuOpenMark_.reset();
    return true;
}

} // namespace tavro
