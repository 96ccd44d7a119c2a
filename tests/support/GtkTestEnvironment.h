// Tests that make widgets or web views call this first: it initialises GTK
// once per test program (on the display that `xvfb-run` gives the tests).
#pragma once

#include <initializer_list>
#include <string>

namespace tavro::testing {

// False when there is no display to open.
bool initialiseGtkOnce();

// Loads the named sheets of the program's resources (e.g. "css/design.css")
// for the default display, as the application does; gives what GTK could not
// parse in them (nothing expected).
std::string loadStyleSheets(std::initializer_list<const char*> names);

// Lets what the windows have queued so far take effect: every mapped
// toplevel lays itself out and paints once more, then an idle of low
// priority runs after the work queued before it. Gives false when that took
// longer than a minute.
bool settleWindows();

} // namespace tavro::testing
