// The drop side of one sidebar drop area (a space page, the pinned grid, the
// switcher): works out what is offered, asks the area for a target, checks it
// against the store, reports the hover to the shared drag session, and carries
// out the drop through the window. The widget that hosts the area turns the
// toolkit's drop events into these calls.
#pragma once

#include "platform/Url.h"
#include "store/SidebarDragged.h"
#include "store/SidebarDropKind.h"
#include "store/SidebarDropTarget.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tavro {

class SidebarDragSession;
class WindowState;

// What a drop offers, as the host reads it from the toolkit's drop.
struct SidebarDropInfo {
    bool offersSidebarItem = false; // the sidebar's own type is among the formats
    bool offersLink = false; // a uri-list is among them
    // The drop's drag is the one this process started. Only then does the
    // shared session speak for what is dropped; a drag from another process
    // may carry our type with anything in it.
    bool isOwnDrag = false;
};

struct SidebarDropPoint {
    double x = 0;
    double y = 0;
};

class SidebarDropDelegate {
public:
    using Owns = std::function<bool(const SidebarDropTarget&)>;
    using Pointer = std::function<void(std::optional<SidebarDropPoint>)>;
    using Target = std::function<std::optional<SidebarDropTarget>(SidebarDropPoint, SidebarDropKind)>;
    // Reads the drop's data of one type; the reply (none on failure or when
    // over the limit) may come later, on the main loop.
    using Reader = std::function<void(const char* mimeType, size_t limit,
        std::function<void(std::optional<std::string>)> reply)>;

    SidebarDropDelegate(std::shared_ptr<WindowState>, Owns, Pointer, Target, SidebarDragSession&);

    SidebarDropKind dropKind(const SidebarDropInfo&) const;
    bool isValid(const SidebarDropTarget&, const SidebarDropInfo&) const;
    void track(SidebarDropPoint, const SidebarDropInfo&);
    void exited();
    // True when the drop was taken; a drop that reads its data is taken at
    // once and acts when the data arrives (or not at all, when it is unusable).
    bool performDrop(SidebarDropPoint, const SidebarDropInfo&, const Reader&);

private:
    std::optional<SidebarDragged> trustedDragged(const SidebarDropInfo&) const;

    std::weak_ptr<WindowState> window_;
    Owns owns_;
    Pointer pointer_;
    Target target_;
    SidebarDragSession& session_; // not owned: the process's session outlives every area
};

} // namespace tavro
