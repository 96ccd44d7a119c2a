/*
 * Describes the commands of a space's menu and carries them out. The static functions map an item
 * to its fixed texts, while the enabled state is worked out from the store and the window at each
 * call and kept nowhere. perform passes through the same isEnabled test before it hands the
 * command to the window, so what is shown and what is done follow one rule.
 */
#include "sidebar/SpaceMenuModel.h"

#include "store/BrowserStore.h"
#include "store/SharedAnimations.h"
#include "store/Space.h"
#include "window/WindowState.h"

namespace tavro {

SpaceMenuModel::SpaceMenuModel(std::shared_ptr<WindowState> window, std::shared_ptr<Space> space)
    : window_(std::move(window))
    , space_(std::move(space))
{
}

// The order here is the order on screen. The list is built once and lives until the program ends,
// so callers may keep the reference.
const std::vector<SpaceMenuItem>& SpaceMenuModel::items()
{
    static const std::vector<SpaceMenuItem> all { SpaceMenuItem::edit, SpaceMenuItem::newFolder,
        SpaceMenuItem::moveLeft, SpaceMenuItem::moveRight, SpaceMenuItem::deleteSpace };
    return all;
}

std::string_view SpaceMenuModel::title(SpaceMenuItem item)
{
    // Without a default case, a compiler that checks enum switches can point out an item added
    // without a title; the empty text after the switch answers only a value outside the enum.
    switch (item) {
    case SpaceMenuItem::edit:
        return "Edit Space\u2026";
    case SpaceMenuItem::newFolder:
        return "New Folder";
    case SpaceMenuItem::moveLeft:
        return "Move Left";
    case SpaceMenuItem::moveRight:
        return "Move Right";
    case SpaceMenuItem::deleteSpace:
        return "Delete Space\u2026";
    }
    return "";
}

std::string_view SpaceMenuModel::symbol(SpaceMenuItem item)
{
    switch (item) {
    case SpaceMenuItem::edit:
        return "pencil";
    case SpaceMenuItem::newFolder:
        return "folder.badge.plus";
    case SpaceMenuItem::moveLeft:
        return "arrow.left";
    case SpaceMenuItem::moveRight:
        return "arrow.right";
    case SpaceMenuItem::deleteSpace:
        return "trash";
    }
    return "";
}

// SpaceMenu registers the action and builds the entry's target, such as "space.move-left", from
// this one string, so the two always match.
std::string_view SpaceMenuModel::actionName(SpaceMenuItem item)
{
    switch (item) {
    case SpaceMenuItem::edit:
        return "edit";
    case SpaceMenuItem::newFolder:
        return "new-folder";
    case SpaceMenuItem::moveLeft:
        return "move-left";
    case SpaceMenuItem::moveRight:
        return "move-right";
    case SpaceMenuItem::deleteSpace:
        return "delete";
    }
    return "";
}

bool SpaceMenuModel::isFollowedByDivider(SpaceMenuItem item)
{
    return item == SpaceMenuItem::newFolder || item == SpaceMenuItem::moveRight;
}

std::vector<SpaceMenuModel::Row> SpaceMenuModel::rows() const
{
    std::vector<Row> rows;
    for (auto item : items())
        rows.push_back({ item, isEnabled(item) });
    return rows;
}

bool SpaceMenuModel::isEnabled(SpaceMenuItem item) const
{
    auto& store = *window_->store();
    // The shared pointer keeps a space alive after the store has dropped it, so a non-null space
    // is not enough: it must still be in the store.
    if (!space_ || !store.hasSpace(*space_))
        return false;
    switch (item) {
    case SpaceMenuItem::edit:
    case SpaceMenuItem::newFolder:
        return true;
    case SpaceMenuItem::moveLeft:
    case SpaceMenuItem::moveRight: {
        // A move needs both a target from the window, one step left (-1) or right (1), and an
        // index the store gives for that target. If either is missing, the item is disabled.
        auto target = window_->neighbourSpaceDropTarget(*space_, item == SpaceMenuItem::moveLeft ? -1 : 1);
        return target && store.spaceDropIndex(*target, *space_).has_value();
    }
    case SpaceMenuItem::deleteSpace:
        // The last space cannot be deleted: with two spaces the item is enabled, with one it is
        // not.
        return store.spaces().size() > 1;
    }
    return false;
}

void SpaceMenuModel::perform(SpaceMenuItem item)
{
    // A menu shown before its space went away must do nothing.
    if (!isEnabled(item))
        return;
    window_->withAnimation(SharedAnimations::quickSpring, [&] {
        switch (item) {
        case SpaceMenuItem::edit:
            window_->requestEditSpace(space_->id());
            break;
        case SpaceMenuItem::newFolder:
            window_->newFolderInSpace(space_);
            break;
        case SpaceMenuItem::moveLeft:
            // The same step of -1 or 1 that isEnabled asked about, so the two must change
            // together.
            window_->moveToNeighbourSpace(*space_, -1);
            break;
        case SpaceMenuItem::moveRight:
            window_->moveToNeighbourSpace(*space_, 1);
            break;
        case SpaceMenuItem::deleteSpace:
            window_->requestDeleteCurrentSpace(space_);
            break;
        }
    });
}

} // namespace tavro
