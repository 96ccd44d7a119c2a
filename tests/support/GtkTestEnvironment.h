// Tests that make widgets or web views call this first: it initialises GTK
// once per test program (on the display that `xvfb-run` gives the tests).
#pragma once

namespace tavro::testing {

// False when there is no display to open.
bool initialiseGtkOnce();

} // namespace tavro::testing
