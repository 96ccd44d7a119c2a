// The roles assistive technologies meet on the widgets this program builds
// with gtkmm, so that no node is read out by its widget class.
#pragma once

namespace tavro {

// Gives gtkmm's plain widgets and overlays the generic container role, and
// its images the presentation role (every image here draws an icon beside
// a control that carries the name), and names the scroll bars of scrolled
// windows by their direction. Takes effect for the widgets made afterwards:
// called once at start, before any window is built.
void installAccessibleRoles();

} // namespace tavro
