// The store as host of its page sessions: what a page causes beyond its own
// web view (saving soon, visits, declared icons, a page that shows nothing)
// reaches the sidebar and the history only through these.
#include "store/BrowserStore.h"

#include "engine/PageSession.h"
#include "site/SitePermissionStore.h"
#include "site/SiteSettings.h"
#include "store/TypedText.h"

namespace tavro {

namespace {
// Half an hour, measured from the latest time stored in the visit and not from its first.
constexpr auto visitMergeWindow = std::chrono::seconds(1800);
// A matching visit further back than this is not found, and the page gets a new row even within
// the merge window.
constexpr size_t visitsSearchedForMerge = 8;
}

// Compares the object as well as the id, so another session that carries the id of a registered
// one does not pass.
bool BrowserStore::isRegisteredSession(const PageSession& candidate) const
{
    auto it = sessions_.find(candidate.id());
    return it != sessions_.end() && it->second.get() == &candidate;
}

void BrowserStore::sessionDidChange(PageSession& changed)
{
    // A pop-up that is not registered as a tab has no stored entry of its own, so its changes
    // neither save nor reach the callback.
    if (changed.isPopup() && !isRegisteredSession(changed))
        return;
    scheduleSave();
    if (onSessionChanged)
        onSessionChanged(changed.shared_from_this());
}

// Either refreshes a recent visit to the same address or adds a new one, so reloading a page does
// not fill the history. Private sessions leave before anything is stored.
void BrowserStore::recordVisit(PageSession& visited, const Url& address, const std::string& title)
{
    if (visited.isPrivate())
        return;
    // This comes before the check of the scheme, because a tab's interaction state is kept for
    // pages that never enter the history too.
    if (entryForTab(visited.id())) {
        visited.saveInteractionState();
        scheduleSave();
    }
    if (!address.isHTTPOrHTTPS())
        return;

    std::string visitTitle = title;
    if (visitTitle.empty())
        visitTitle = address.host() && !address.host()->empty() ? *address.host() : address.string();

    Date visitedAt = now();
    bool refreshed = false;
    for (auto& visit : latestVisits(visitsSearchedForMerge)) {
        // A visit at 10:00 that is repeated at 10:20 moves to 10:20, and one more at 10:45 still
        // merges, being 25 minutes later. A gap of exactly 30 minutes fails the strict comparison
        // and adds a row.
        if (visit->url() == address && visit->visitedAt() > visitedAt - visitMergeWindow) {
            visit->setVisitedAt(visitedAt);
            visit->setTitle(visitTitle);
            refreshed = true;
            break;
        }
    }
    if (!refreshed)
        modelContext_->insert(std::make_shared<HistoryEntry>(address, visitTitle, visitedAt));
    // A save may already be pending from the interaction state above; `scheduleSave` then leaves
    // that one in place.
    scheduleSave();
    if (fetchFavicon)
        fetchFavicon(address, visited.declaredIcon());
}

// Unlike `recordVisit`, this sets no time window: a page that has been open for hours can still
// retitle its visit, as long as the visit is among those searched. An empty title never replaces a
// stored one.
void BrowserStore::visitTitleChanged(PageSession& visited, const Url& address, const std::string& title)
{
    if (visited.isPrivate() || title.empty())
        return;
    for (auto& visit : latestVisits(visitsSearchedForMerge)) {
        if (visit->url() == address) {
            if (visit->title() != title) {
                visit->setTitle(title);
                scheduleSave();
            }
            // The search ends at the first visit with the address, even if its title was already
            // right, so other visits to the same page keep theirs.
            return;
        }
    }
}

// The address passed in is ignored: the icon is fetched for the committed page, and only if that
// is a web address.
void BrowserStore::sessionDeclaredIcon(PageSession& declaring, const Url&)
{
    if (declaring.isPrivate())
        return;
    const auto& warning = declaring.fraudWarning.get();
    if (!warning.isUp && warning.loadingIsTrusted && declaring.loadingAsRead.get())
        return; // recording the finished page's visit asks for its icon
    auto page = declaring.committedPage.get();
    if (!page || !page->isHTTPOrHTTPS())
        return;
    if (fetchFavicon)
        fetchFavicon(*page, declaring.declaredIcon());
}

void BrowserStore::sessionShowsNothing(PageSession& empty)
{
    for (auto& [tabID, popup] : popups_) {
        if (popup.session.get() == &empty) {
            detachPopup(tabID);
            return;
        }
    }
    if (!isRegisteredSession(empty))
        return;
    auto owner = entryForTab(empty.id());
    // A tab that still owes a download question stays open although its page is blank, since
    // closing it would take away the place where the question belongs.
    if (!owner || owedDownloadQuestions_.contains(owner->tabID()))
        return;
    // When the callback is set it takes over the closing entirely, and the store does not close
    // the entry itself.
    if (onCloseForItsPage)
        onCloseForItsPage(owner);
    else
        closeEntry(owner, false);
}

SitePermissionStore& BrowserStore::sitePermissions()
{
    return *sitePermissions_;
}

// An address opens at once if `askToOpenInOtherApp` has just stored a yes for it, or if its scheme
// is one of the four below. Otherwise the person is asked first.
void BrowserStore::openInOtherApp(PageSession& page, const Url& address)
{
    // The confirmation counts for this page and this exact address, and is used up before the
    // opening, so a second attempt has to ask again.
    if (auto it = confirmedExternalURLs_.find(page.id()); it != confirmedExternalURLs_.end() && it->second == address) {
        confirmedExternalURLs_.erase(it);
        if (openURL)
            openURL(address);
        return;
    }
    const auto& scheme = address.scheme();
    if (scheme == "mailto" || scheme == "tel" || scheme == "facetime" || scheme == "facetime-audio") {
        if (openURL)
            openURL(address);
        return;
    }
    std::weak_ptr<BrowserStore> weakStore = weak_from_this();
    std::weak_ptr<PageSession> weakPage = std::static_pointer_cast<PageSession>(page.shared_from_this());
    auto window = pageWindow(page);
    spawn([weakStore, weakPage, address, window]() -> Task<void> {
        auto store = weakStore.lock();
        if (!store || !store->askToOpen)
            co_return;
        bool allowed = co_await store->askToOpen(address, window);
        store = weakStore.lock();
        // The tab may have been closed while the question was up, so both the page and its entry
        // are looked up again, and a late yes for a closed tab opens nothing.
        auto page = weakPage.lock();
        if (allowed && store && page && store->entryForTab(page->id()) && store->openURL)
            store->openURL(address);
    });
}

// Asks before the page hands an address to another app, and stores a yes in
// `confirmedExternalURLs_`, where `openInOtherApp` finds and consumes it. With no page or no way
// to ask, the answer is no.
Task<bool> BrowserStore::askToOpenInOtherApp(std::weak_ptr<PageSession> weakPage, Url address)
{
    auto page = weakPage.lock();
    if (!page || !askToOpen)
        co_return false;
    Uuid pageID = page->id();
    bool isPopup = isAttachedPopup(*page);
    auto window = pageWindow(*page);
    // The id, the kind and the window are read first, because the coroutine gives up its hold on
    // the page here, so that waiting for an answer does not keep a closed page alive.
    page.reset();
    std::weak_ptr<BrowserStore> weakStore = weak_from_this();
    bool allowed = false;
    if (isPopup) {
        auto prompt = promptThrough<bool>(&BrowserStore::askToOpen, address);
        auto answer = co_await promptInTurn<bool>(weakPage, std::move(prompt));
        // A prompt that ends without an answer counts as a no.
        allowed = answer.value_or(false);
        auto store = weakStore.lock();
        if (!store)
            co_return false;
        if (allowed)
            store->confirmedExternalURLs_[pageID] = address;
        else
            store->confirmedExternalURLs_.erase(pageID);
        co_return allowed;
    }
    auto sheet = askToOpen(address, window);
    allowed = co_await std::move(sheet);
    auto store = weakStore.lock();
    if (!store)
        co_return false;
    page = weakPage.lock();
    // A yes counts only while the page still has an entry; otherwise the confirmation is dropped
    // below.
    if (allowed && page && store->entryForTab(page->id())) {
        store->confirmedExternalURLs_[pageID] = address;
        co_return true;
    }
    store->confirmedExternalURLs_.erase(pageID);
    co_return false;
}

void BrowserStore::openInNewTab(const URLRequest& request, PageSession& opener, bool inBackground,
    const std::optional<DownloadAsker>& asker)
{
    if (!request.url.isHTTPOrHTTPS())
        return;
    // For an attached pop-up this is the entry of the tab it hangs on, so links opened from a
    // pop-up are placed relative to that tab.
    auto openerEntry = entryOwning(opener);
    if (!openerEntry)
        return;
    auto target = spaceForOpenedTab(*openerEntry);
    if (!target)
        return;
    auto opened = openNewTab(request.url, *target, openerEntry);
    // The returned entry need not be one the store holds, and without a held entry there is no tab
    // to load into.
    if (!hasEntry(*opened))
        return;
    auto page = session(*opened);
    // The new page must carry the opener's download refusal and the click that opened it before
    // the load starts, because that load may itself turn into a download.
    page->inheritDownloadRefusal(opener);
    if (asker && asker->kind == DownloadAsker::Kind::page)
        page->setRealClickThatOpenedIt(request.url);
    // An opener that inherited a host passes that one on, so a chain of opened tabs keeps the host
    // it started from; only otherwise is the opener's own address used.
    auto openerHost = opener.inheritedPageHost();
    if (!openerHost)
        openerHost = opener.pageHostFor(opener.url.get());
    loadInTab(request.url, *opened, asker ? *asker : DownloadAsker::page(), openerHost);
    if (!inBackground && onOpenInForeground)
        onOpenInForeground(opened, openerEntry);
}

// A stored decision for the site answers first, without a prompt and even if the tab is not on
// screen. Private pages and requests without a page host skip it.
Task<bool> BrowserStore::askAboutDownload(std::weak_ptr<PageSession> weakPage, DownloadRequest request)
{
    auto page = weakPage.lock();
    if (!page)
        co_return false;
    if (!page->isPrivate() && request.pageHost) {
        auto key = SiteSettings::storageHost(*sitePermissions_, *request.pageHost);
        if (!key.empty()) {
            if (auto stored = sitePermissions_->decision(SitePermissions::Kind::downloads, key))
                co_return *stored;
        }
    }
    auto owner = entryOwning(*page);
    // A question needs a tab that some window shows; a download from any other tab is refused
    // without asking.
    if (!owner || !shownEntryIDs().contains(owner->id()) || !askToDownload)
        co_return false;
    if (isAttachedPopup(*page)) {
        page.reset();
        auto prompt = promptThrough<bool>(&BrowserStore::askToDownload, request);
        auto answer = co_await promptInTurn<bool>(weakPage, std::move(prompt));
        co_return answer.value_or(false);
    }
    auto window = pageWindow(*page);
    page.reset();
    auto sheet = askToDownload(request, window);
    co_return co_await std::move(sheet);
}

void BrowserStore::trackDownload(WebKitDownload* download, const std::optional<std::string>&)
{
    // The Library's download list is not part of this program yet: a download
    // the person allowed goes to the engine's own handling (the Downloads
    // folder), which the engine reports nowhere else.
    (void)download;
}

} // namespace tavro
