// The host of the page sessions: what a page causes beyond its own web view
// (saving soon, visits, declared icons, a page that shows nothing, another
// app, a new tab, a download) reaches the sidebar, the history and the
// windows only through these.
#include "host/LivePages.h"

#include "engine/PageSession.h"
#include "site/SitePermissionStore.h"
#include "site/SiteSettings.h"
#include "store/BrowserStore.h"
#include "store/HistoryEntry.h"
#include "store/TypedText.h"

#include <webkit/webkit.h>

namespace tavro {

namespace {
constexpr auto visitMergeWindow = std::chrono::seconds(1800);
constexpr size_t visitsSearchedForMerge = 8;
}

// The id alone is not enough: the very object held in sessions_ must match, so another session
// carrying the same id does not count as registered.
bool LivePages::isRegisteredSession(const PageSession& candidate) const
{
    auto it = sessions_.find(candidate.id());
    return it != sessions_.end() && it->second.get() == &candidate;
}

void LivePages::sessionDidChange(PageSession& changed)
{
    // A pop-up still attached to a tab is not in sessions_, so its changes neither schedule a save
    // nor reach the windows.
    if (changed.isPopup() && !isRegisteredSession(changed))
        return;
    store_->scheduleSave();
    if (auto registered = windows())
        registered->sessionChanged(changed.shared_from_this());
}

void LivePages::recordVisit(PageSession& visited, const Url& address, const std::string& title)
{
    if (visited.isPrivate())
        return;
    // This comes before the check of the scheme, so a tab showing something other than a web page
    // still gets its interaction state saved, though no visit is recorded.
    if (store_->entryForTab(visited.id())) {
        visited.saveInteractionState();
        store_->scheduleSave();
    }
    if (!address.isHTTPOrHTTPS())
        return;

    std::string visitTitle = title;
    if (visitTitle.empty())
        visitTitle = address.host() && !address.host()->empty() ? *address.host() : address.string();

    Date visitedAt = store_->now();
    bool refreshed = false;
    for (auto& visit : store_->latestVisits(visitsSearchedForMerge)) {
        // A repeat within 30 minutes moves the earlier visit forward instead of adding one. A
        // visit at 10:00 repeated at 10:29 becomes a visit at 10:29, and the window then runs from
        // there; repeated at exactly 10:30 it would get a new entry, as the comparison is strict.
        if (visit->url() == address && visit->visitedAt() > visitedAt - visitMergeWindow) {
            visit->setVisitedAt(visitedAt);
            visit->setTitle(visitTitle);
            refreshed = true;
            break;
        }
    }
    if (!refreshed)
        store_->modelContext()->insert(std::make_shared<HistoryEntry>(address, visitTitle, visitedAt));
    store_->scheduleSave();
    if (fetchFavicon)
        fetchFavicon(address, visited.declaredIcon());
}

void LivePages::visitTitleChanged(PageSession& visited, const Url& address, const std::string& title)
{
    if (visited.isPrivate() || title.empty())
        return;
    // Unlike recordVisit this sets no limit on the visit's age, only on how many are searched. The
    // first match ends the search even when its title is already right, so other visits to the
    // same address keep the titles they had.
    for (auto& visit : store_->latestVisits(visitsSearchedForMerge)) {
        if (visit->url() == address) {
            if (visit->title() != title) {
                visit->setTitle(title);
                store_->scheduleSave();
            }
            return;
        }
    }
}

void LivePages::sessionDeclaredIcon(PageSession& declaring, const Url&)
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

void LivePages::sessionShowsNothing(PageSession& empty)
{
    // A pop-up with nothing to show is only taken off its tab; the tab under it stays open.
    for (auto& [tabID, popup] : popups_) {
        if (popup.session.get() == &empty) {
            detachPopup(tabID);
            return;
        }
    }
    if (!isRegisteredSession(empty))
        return;
    auto owner = store_->entryForTab(empty.id());
    // A tab that owes a download question stays open although it is empty:
    // resumeOwedDownloadQuestion needs its entry to load the address again.
    if (!owner || owedDownloadQuestions_.contains(owner->tabID()))
        return;
    if (auto registered = windows())
        registered->closeForItsPage(owner);
    else
        store_->closeEntry(owner, false);
}

SitePermissionStore& LivePages::sitePermissions()
{
    return *sitePermissions_;
}

void LivePages::openInOtherApp(PageSession& page, const Url& address)
{
    // A yes recorded by askToOpenInOtherApp is good for one opening of exactly that address. It is
    // erased before use, so the next request does not find it and goes through the checks below.
    if (auto it = confirmedExternalURLs_.find(page.id()); it != confirmedExternalURLs_.end() && it->second == address) {
        confirmedExternalURLs_.erase(it);
        if (auto desktop = sheets())
            desktop->openURL(address);
        return;
    }
    const auto& scheme = address.scheme();
    // These four schemes open without a question.
    if (scheme == "mailto" || scheme == "tel" || scheme == "facetime" || scheme == "facetime-audio") {
        if (auto desktop = sheets())
            desktop->openURL(address);
        return;
    }
    std::weak_ptr<LivePages> weakSelf = weak_from_this();
    std::weak_ptr<PageSession> weakPage = std::static_pointer_cast<PageSession>(page.shared_from_this());
    if (isAttachedPopup(page)) {
        // A pop-up has no tab of its own to check afterwards: it asks in its
        // own turn, and a yes opens the app.
        spawn([weakSelf, weakPage, address]() -> Task<void> {
            auto self = weakSelf.lock();
            if (!self)
                co_return;
            auto asking = self->promptInTurn<bool>(weakPage, self->promptThrough<bool>(&PageSheets::askToOpen, address));
            // The strong reference is needed only to build the task. Dropping it before the wait
            // keeps an open question from holding the live pages alive; they are locked again once
            // the answer is there.
            self.reset();
            auto answer = co_await std::move(asking);
            self = weakSelf.lock();
            auto desktop = self ? self->sheets() : nullptr;
            if (answer == true && desktop)
                desktop->openURL(address);
        });
        return;
    }
    auto window = pageWindow(page);
    spawn([weakSelf, weakPage, address, window]() -> Task<void> {
        auto self = weakSelf.lock();
        auto asking = self ? self->sheets() : nullptr;
        if (!asking)
            co_return;
        bool allowed = co_await asking->askToOpen(address, window);
        self = weakSelf.lock();
        auto page = weakPage.lock();
        auto desktop = self ? self->sheets() : nullptr;
        // The tab may have been closed while the question was up, and a yes then opens nothing.
        if (allowed && page && desktop && self->store_->entryForTab(page->id()))
            desktop->openURL(address);
    });
}

// Asks ahead of the opening and leaves a yes in confirmedExternalURLs_ under the session's id,
// where openInOtherApp picks it up without asking twice. A no removes whatever was recorded for
// that session before.
Task<bool> LivePages::askToOpenInOtherApp(std::weak_ptr<PageSession> weakPage, Url address)
{
    auto page = weakPage.lock();
    auto asking = sheets();
    if (!page || !asking)
        co_return false;
    Uuid pageID = page->id();
    bool isPopup = isAttachedPopup(*page);
    auto window = pageWindow(*page);
    // The id and the window are copied out first, so that this coroutine does not keep the page
    // alive while the person decides.
    page.reset();
    std::weak_ptr<LivePages> weakSelf = weak_from_this();
    bool allowed = false;
    if (isPopup) {
        asking.reset();
        auto prompt = promptThrough<bool>(&PageSheets::askToOpen, address);
        auto answer = co_await promptInTurn<bool>(weakPage, std::move(prompt));
        allowed = answer.value_or(false);
        auto self = weakSelf.lock();
        if (!self)
            co_return false;
        if (allowed)
            self->confirmedExternalURLs_[pageID] = address;
        else
            self->confirmedExternalURLs_.erase(pageID);
        co_return allowed;
    }
    allowed = co_await asking->askToOpen(address, window);
    auto self = weakSelf.lock();
    if (!self)
        co_return false;
    page = weakPage.lock();
    // For a tab a yes counts only if the page and its entry outlived the question; otherwise the
    // recorded address is erased as for a no.
    if (allowed && page && self->store_->entryForTab(page->id())) {
        self->confirmedExternalURLs_[pageID] = address;
        co_return true;
    }
    self->confirmedExternalURLs_.erase(pageID);
    co_return false;
}

void LivePages::openInNewTab(const URLRequest& request, PageSession& opener, bool inBackground,
    const std::optional<DownloadAsker>& asker)
{
    if (!request.url.isHTTPOrHTTPS())
        return;
    // For an attached pop-up this is the entry of the tab it is shown over, so tabs it opens are
    // placed by that tab.
    auto openerEntry = entryOwning(opener);
    if (!openerEntry)
        return;
    auto target = spaceForOpenedTab(*openerEntry);
    if (!target)
        return;
    auto opened = store_->openNewTab(request.url, *target, openerEntry);
    if (!store_->hasEntry(*opened))
        return;
    auto page = session(*opened);
    // The inherited refusal and the real click are set before loadInTab, so that they already hold
    // if the first load turns out to be a download.
    page->inheritDownloadRefusal(opener);
    if (asker && asker->kind == DownloadAsker::Kind::page)
        page->setRealClickThatOpenedIt(request.url);
    // A host the opener itself inherited goes before the one of its current address, so it is
    // passed on through a chain of opened tabs.
    auto openerHost = opener.inheritedPageHost();
    if (!openerHost)
        openerHost = opener.pageHostFor(opener.url.get());
    loadInTab(request.url, *opened, asker ? *asker : DownloadAsker::page(), openerHost);
    if (auto registered = windows(); registered && !inBackground)
        registered->openInForeground(opened, openerEntry);
}

// The checks run from hidden page to refusal, stored answer and question already open, and only
// then is the person asked. The order matters: a refusal during this visit stops a download
// without a real click even where the site has a stored allow.
Task<bool> LivePages::askAboutDownload(std::weak_ptr<PageSession> weakPage, DownloadRequest request)
{
    auto page = weakPage.lock();
    if (!page)
        co_return false;
    auto owner = entryOwning(*page);
    // A hidden page gets a no for now; oweDownloadQuestion may keep its load so that the question
    // can come up later.
    if (!owner || !store_->shownEntryIDs().contains(owner->id())) {
        oweDownloadQuestion(*page, request.followsARealClick);
        co_return false;
    }
    if (page->hasRefusedDownloadsThisVisit() && !request.followsARealClick)
        co_return false;
    auto key = SiteSettings::storageHost(*sitePermissions_, request.pageHost.value_or(""));
    // Only the page's own downloads may use or set the site's answer: a
    // foreign one, or any in a private tab, is asked every time.
    bool remembersTheAnswer = false;
    if (!page->isPrivate() && !key.empty() && !request.isForeign) {
        if (auto stored = sitePermissions_->decision(SitePermissions::Kind::downloads, key))
            co_return *stored;
        remembersTheAnswer = true;
    }
    Uuid pageID = page->id();
    // The second request of a page that is already asking is refused, not queued. From here on the
    // id must leave the set again, or the page could not ask any more.
    if (!sessionsAskingAboutDownloads_.insert(pageID).second)
        co_return false; // one question per page at a time
    bool isPopup = isAttachedPopup(*page);
    auto window = pageWindow(*page);
    page.reset();
    owner.reset();

    std::weak_ptr<LivePages> weakSelf = weak_from_this();
    bool allowed = false;
    if (isPopup) {
        auto prompt = promptThrough<bool>(&PageSheets::askToDownload, request);
        // A question that ends without an answer counts as a no, and so leads to the refusal for
        // this visit below if the page still has its tab.
        allowed = (co_await promptInTurn<bool>(weakPage, std::move(prompt))).value_or(false);
    } else if (auto asking = sheets()) {
        allowed = co_await asking->askToDownload(request, window);
    }

    auto self = weakSelf.lock();
    if (!self)
        co_return false;
    // Erased before the page is looked up, so that a page closed during the question leaves no id
    // behind.
    self->sessionsAskingAboutDownloads_.erase(pageID);
    page = weakPage.lock();
    if (!page || !self->entryOwning(*page))
        co_return false;
    if (!allowed) {
        // A no holds for the rest of the visit and is never stored for the site.
        page->refuseDownloadsThisVisit();
        co_return false;
    }
    if (remembersTheAnswer)
        self->sitePermissions_->setDecision(true, SitePermissions::Kind::downloads, key);
    // A yes lifts an earlier refusal, which a request following a real click can get past.
    page->clearDownloadRefusal();
    co_return true;
}

void LivePages::oweDownloadQuestion(PageSession& page, bool followsARealClick)
{
    if (page.hasRefusedDownloadsThisVisit() && !followsARealClick)
        return;
    // Only a tab of its own that has shown nothing owes a question: one that
    // shows a page simply does not download in the background.
    if (!isRegisteredSession(page) || page.hasShownAPage())
        return;
    auto owner = store_->entryForTab(page.id());
    if (!owner)
        return;
    // A tab that has shown nothing may have no committed address, so the one it was opened with is
    // preferred and the tab's stored one is the fallback.
    std::optional<Url> address = page.openedWith();
    if (!address)
        address = store_->tab(*owner)->url();
    if (!address)
        return;
    auto asker = page.recordedNavigationAsker().value_or(DownloadAsker::frame(std::nullopt));
    // What is kept is the load, not the question: address, asker and opener's host are enough to
    // start it again, and the download then asks anew. A later debt of the same tab replaces the
    // earlier one.
    owedDownloadQuestions_.insert_or_assign(owner->tabID(), PendingLoad { *address, asker, page.openerPageHost() });
}

bool LivePages::resumeOwedDownloadQuestion(const SidebarEntry& entry)
{
    // Taking the record out before loading means each debt is resumed once, and a load that ends
    // up hidden again can record a new one.
    auto owed = owedDownloadQuestions_.extract(entry.tabID());
    if (!owed)
        return false;
    loadInTab(owed.mapped().url, entry, owed.mapped().asker, owed.mapped().openerPageHost);
    return true;
}

} // namespace tavro
