// Live page sessions: finding or making a tab's session, loading into a tab
// or keeping the load until the tab is shown, showing and hiding entries, and
// the limit of live web views. At most eight web views stay live; the others
// keep only their saved state in their tabs and come back when shown.
#include "host/LivePages.h"

#include "engine/InsecureHosts.h"
#include "engine/PageSession.h"
#include "engine/SpareWebView.h"
#include "engine/TavroWebView.h"
#include "store/BrowserStore.h"
#include "store/TypedText.h"

#include <algorithm>
#include <set>

namespace tavro {

std::shared_ptr<PageSession> LivePages::existingSession(const SidebarEntry& entry) const
{
    auto it = sessions_.find(entry.tabID());
    return it == sessions_.end() ? nullptr : it->second;
}

// Returns the session that sessions_ keeps for the entry's tab, or makes one. For an entry the
// store does not hold, each call makes a fresh session that has no host and is neither stored nor
// announced, so the caller has to keep it.
std::shared_ptr<PageSession> LivePages::session(const SidebarEntry& entry)
{
    bool held = store_->hasEntry(entry);
    auto tab = store_->tab(entry);
    if (held) {
        if (auto it = sessions_.find(tab->id()); it != sessions_.end())
            return it->second;
    }
    if (!insecureHosts_)
        insecureHosts_ = std::make_shared<InsecureHosts>();
    PageSession::Collaborators collaborators;
    collaborators.host = held ? std::weak_ptr<PageSessionHost>(shared_from_this()) : std::weak_ptr<PageSessionHost>();
    collaborators.insecureHosts = insecureHosts_;
    collaborators.waiter = collaborators_.sessionWaiter ? collaborators_.sessionWaiter() : nullptr;
    collaborators.now = store_->clock();
    collaborators.continuousClock = environment_.continuousClock;
    collaborators.contentRules = collaborators_.contentRules;
    // A private tab keeps an ephemeral session of its own.
    if (!tab->isPrivate()) {
        // Left unset for a private tab, as is readyWebView: the spare view is built on this same
        // network session and would tie a private tab to it.
        collaborators.dataStore = environment_.networkSession;
        // Weak, because sessions_ owns the session that receives this callback; a strong pointer
        // could keep both alive for good.
        std::weak_ptr<LivePages> weakSelf = weak_from_this();
        collaborators.readyWebView = [weakSelf]() -> std::shared_ptr<TavroWebView> {
            auto self = weakSelf.lock();
            return self && self->spareWebView_ ? self->spareWebView_->take() : nullptr;
        };
    }
    auto made = PageSession::make(tab, std::move(collaborators));
    if (held) {
        // Stored before the signal, so that listeners already find the session.
        sessions_[tab->id()] = made;
        sessionsChanged.emit();
    }
    return made;
}

void LivePages::loadInTab(const Url& url, const SidebarEntry& entry, const DownloadAsker& asker,
    std::optional<std::string> openerPageHost)
{
    if (!store_->hasEntry(entry))
        return;
    auto cleaned = removingCredentials(url);
    if (!cleaned)
        return;
    auto tab = store_->tab(entry);
    tab->setLastAccessedAt(store_->now());
    // While hibernating no session is made: the tab takes the address at once and the load waits
    // for activateEntry. A second load for the same tab replaces the first.
    if (store_->isHibernating()) {
        tab->setURL(cleaned);
        pendingLoads_.insert_or_assign(tab->id(), PendingLoad { *cleaned, asker, openerPageHost });
        store_->scheduleSave();
        return;
    }
    // The new load supersedes whatever the tab had waiting; a leftover would be issued by the next
    // activateEntry over the newer page.
    pendingLoads_.erase(tab->id());
    owedDownloadQuestions_.erase(tab->id());
    auto page = session(entry);
    page->setOpenerPageHost(openerPageHost);
    touchSession(tab->id(), !page->webView());
    page->load(*cleaned, asker);
    store_->scheduleSave();
}

// Marks the tab as the most recently used, then unloads the views of the longest unused tabs until
// the limit is met. The count may stay above the limit when the remaining views are all exempt.
void LivePages::touchSession(const Uuid& tabID, bool aboutToGetAWebView)
{
    std::erase(liveOrder_, tabID);
    liveOrder_.push_back(tabID);
    // Leaves room for the view to come: with eight live and a ninth about to be made, the limit is
    // 7, so one goes and the count returns to eight. A tab that already has its view is one of the
    // eight, and nothing leaves.
    size_t limit = aboutToGetAWebView ? liveWebViewLimit - 1 : liveWebViewLimit;

    std::set<Uuid> shownTabs;
    for (auto& entryID : store_->shownEntryIDs()) {
        if (auto shown = store_->entry(entryID))
            shownTabs.insert(shown->tabID());
    }
    // A tab missing from liveOrder_ gets -1 and sorts ahead of index 0, so its view is the first
    // to go.
    auto position = [&](const Uuid& id) -> long {
        auto it = std::find(liveOrder_.begin(), liveOrder_.end(), id);
        return it == liveOrder_.end() ? -1 : long(it - liveOrder_.begin());
    };
    std::vector<std::shared_ptr<PageSession>> candidates;
    for (auto& [id, candidate] : sessions_) {
        if (candidate->webView())
            candidates.push_back(candidate);
    }
    std::stable_sort(candidates.begin(), candidates.end(),
        [&](auto& a, auto& b) { return position(a->id()) < position(b->id()); });

    // Passes over tabs that are shown, capturing or have a pop-up attached, and the touched tab
    // itself, whose view is about to be used.
    while (candidates.size() > limit) {
        auto it = std::find_if(candidates.begin(), candidates.end(), [&](auto& candidate) {
            const Uuid& id = candidate->id();
            return !shownTabs.contains(id) && id != tabID && !candidate->isCapturing().any() && !popups_.contains(id);
        });
        if (it == candidates.end())
            break;
        // Copied out because the erase invalidates the iterator. The session stays in sessions_,
        // so activateEntry can give it a view again.
        auto leaving = *it;
        candidates.erase(it);
        owedDownloadQuestions_.erase(leaving->id());
        leaving->unloadWebView(true);
    }
}

void LivePages::prepareNewTabWebView()
{
    if (!collaborators_.makesWebViewsAhead || store_->isHibernating())
        return;
    // Made once and reused by later preparations; the factory holds its own copies of the rules
    // and the network session instead of this object.
    if (!spareWebView_) {
        // As a tab that is not private makes its own (PageSession::makeWebView).
        spareWebView_ = std::make_unique<SpareWebView>([rules = collaborators_.contentRules,
                                                           network = environment_.networkSession] {
            return TavroWebView::make(makeWebViewConfiguration(false, network, true, rules));
        });
    }
    spareWebView_->prepare();
}

// Brings a shown tab to life by the first that applies: its pending load, its owed download
// question, or else a web view for what it had. Room under the limit is made before any of these.
void LivePages::activateEntry(const SidebarEntry& entry)
{
    if (store_->isHibernating() || !store_->hasEntry(entry))
        return;
    auto tab = store_->tab(entry);
    tab->setLastAccessedAt(store_->now());
    auto page = session(entry);
    touchSession(tab->id(), !page->webView());
    // Extracting takes the load out of the map, so showing the tab again does not issue it twice.
    if (auto pending = pendingLoads_.extract(tab->id())) {
        page->setOpenerPageHost(pending.mapped().openerPageHost);
        page->load(pending.mapped().url, pending.mapped().asker);
    } else if (!resumeOwedDownloadQuestion(entry) && !page->webViewAwaitsFrame()) {
        page->ensureWebView(std::nullopt);
    }
    store_->scheduleSave();
}

// Looks only for an existing session, since hiding a tab that was never loaded should not create
// one.
void LivePages::noteEntryHidden(const Uuid& entryID)
{
    auto hidden = store_->entry(entryID);
    if (!hidden)
        return;
    store_->tab(*hidden)->setLastAccessedAt(store_->now());
    if (auto page = existingSession(*hidden))
        page->saveInteractionState();
    store_->scheduleSave();
}

// Pending loads are left in place here; resetTab and forgetTab drop them after calling this.
void LivePages::endSession(const Uuid& tabID)
{
    detachPopup(tabID);
    owedDownloadQuestions_.erase(tabID);
    if (auto it = sessions_.find(tabID); it != sessions_.end()) {
        // Keeps the session alive past the erase, so that it is already unregistered while its
        // view is unloaded.
        auto session = it->second;
        sessions_.erase(it);
        session->unloadWebView(false);
        sessionsChanged.emit();
    }
    std::erase(liveOrder_, tabID);
}

std::shared_ptr<SidebarEntry> LivePages::openNewTab(const Url& url, const Uuid& spaceID,
    const std::shared_ptr<SidebarEntry>& anchor, const DownloadAsker& asker)
{
    auto entry = store_->openNewTab(url, spaceID, anchor);
    // Nothing loads yet: activateEntry issues this when the tab is shown. The address is read back
    // from the tab, so the load matches what the store recorded.
    if (store_->hasEntry(*entry))
        pendingLoads_.insert_or_assign(entry->tabID(), PendingLoad { *store_->tab(*entry)->url(), asker, std::nullopt });
    return entry;
}

std::shared_ptr<SidebarEntry> LivePages::openNewTabAt(const std::optional<Url>& url,
    const SidebarDestination& destination, const DownloadAsker& asker)
{
    auto entry = store_->openNewTabAt(url, destination);
    if (store_->hasEntry(*entry))
        pendingLoads_.insert_or_assign(entry->tabID(), PendingLoad { *store_->tab(*entry)->url(), asker, std::nullopt });
    return entry;
}

void LivePages::resetToPinnedAddress(const SidebarEntry& entry)
{
    // Also guards the dereference of homeURL below.
    if (!store_->canResetToPinnedAddress(entry))
        return;
    loadInTab(*entry.homeURL(), entry, DownloadAsker::person());
}

} // namespace tavro
