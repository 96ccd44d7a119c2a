// The commands for one space, as its title's "Space Options" menu and its
// switcher symbol's context menu show them: edit it, make a folder in it,
// move it one place left or right, delete it. Decides which are enabled and
// performs them through the window.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

namespace tavro {

class Space;
class WindowState;

enum class SpaceMenuItem { edit, newFolder, moveLeft, moveRight, deleteSpace };

class SpaceMenuModel {
public:
    struct Row {
        SpaceMenuItem item;
        bool isEnabled;
        bool operator==(const Row&) const = default;
    };

    SpaceMenuModel(std::shared_ptr<WindowState>, std::shared_ptr<Space>);

    static const std::vector<SpaceMenuItem>& items();
    static std::string_view title(SpaceMenuItem);
    static std::string_view symbol(SpaceMenuItem);
    // The name of the item's action in the menu's action group.
    static std::string_view actionName(SpaceMenuItem);
    static bool isDestructive(SpaceMenuItem item) { return item == SpaceMenuItem::deleteSpace; }
    static bool isFollowedByDivider(SpaceMenuItem);

    std::vector<Row> rows() const;
    bool isEnabled(SpaceMenuItem) const;
    // Checks the item again and performs it only while it is enabled.
    void perform(SpaceMenuItem);

private:
    std::shared_ptr<WindowState> window_;
    std::shared_ptr<Space> space_;
};

} // namespace tavro
