/*
 * Turns pointer movement and drops over one sidebar area into shared hover state and window
 * operations. Each event resolves a target from the point and the kind of thing dragged; tracking
 * then asks the store whether that target fits before showing it. A drop of this process's own
 * item uses the live session record, while other payloads are read and decoded first and applied
 * in the reply.
 */
#include "window/SidebarDropDelegate.h"

#include "store/BrowserStore.h"
#include "store/SidebarDragItem.h"
#include "store/SidebarEntry.h"
#include "store/SidebarFolder.h"
#include "store/Space.h"
#include "window/SidebarDragSession.h"
#include "window/WindowState.h"

namespace tavro {

// The window is held weakly, so the delegate does not keep it alive, but the session is held by
// reference and must outlive the delegate. `target` is called without a check and must be set;
// `pointer` may be empty.
SidebarDropDelegate::SidebarDropDelegate(
    std::shared_ptr<WindowState> window, Owns owns, Pointer pointer, Target target, SidebarDragSession& session)
    : window_(window)
    , owns_(std::move(owns))
    , pointer_(std::move(pointer))
    , target_(std::move(target))
    , session_(session)
{
}

// Gives none also when the drag is our own but the session no longer holds an item; callers then
// fall back to the payload.
std::optional<SidebarDragged> SidebarDropDelegate::trustedDragged(const SidebarDropInfo& info) const
{
    if (!info.offersSidebarItem || !info.isOwnDrag)
        return std::nullopt;
    return session_.dragged.get();
}

SidebarDropKind SidebarDropDelegate::dropKind(const SidebarDropInfo& info) const
{
    if (!info.offersSidebarItem)
        return SidebarDropKind::link;
    auto dragged = trustedDragged(info);
    // The payload is not read while hovering, so an unknown item is placed as an entry.
    if (!dragged)
        return SidebarDropKind::entry;
    switch (dragged->kind) {
    case SidebarDragged::Kind::entry:
        return SidebarDropKind::entry;
    case SidebarDragged::Kind::folder:
        return SidebarDropKind::folder;
    case SidebarDragged::Kind::space:
        return SidebarDropKind::space;
    }
    return SidebarDropKind::entry;
}

bool SidebarDropDelegate::isValid(const SidebarDropTarget& target, const SidebarDropInfo& info) const
{
    auto window = window_.lock();
    if (!window || window->isClosed())
        return false;
    auto& store = *window->store();
    // The null entry stands for a link, which has no sidebar entry yet.
    if (!info.offersSidebarItem)
        return bool(store.dropDestination(target, nullptr));
    auto dragged = trustedDragged(info);
    if (!dragged)
        return true; // read from the payload when dropped
    switch (dragged->kind) {
    case SidebarDragged::Kind::entry: {
        auto entry = store.entry(dragged->id);
        // An id the store no longer knows makes the target invalid, as does a missing destination.
        return entry && store.entryDropDestination(target, *entry);
    }
    case SidebarDragged::Kind::folder: {
        auto folder = store.folder(dragged->id);
        return folder && store.folderDropIndex(target, *folder);
    }
    case SidebarDragged::Kind::space: {
        auto space = store.space(dragged->id);
        return space && store.spaceDropIndex(target, *space);
    }
    }
    return false;
}

void SidebarDropDelegate::track(SidebarDropPoint point, const SidebarDropInfo& info)
{
    auto window = window_.lock();
    if (!window)
        return;
    if (pointer_)
        pointer_(point);
    auto target = target_(point, dropKind(info));
    if (target && isValid(*target, info))
        session_.setHover(*target, window->id());
    else
        session_.clearHover(window->id(), owns_);
    window->peekLeaveIfIdle();
}

void SidebarDropDelegate::exited()
{
    // The pointer is reset before the window is looked up, so the area forgets it even when the
    // window is gone.
    if (pointer_)
        pointer_(std::nullopt);
    if (auto window = window_.lock()) {
        session_.clearHover(window->id(), owns_);
        window->peekLeaveIfIdle();
    }
}

bool SidebarDropDelegate::performDrop(SidebarDropPoint point, const SidebarDropInfo& info, const Reader& read)
{
    if (pointer_)
        pointer_(std::nullopt);
    auto window = window_.lock();
    if (!window)
        return false;
    // This must run before the session ends: `dropKind` reads the dragged item, and without it a
    // folder would be resolved as an entry.
    auto target = target_(point, dropKind(info));
    if (!target) {
        session_.clearHover(window->id(), owns_);
        return false;
    }
    // Replies look the window up again: it may have closed meanwhile.
    std::weak_ptr<WindowState> weakWindow = window;
    if (info.offersSidebarItem) {
        if (auto dragged = trustedDragged(info)) {
            // `dragged` is a copy, so ending the session first clears the hover and the watch
            // without losing what is to be moved.
            session_.end();
            return window->moveEntriesAnimated(*dragged, *target);
        }
        // The hover goes before the read starts, so the highlight does not wait for the reply.
        session_.clearHover(window->id(), owns_);
        read(SidebarDragItem::mimeType, SidebarDragItem::largestItem, [weakWindow, target = *target](auto bytes) {
            auto item = bytes ? SidebarDragItem::decode(*bytes) : std::nullopt;
            auto window = weakWindow.lock();
            // An id the store does not know moves nothing (the window's
            // operation looks every id up again).
            if (item && window)
                window->moveEntriesAnimated(item->dragged, target);
        });
        // True means the drop was accepted; the reply may still move nothing if the bytes are
        // absent or do not decode.
        return true;
    }
    session_.clearHover(window->id(), owns_);
    // A drag with neither a sidebar item nor a link is refused, after its hover has been cleared.
    if (!info.offersLink)
        return false;
    // The target is copied into the reply because the local one is gone by the time a later reply
    // runs.
    read(SidebarDragItem::uriListType, SidebarDragItem::largestUriList, [weakWindow, target = *target](auto bytes) {
        auto link = bytes ? droppedLink(*bytes) : std::nullopt;
        auto window = weakWindow.lock();
        if (link && window)
            window->dropAnimated(*link, target);
    });
    return true;
}

} // namespace tavro
