/*
 * Holds the dragged item and the hovered target, and ends the drag through a leftover watch if its
 * normal end never arrives. Setting a hover installs the watch; ending the session clears both
 * fields and removes it.
 */
#include "window/SidebarDragSession.h"

#include <memory>
#include <utility>

namespace tavro {

SidebarDragSession& SidebarDragSession::shared()
{
    static SidebarDragSession session;
    return session;
}

SidebarDragSession::~SidebarDragSession()
{
    stopLeftoverWatch();
}

void SidebarDragSession::begin(const SidebarDragged& item)
{
    dragged.set(item);
    hover.set(std::nullopt);
}

void SidebarDragSession::end()
{
    dragged.set(std::nullopt);
    hover.set(std::nullopt);
    stopLeftoverWatch();
}

void SidebarDragSession::setHover(const SidebarDropTarget& target, const Uuid& windowID)
{
    hover.set(Hover { windowID, target });
    installLeftoverWatch();
}

void SidebarDragSession::clearHover(const Uuid& windowID, const std::function<bool(const SidebarDropTarget&)>& owns)
{
    auto& current = hover.get();
    // An empty `owns` clears nothing.
    if (current && current->windowID == windowID && owns && owns(current->target))
        hover.set(std::nullopt);
}

std::optional<SidebarDropTarget> SidebarDragSession::hoverTarget(const Uuid& windowID) const
{
    auto& current = hover.get();
    if (current && current->windowID == windowID)
        return current->target;
    return std::nullopt;
}

void SidebarDragSession::setLeftoverWatchInstaller(LeftoverWatchInstaller installer)
{
    installer_ = std::move(installer);
}

void SidebarDragSession::installLeftoverWatch()
{
    // Hovers are set repeatedly during a drag, so a watch already in place is kept.
    if (leftoverWatch_ || !installer_)
        return;
    // The watch may outlive a test's session: it checks that the session it
    // ends is still the one that installed it.
    auto alive = std::make_shared<bool>(true);
    auto remove = installer_([this, weak = std::weak_ptr<bool>(alive)] {
        if (weak.lock())
            end();
    });
    // `leftoverWatch_` stays empty here, so the next hover tries to install again.
    if (!remove)
        return;
    // The stored function holds the lasting reference to `alive`; dropping it makes a late
    // callback do nothing.
    leftoverWatch_ = [alive, remove = std::move(remove)] { remove(); };
}

void SidebarDragSession::stopLeftoverWatch()
{
    // The member is emptied before the call, so a nested stop finds nothing to remove, while the
    // local copy keeps the function alive as it runs.
    if (auto remove = std::exchange(leftoverWatch_, nullptr))
        remove();
}

} // namespace tavro
