// The one live record of a sidebar drag in this process: what is dragged and
// which drop target the pointer hovers over in which window. Rows observe it to
// draw themselves lifted and to show insertion lines and highlights; the drop
// areas write the hover. Every window shares it.
#pragma once

#include "platform/ObservedField.h"
#include "platform/Scheduler.h"
#include "platform/Uuid.h"
#include "store/SidebarDragged.h"
#include "store/SidebarDropTarget.h"

#include <functional>
#include <optional>

namespace tavro {

class SidebarDragSession {
public:
    struct Hover {
        Uuid windowID;
        SidebarDropTarget target;
        bool operator==(const Hover&) const = default;
    };
    // Installs a watch that calls the given function at the first input that
    // arrives with no mouse button held, and gives the function that removes
    // it (none when nothing could be installed). The views set it; without one
    // the session relies on the drag's own end alone.
    using LeftoverWatchInstaller = std::function<CancelFunction(std::function<void()> onIdleInput)>;

    SidebarDragSession() = default;
    ~SidebarDragSession();
    SidebarDragSession(const SidebarDragSession&) = delete;
    SidebarDragSession& operator=(const SidebarDragSession&) = delete;

    // The process's session, made on first use and never replaced.
    static SidebarDragSession& shared();

    ObservedField<std::optional<SidebarDragged>, SidebarDragSession> dragged;
    ObservedField<std::optional<Hover>, SidebarDragSession> hover;
    bool hasLeftoverWatch() const { return bool(leftoverWatch_); }

    // A new drag replaces whatever the session held. The caller installs the
    // leftover watch (`installLeftoverWatch`).
    void begin(const SidebarDragged&);
    void end();
    // Records the hovered target of a window and installs the watch when none is.
    void setHover(const SidebarDropTarget&, const Uuid& windowID);
    // Clears the hover only when it is that window's and `owns` accepts its
    // target, so a drop area never clears a hover another area set.
    void clearHover(const Uuid& windowID, const std::function<bool(const SidebarDropTarget&)>& owns);
    std::optional<SidebarDropTarget> hoverTarget(const Uuid& windowID) const;

    void setLeftoverWatchInstaller(LeftoverWatchInstaller);
    void installLeftoverWatch();
    void stopLeftoverWatch();

private:
    CancelFunction leftoverWatch_;
    LeftoverWatchInstaller installer_;
};

} // namespace tavro
