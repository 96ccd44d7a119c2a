// Pop-ups attached to tabs: a window a page opens is shown over its opener's
// tab, never as a browser window of its own. A tab has at most one. A
// detached pop-up lingers for a moment (so its card can leave on screen)
// before its web view goes.
#include "host/LivePages.h"

#include "engine/PageSession.h"
#include "store/BrowserStore.h"
#include "store/TypedText.h"

namespace tavro {

bool LivePages::attachPopup(PageSession& opener, const std::shared_ptr<PageSession>& popup,
    std::optional<std::pair<int, int>> size)
{
    // The opener must be a registered session, so a pop-up cannot carry a pop-up of its own. Its
    // tab must also be on screen and have no pop-up yet. On false nothing has changed.
    if (store_->isHibernating() || !isRegisteredSession(opener))
        return false;
    auto owner = store_->entryForTab(opener.id());
    if (!owner || !store_->shownEntryIDs().contains(owner->id()) || popups_.contains(owner->tabID()))
        return false;
    popups_[owner->tabID()] = AttachedPopup { popup, size };
    popupsChanged.emit();
    return true;
}

void LivePages::pageClosedWindow(PageSession& closing)
{
    for (auto& [tabID, popup] : popups_) {
        if (popup.session.get() == &closing) {
            // This erases the element the loop stands on, so the loop must end here.
            detachPopup(tabID);
            return;
        }
    }
    // An ordinary tab's page cannot close its tab; one a page opened can.
    if (!closing.wasOpenedAsWindow() || !isRegisteredSession(closing))
        return;
    if (auto owner = store_->entryForTab(closing.id()))
        store_->closeEntry(owner, true);
}

void LivePages::popupAskedForSize(PageSession& popup, std::pair<int, int> size)
{
    for (auto& [tabID, attached] : popups_) {
        if (attached.session.get() == &popup) {
            // The engine reports the pop-up's window frame, which for a
            // window opened with a size is that size plus the opener's own
            // window around its page (the sidebar, the margins): a size the
            // page gave when it opened the pop-up stands.
            if (attached.size)
                return;
            if (attached.size != size) {
                attached.size = size;
                popupsChanged.emit();
            }
            return;
        }
    }
}

// Only removes the pop-up from its tab and leaves its session running: detachPopup goes on to
// retire it, movePopupToNewTab to make it a tab. The signal goes out even when there was nothing
// to take.
std::optional<LivePages::AttachedPopup> LivePages::takePopup(const Uuid& tabID)
{
    std::optional<AttachedPopup> taken;
    if (auto it = popups_.find(tabID); it != popups_.end()) {
        taken = std::move(it->second);
        popups_.erase(it);
    }
    popupsChanged.emit();
    return taken;
}

// The id is taken by value because callers pass the key of the very popups_ element that takePopup
// erases, and the listeners still need it afterwards.
std::shared_ptr<PageSession> LivePages::detachPopup(Uuid tabID)
{
    auto taken = takePopup(tabID);
    if (!taken)
        return nullptr;
    auto popup = taken->session;
    // Both records are kept by session id and would otherwise outlast the pop-up: a confirmed
    // address nobody opened, and the mark of a question still waiting.
    confirmedExternalURLs_.erase(popup->id());
    sessionsAskingAboutDownloads_.erase(popup->id());
    retirePopupSession(popup);
    // Handlers run over a copy, so one that adds a listener does not disturb the loop.
    auto listeners = popupGoneListeners_;
    for (auto& listener : listeners) {
        if (!listener.owner.expired())
            listener.handler(tabID);
    }
    return popup;
}

void LivePages::retirePopupSession(const std::shared_ptr<PageSession>& popup)
{
    if (store_->isHibernating()) {
        popup->unloadWebView(false);
        return;
    }
    // Camera and microphone stop at once; only the web view lingers for the delay.
    if (popup->isCapturing().any())
        popup->stopCapture();
    // This list holds the lingering session alive. The scheduled task has only weak references, so
    // it does nothing if the live pages or the pop-up are gone by then.
    leavingPopups_.push_back(popup);
    std::weak_ptr<LivePages> weakSelf = weak_from_this();
    std::weak_ptr<PageSession> weakPopup = popup;
    environment_.schedule(popupLeaveDelay, [weakSelf, weakPopup] {
        auto self = weakSelf.lock();
        auto leaving = weakPopup.lock();
        if (self && leaving)
            self->finishRetiringPopup(leaving);
    });
}

void LivePages::finishRetiringPopup(const std::shared_ptr<PageSession>& popup)
{
    // A pop-up no longer in the list has been dealt with, so a second call does nothing. The
    // caller must pass a pointer of its own, not the list's element, because the erase below would
    // pull it away before the unload.
    if (std::find(leavingPopups_.begin(), leavingPopups_.end(), popup) == leavingPopups_.end())
        return;
    std::erase(leavingPopups_, popup);
    popup->unloadWebView(false);
}

bool LivePages::isLeavingPopup(const PageSession& candidate) const
{
    return std::any_of(leavingPopups_.begin(), leavingPopups_.end(),
        [&](auto& leaving) { return leaving.get() == &candidate; });
}

std::optional<LivePages::AttachedPopup> LivePages::attachedPopup(const SidebarEntry& entry) const
{
    if (auto it = popups_.find(entry.tabID()); it != popups_.end())
        return it->second;
    return std::nullopt;
}

bool LivePages::isAttachedPopup(const PageSession& candidate) const
{
    // Also true of a detached pop-up that is still lingering, since it is not registered either;
    // entryOwning no longer finds it through popups_.
    return candidate.isPopup() && !isRegisteredSession(candidate);
}

std::shared_ptr<SidebarEntry> LivePages::entryOwning(const PageSession& candidate) const
{
    if (auto own = store_->entryForTab(candidate.id()))
        return own;
    if (!candidate.isPopup())
        return nullptr;
    for (auto& [tabID, popup] : popups_) {
        if (popup.session.get() == &candidate)
            return store_->entryForTab(tabID);
    }
    return nullptr;
}

// Tries the space of the window showing the entry, the entry's own, the last used one and finally
// the first in the store. Each remembered id must still name a space: for an entry not on screen
// whose own space was deleted, the last used space is next. The result is empty only when there
// are no spaces.
std::optional<Uuid> LivePages::spaceForOpenedTab(const SidebarEntry& entry) const
{
    auto exists = [&](const std::optional<Uuid>& id) { return id && store_->space(*id); };
    if (auto shown = spaceOfWindowShowing(entry.id()); exists(shown))
        return shown;
    if (exists(entry.spaceID()))
        return entry.spaceID();
    if (auto last = lastUsedSpaceID(); exists(last))
        return last;
    if (store_->spaces().empty())
        return std::nullopt;
    return store_->spaces().front()->id();
}

std::optional<Uuid> LivePages::spaceForMovedPopup(const SidebarEntry& entry) const
{
    // An unpinned tab keeps its pop-up in its own space, whichever window shows it; a pinned one,
    // or one whose space is gone, follows the rule for opened tabs.
    if (!entry.isPinned() && entry.spaceID() && store_->space(*entry.spaceID()))
        return entry.spaceID();
    return spaceForOpenedTab(entry);
}

std::shared_ptr<SidebarEntry> LivePages::movePopupToNewTab(const SidebarEntry& opener)
{
    auto held = store_->entry(opener.id());
    if (!held)
        return nullptr;
    // The target is settled before the pop-up is taken, so that without a space it stays attached
    // where it was.
    auto target = spaceForMovedPopup(*held);
    if (!target)
        return nullptr;
    auto taken = takePopup(held->tabID());
    if (!taken)
        return nullptr;
    auto popup = taken->session;
    // The same session goes on as the tab's, so it is entered in sessions_ under the tab's id
    // instead of a new one being made. From then on isRegisteredSession holds and it no longer
    // counts as attached.
    popup->becomeTab();
    auto tab = popup->tab();
    tab->setLastAccessedAt(store_->now());
    // The tab's address is stripped of credentials before the store takes the tab over.
    if (tab->url())
        tab->setURL(removingCredentials(*tab->url()));
    auto placed = store_->addTab(tab, *target, held);
    sessions_[tab->id()] = popup;
    sessionsChanged.emit();
    touchSession(tab->id(), false);
    return placed;
}

void LivePages::openBlockedItem(const BlockedItem& item, const SidebarEntry& opener)
{
    auto held = store_->entry(opener.id());
    if (!held || !removingCredentials(item.url))
        return;
    auto target = spaceForOpenedTab(*held);
    if (!target)
        return;
    auto opened = openNewTab(item.url, *target, held, DownloadAsker::frame(std::nullopt));
    if (!store_->hasEntry(*opened))
        return;
    // The item leaves the opener's list only once its tab exists; every earlier return keeps it
    // there.
    if (auto page = existingSession(*held))
        page->removeBlockedItem(item);
    if (auto registered = windows())
        registered->openInForeground(opened, held);
}

LivePages::CaptureState LivePages::captureState(const SidebarEntry& entry) const
{
    CaptureState state;
    if (auto page = existingSession(entry)) {
        state.camera = page->isCapturing().camera;
        state.microphone = page->isCapturing().microphone;
    }
    // A tab counts as capturing when either its page or the pop-up over it does, and stopCapture
    // stops both.
    if (auto popup = attachedPopup(entry)) {
        state.camera = state.camera || popup->session->isCapturing().camera;
        state.microphone = state.microphone || popup->session->isCapturing().microphone;
    }
    return state;
}

void LivePages::stopCapture(const SidebarEntry& entry)
{
    if (auto page = existingSession(entry))
        page->stopCapture();
    if (auto popup = attachedPopup(entry))
        popup->session->stopCapture();
}

void LivePages::addPopupGoneListener(std::weak_ptr<void> owner, std::function<void(const Uuid&)> handler)
{
    // Listeners whose owner has gone are cleared out here, when the next one is added; until then
    // detachPopup passes over them. An owner therefore never has to unregister.
    std::erase_if(popupGoneListeners_, [](auto& listener) { return listener.owner.expired(); });
    popupGoneListeners_.push_back({ std::move(owner), std::move(handler) });
}

} // namespace tavro
