// The rule for a click on a folder's header: every click opens or closes the
// folder, and a double click on the name (its second click having closed
// again what the first opened) also starts renaming it.
#pragma once

namespace tavro {

enum class FolderClick { toggle, toggleThenRename };

// `clickCount` counts the clicks of one series; only exactly two make a
// double click (a third click counts as a single one again).
constexpr FolderClick folderClick(int clickCount, bool isOnName)
{
    return clickCount == 2 && isOnName ? FolderClick::toggleThenRename : FolderClick::toggle;
}

} // namespace tavro
