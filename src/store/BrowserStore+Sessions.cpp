// Live page sessions: finding or making a tab's session, loading into a tab,
// showing and hiding entries, and the limit of live web views. At most eight
// web views stay live; the others keep only their saved state in their tabs
// and come back when shown.
#include "store/BrowserStore.h"

#include "engine/InsecureHosts.h"
#include "engine/PageSession.h"
#include "engine/TavroWebView.h"
#include "store/TypedText.h"

#include <algorithm>
#include <set>

namespace tavro {

// Looks the tab up by id and gives null when it has no session yet. It never makes one, so
// noteEntryHidden can use it without waking a tab that was not loaded.
std::shared_ptr<PageSession> BrowserStore::existingSession(const SidebarEntry& entry) const
{
    auto it = sessions_.find(entry.tabID());
    return it == sessions_.end() ? nullptr : it->second;
}

// Finds or makes the session of the entry's tab. Only an entry the store holds gets its session
// kept in sessions_ and the store as its host. For any other entry a fresh session without a host
// is returned on each call, and it lives only as long as the caller keeps it.
std::shared_ptr<PageSession> BrowserStore::session(const SidebarEntry& entry)
{
    bool held = hasEntry(entry);
    auto tab = this->tab(entry);
    if (held) {
        if (auto it = sessions_.find(tab->id()); it != sessions_.end())
            return it->second;
    }
    // Made on first use and then handed to each later session, so that they all work on one shared
    // object.
    if (!insecureHosts_)
        insecureHosts_ = std::make_shared<InsecureHosts>();
    PageSession::Collaborators collaborators;
    collaborators.host = held ? std::weak_ptr<PageSessionHost>(shared_from_this()) : std::weak_ptr<PageSessionHost>();
    collaborators.insecureHosts = insecureHosts_;
    collaborators.waiter = sessionWaiter_ ? sessionWaiter_() : nullptr;
    collaborators.now = environment_.now;
    collaborators.continuousClock = environment_.continuousClock;
    // A private tab keeps an ephemeral session of its own.
    if (!tab->isPrivate())
        collaborators.dataStore = environment_.networkSession;
    auto made = PageSession::make(tab, std::move(collaborators));
    if (held) {
        sessions_[tab->id()] = made;
        // Emitted only after the session is in the map, so a listener that looks it up finds it.
        sessionsChanged.emit();
    }
    return made;
}

// Loads an address in the entry's tab, or only notes it while hibernating. An entry the store does
// not hold, or an address that removingCredentials refuses, changes nothing.
void BrowserStore::loadInTab(const Url& url, const SidebarEntry& entry, const DownloadAsker& asker,
    std::optional<std::string> openerPageHost)
{
    if (!hasEntry(entry))
        return;
    auto cleaned = removingCredentials(url);
    if (!cleaned)
        return;
    auto tab = this->tab(entry);
    tab->setLastAccessedAt(now());
    if (isHibernating_) {
        tab->setURL(cleaned);
        // No session is made while hibernating. The load waits here until activateEntry takes it
        // out, and a second load for the same tab replaces the first, so only the latest address
        // is loaded.
        pendingLoads_.insert_or_assign(tab->id(), PendingLoad { *cleaned, asker, openerPageHost });
        scheduleSave();
        return;
    }
    // A direct load overtakes one still waiting from hibernation. Left in place, the old one would
    // be replayed by the next activateEntry over the page loaded here.
    pendingLoads_.erase(tab->id());
    owedDownloadQuestions_.erase(tab->id());
    auto page = session(entry);
    page->setOpenerPageHost(openerPageHost);
    // Must come before the load: it makes room for the web view that this session is about to get,
    // and webView() has to be read while it is still missing.
    touchSession(tab->id(), !page->webView());
    page->load(*cleaned, asker);
    scheduleSave();
}

// Marks the tab as the most recently used and unloads web views, the least recently used first,
// until the limit holds again. Call it before a web view is made and pass true then.
void BrowserStore::touchSession(const Uuid& tabID, bool aboutToGetAWebView)
{
    std::erase(liveOrder_, tabID);
    liveOrder_.push_back(tabID);
    // A web view about to be made is not counted among the candidates yet, so one place is kept
    // free for it. With a limit of eight and eight live, 8 > 7 unloads one; a tab that already has
    // its view compares 8 > 8 and unloads none.
    size_t limit = aboutToGetAWebView ? liveWebViewLimit - 1 : liveWebViewLimit;

    std::set<Uuid> shownTabs;
    for (auto& entryID : shownEntryIDs()) {
        if (auto shown = entry(entryID))
            shownTabs.insert(shown->tabID());
    }
    // A session that was never touched gets -1 and so sorts before the touched ones, which makes
    // it the first to be unloaded.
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

    while (candidates.size() > limit) {
        // Tabs on show, the tab being touched, capturing pages and popups are passed over. When
        // only such tabs remain the loop stops, so the limit can be exceeded for a while.
        auto it = std::find_if(candidates.begin(), candidates.end(), [&](auto& candidate) {
            const Uuid& id = candidate->id();
            return !shownTabs.contains(id) && id != tabID && !candidate->isCapturing().any() && !popups_.contains(id);
        });
        if (it == candidates.end())
            break;
        auto leaving = *it;
        candidates.erase(it);
        owedDownloadQuestions_.erase(leaving->id());
        leaving->unloadWebView(true);
    }
}

void BrowserStore::activateEntry(const SidebarEntry& entry)
{
    if (isHibernating_ || !hasEntry(entry))
        return;
    auto tab = this->tab(entry);
    tab->setLastAccessedAt(now());
    auto page = session(entry);
    touchSession(tab->id(), !page->webView());
    // Extracting removes the waiting load from the map, so it runs once; later activations only
    // make sure that the web view exists.
    if (auto pending = pendingLoads_.extract(tab->id())) {
        page->setOpenerPageHost(pending.mapped().openerPageHost);
        page->load(pending.mapped().url, pending.mapped().asker);
    } else {
        page->ensureWebView(std::nullopt);
    }
    scheduleSave();
}

void BrowserStore::noteEntryHidden(const Uuid& entryID)
{
    auto hidden = entry(entryID);
    if (!hidden)
        return;
    // The tab was in use until this moment, so its last access is the hiding and not the earlier
    // showing.
    tab(*hidden)->setLastAccessedAt(now());
    if (auto page = existingSession(*hidden))
        page->saveInteractionState();
    scheduleSave();
}

void BrowserStore::saveSessionsForQuit()
{
    Date quitTime = now();
    for (auto& entryID : shownEntryIDs()) {
        if (auto shown = entry(entryID))
            tab(*shown)->setLastAccessedAt(quitTime);
    }
    for (auto& [id, page] : sessions_) {
        if (!page->webView() || page->isPrivate())
            continue;
        // Without a state from the web view the tab keeps the one saved before, rather than losing
        // it.
        if (auto state = page->webView()->interactionState())
            page->tab()->setInteractionState(std::move(state));
    }
    // Saves at once instead of scheduling, since a delayed save might not run before the program
    // ends.
    save();
}

} // namespace tavro
