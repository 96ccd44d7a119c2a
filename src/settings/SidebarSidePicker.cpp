/*
 * Keeps two toggle buttons in step with one stored side: a click is first undone and then
 * reported, so the segments move only when the caller answers with `setSide`.
 */
#include "settings/SidebarSidePicker.h"

#include "settings/AccessibleLabel.h"

namespace tavro {

SidebarSidePicker::SidebarSidePicker(SidebarSide side, std::function<void(SidebarSide)> onChoose)
    : side_(side)
    , onChoose_(std::move(onChoose))
{
    add_css_class("linked");
    setAccessibleLabel(*this, "Sidebar");
    append(left_);
    append(right_);
    for (auto each : SidebarSide::allCases()) {
        segment(each).signal_toggled().connect([this, each] {
            if (showing_)
                return;
            // The segments show the caller's side until it passes the new one back.
            setSide(side_);
            if (onChoose_)
                onChoose_(each);
        });
    }
    setSide(side);
}

void SidebarSidePicker::setSide(SidebarSide side)
{
    side_ = side;
    // `set_active` runs the toggled handlers before it returns, so the flag keeps these changes
    // from being reported as picks.
    showing_ = true;
    left_.set_active(side == SidebarSide::left);
    right_.set_active(side == SidebarSide::right);
    showing_ = false;
}

} // namespace tavro
