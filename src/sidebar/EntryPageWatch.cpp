/*
 * Ties one callback to whichever live page and pop-up an entry has at the moment. A refresh looks
 * both up and rebinds the signals only if either differs from the last binding. Counts and devices
 * are not cached but read when asked for.
 */
#include "sidebar/EntryPageWatch.h"

#include "engine/PageSession.h"
#include "host/LivePages.h"
#include "store/BrowserStore.h"
#include "store/SidebarEntry.h"
#include "window/WindowState.h"

namespace tavro {

EntryPageWatch::EntryPageWatch(
    std::shared_ptr<SidebarEntry> entry, std::shared_ptr<WindowState> window, std::function<void()> changed)
    : entry_(std::move(entry))
    , window_(std::move(window))
    , changed_(std::move(changed))
{
}

void EntryPageWatch::refresh()
{
    auto& pages = *window_->livePages();
    // An entry no longer in the store counts as having no page, so the bind below drops the old
    // connections.
    bool held = window_->store()->hasEntry(*entry_);
    std::shared_ptr<PageSession> page = held ? pages.existingSession(*entry_) : nullptr;
    std::shared_ptr<PageSession> popup;
    if (auto attached = held ? pages.attachedPopup(*entry_) : std::nullopt)
        popup = attached->session;
    if (page != page_.lock() || popup != popup_.lock())
        bind(std::move(page), std::move(popup));
    changed_();
}

int EntryPageWatch::blockedCount() const
{
    auto page = page_.lock();
    return page ? page->pageNotes.get().blockedCount : 0;
}

CaptureDevices EntryPageWatch::capture() const
{
    // Asked by entry, not read from the watched sessions.
    auto state = window_->livePages()->captureState(*entry_);
    return { state.camera, state.microphone };
}

void EntryPageWatch::bind(std::shared_ptr<PageSession> page, std::shared_ptr<PageSession> popup)
{
    // Goes first, so the former pages no longer reach the callback.
    connections_.clear();
    // Held weakly: watching must not keep a closed page alive.
    page_ = page;
    popup_ = popup;
    auto changed = [this] { changed_(); };
    if (page) {
        connections_.emplace_back(page->isCapturingChanged.connect(changed));
        connections_.emplace_back(page->pageNotes.changed.connect(changed));
    }
    // Only capture is watched here, since the blocked count is read from the page alone.
    if (popup)
        connections_.emplace_back(popup->isCapturingChanged.connect(changed));
}

} // namespace tavro
