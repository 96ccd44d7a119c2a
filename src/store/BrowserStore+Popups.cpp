// Pop-ups attached to tabs: a window a page opens is shown over its opener's
// tab, never as a browser window of its own. A tab has at most one. A
// detached pop-up lingers for a moment (so its card can leave on screen)
// before its web view goes.
#include "store/BrowserStore.h"

#include "engine/PageSession.h"
#include "store/TypedText.h"

namespace tavro {

// Refuses while hibernating, and when the opener is not a registered tab session, which rules out
// a pop-up opening over another attached pop-up. It also refuses when the tab is not shown or
// already has a pop-up, so an earlier one is never overwritten.
bool BrowserStore::attachPopup(PageSession& opener, const std::shared_ptr<PageSession>& popup,
    std::optional<std::pair<int, int>> size)
{
    if (isHibernating_ || !isRegisteredSession(opener))
        return false;
    auto owner = entryForTab(opener.id());
    if (!owner || !shownEntryIDs().contains(owner->id()) || popups_.contains(owner->tabID()))
        return false;
    popups_[owner->tabID()] = AttachedPopup { popup, size };
    popupsChanged.emit();
    return true;
}

// A page closing itself is looked for among the attached pop-ups first, where it only needs
// detaching; closing an entry is considered after that.
void BrowserStore::pageClosedWindow(PageSession& closing)
{
    for (auto& [tabID, popup] : popups_) {
        if (popup.session.get() == &closing) {
            detachPopup(tabID);
            return;
        }
    }
    // An ordinary tab's page cannot close its tab; one a page opened can.
    if (!closing.wasOpenedAsWindow() || !isRegisteredSession(closing))
        return;
    if (auto owner = entryForTab(closing.id()))
        closeEntry(owner, true);
}

void BrowserStore::popupAskedForSize(PageSession& popup, std::pair<int, int> size)
{
    for (auto& [tabID, attached] : popups_) {
        if (attached.session.get() == &popup) {
            // A page may ask for the same size repeatedly, so only a real change is signalled.
            if (attached.size != size) {
                attached.size = size;
                popupsChanged.emit();
            }
            return;
        }
    }
}

// Takes the pop-up off its tab but leaves its session running. The caller decides what becomes of
// it: `detachPopup` retires it, `movePopupToNewTab` makes it a tab.
std::optional<BrowserStore::AttachedPopup> BrowserStore::takePopup(const Uuid& tabID)
{
    std::optional<AttachedPopup> taken;
    if (auto it = popups_.find(tabID); it != popups_.end()) {
        taken = std::move(it->second);
        popups_.erase(it);
    }
    popupsChanged.emit();
    return taken;
}

std::shared_ptr<PageSession> BrowserStore::detachPopup(const Uuid& tabID)
{
    auto taken = takePopup(tabID);
    if (!taken)
        return nullptr;
    auto popup = taken->session;
    // A yes the pop-up was given for opening another app must not outlive it, and neither must its
    // mark as asking about downloads.
    confirmedExternalURLs_.erase(popup->id());
    sessionsAskingAboutDownloads_.erase(popup->id());
    retirePopupSession(popup);
    // The loop runs over a copy, because a handler may call `addPopupGoneListener`, which changes
    // the list and would invalidate the iteration.
    auto listeners = popupGoneListeners_;
    for (auto& listener : listeners) {
        if (!listener.owner.expired())
            listener.handler(tabID);
    }
    return popup;
}

// The web view normally stays for `popupLeaveDelay`, but during hibernation it is unloaded at
// once, as every web view is being let go.
void BrowserStore::retirePopupSession(const std::shared_ptr<PageSession>& popup)
{
    if (isHibernating_) {
        popup->unloadWebView(false);
        return;
    }
    // Camera and microphone stop right away instead of running on through the delay.
    if (popup->isCapturing().any())
        popup->stopCapture();
    // This list is what keeps the session alive until the timer fires, since the timer's closure
    // holds it only weakly.
    leavingPopups_.push_back(popup);
    std::weak_ptr<BrowserStore> weakStore = weak_from_this();
    std::weak_ptr<PageSession> weakPopup = popup;
    environment_.delayTimer.schedule(popupLeaveDelay, [weakStore, weakPopup] {
        auto store = weakStore.lock();
        auto leaving = weakPopup.lock();
        if (store && leaving)
            store->finishRetiringPopup(leaving);
    });
}

void BrowserStore::finishRetiringPopup(const std::shared_ptr<PageSession>& popup)
{
    // Being in the list is the sign that the retirement is still due, so a second call for the
    // same pop-up does nothing.
    if (std::find(leavingPopups_.begin(), leavingPopups_.end(), popup) == leavingPopups_.end())
        return;
    std::erase(leavingPopups_, popup);
    popup->unloadWebView(false);
}

bool BrowserStore::isLeavingPopup(const PageSession& candidate) const
{
    return std::any_of(leavingPopups_.begin(), leavingPopups_.end(),
        [&](auto& leaving) { return leaving.get() == &candidate; });
}

// Returns a copy of the record: changing its size does not reach the store, while the session in
// it is the shared one.
std::optional<BrowserStore::AttachedPopup> BrowserStore::attachedPopup(const SidebarEntry& entry) const
{
    if (auto it = popups_.find(entry.tabID()); it != popups_.end())
        return it->second;
    return std::nullopt;
}

// Tells a pop-up by its missing registration, not by a search of `popups_`, so one that is already
// detached and leaving also counts.
bool BrowserStore::isAttachedPopup(const PageSession& candidate) const
{
    return candidate.isPopup() && !isRegisteredSession(candidate);
}

// A page is owned by its own tab's entry or, for an attached pop-up, by the entry it is shown
// over. A pop-up that is leaving has neither and yields null, so `askAboutDownload` refuses it.
std::shared_ptr<SidebarEntry> BrowserStore::entryOwning(const PageSession& candidate) const
{
    if (auto own = entryForTab(candidate.id()))
        return own;
    if (!candidate.isPopup())
        return nullptr;
    for (auto& [tabID, popup] : popups_) {
        if (popup.session.get() == &candidate)
            return entryForTab(tabID);
    }
    return nullptr;
}

// Tries the space of the window showing the entry, the entry's own, the last used one and finally
// the first. Each of the first three must still name a held space. A pinned entry has no space of
// its own, so it depends on the others.
std::optional<Uuid> BrowserStore::spaceForOpenedTab(const SidebarEntry& entry) const
{
    auto exists = [&](const std::optional<Uuid>& id) { return id && space(*id); };
    if (auto shown = spaceOfWindowShowing(entry.id()); exists(shown))
        return shown;
    if (exists(entry.spaceID()))
        return entry.spaceID();
    if (auto last = lastUsedSpaceID(); exists(last))
        return last;
    if (spaces_.empty())
        return std::nullopt;
    return spaces_.front()->id();
}

std::optional<Uuid> BrowserStore::spaceForMovedPopup(const SidebarEntry& entry) const
{
    // A loose or foldered tab keeps the moved pop-up in its own space, even when a window with
    // another space shows it.
    if (!entry.isPinned() && entry.spaceID() && space(*entry.spaceID()))
        return entry.spaceID();
    return spaceForOpenedTab(entry);
}

std::shared_ptr<SidebarEntry> BrowserStore::movePopupToNewTab(const SidebarEntry& opener)
{
    auto held = entry(opener.id());
    if (!held)
        return nullptr;
    // The space is settled before the pop-up is taken, so when there is none the pop-up stays
    // attached.
    auto target = spaceForMovedPopup(*held);
    if (!target)
        return nullptr;
    auto taken = takePopup(held->tabID());
    if (!taken)
        return nullptr;
    auto popup = taken->session;
    popup->becomeTab();
    auto tab = popup->tab();
    tab->setLastAccessedAt(now());
    if (tab->url())
        tab->setURL(removingCredentials(*tab->url()));
    auto placed = addTab(tab, *target, held);
    // Registering the same session under the tab's id keeps the page as it is, without a reload,
    // and from here on it no longer counts as an attached pop-up. It has to be in the map before
    // `touchSession` is called for it.
    sessions_[tab->id()] = popup;
    sessionsChanged.emit();
    touchSession(tab->id(), false);
    return placed;
}

void BrowserStore::openBlockedItem(const BlockedItem& item, const SidebarEntry& opener)
{
    auto held = entry(opener.id());
    if (!held || !removingCredentials(item.url))
        return;
    auto target = spaceForOpenedTab(*held);
    if (!target)
        return;
    auto opened = openNewTab(item.url, *target, held, DownloadAsker::frame(std::nullopt));
    if (!hasEntry(*opened))
        return;
    // The item leaves the opener's list only once its tab is held, so a failed opening leaves it
    // there to try again.
    if (auto page = existingSession(*held))
        page->removeBlockedItem(item);
    if (onOpenInForeground)
        onOpenInForeground(opened, held);
}

// Combines the tab's page with its pop-up: a page using the microphone and a pop-up using the
// camera report both. Without either session both stay at their defaults.
BrowserStore::CaptureState BrowserStore::captureState(const SidebarEntry& entry) const
{
    CaptureState state;
    if (auto page = existingSession(entry)) {
        state.camera = page->isCapturing().camera;
        state.microphone = page->isCapturing().microphone;
    }
    if (auto popup = attachedPopup(entry)) {
        state.camera = state.camera || popup->session->isCapturing().camera;
        state.microphone = state.microphone || popup->session->isCapturing().microphone;
    }
    return state;
}

void BrowserStore::stopCapture(const SidebarEntry& entry)
{
    if (auto page = existingSession(entry))
        page->stopCapture();
    if (auto popup = attachedPopup(entry))
        popup->session->stopCapture();
}

void BrowserStore::addPopupGoneListener(std::weak_ptr<void> owner, std::function<void(const Uuid&)> handler)
{
    // Listeners whose owner is gone are cleared at each addition, which keeps the list from
    // growing; until then `detachPopup` skips them.
    std::erase_if(popupGoneListeners_, [](auto& listener) { return listener.owner.expired(); });
    popupGoneListeners_.push_back({ std::move(owner), std::move(handler) });
}

} // namespace tavro
