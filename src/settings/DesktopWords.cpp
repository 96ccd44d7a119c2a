#include "settings/DesktopWords.h"

namespace tavro {

namespace {

// Whether a side of the layout ("minimize,maximize,close") holds a window
// button; the icon and the menu are not buttons a person moves the window by.
bool holdsButton(std::string_view side)
{
    while (!side.empty()) {
        auto comma = side.find(',');
        auto name = side.substr(0, comma);
        while (!name.empty() && name.front() == ' ')
            name.remove_prefix(1);
        while (!name.empty() && name.back() == ' ')
            name.remove_suffix(1);
        if (name == "close" || name == "minimize" || name == "maximize")
            return true;
        side = comma == std::string_view::npos ? std::string_view {} : side.substr(comma + 1);
    }
    return false;
}

} // namespace

std::string DesktopWords::windowButtonsPlace(std::string_view layout)
{
    // Without a colon every button is at the start, as the toolkit reads it.
    auto colon = layout.find(':');
    bool left = holdsButton(layout.substr(0, colon));
    bool right = colon != std::string_view::npos && holdsButton(layout.substr(colon + 1));
    if (left && right)
        return "The window buttons stay at the top left and right.";
    if (left)
        return "The window buttons stay at the top left.";
    if (right)
        return "The window buttons stay at the top right.";
    return {};
}

} // namespace tavro
