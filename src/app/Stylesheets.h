// The program's look: every style sheet shipped in the "css" resource
// folder, read once in name order into one provider at the application's
// priority for the default display. Each area of the interface keeps its
// own sheet there.
#pragma once

#include <string>
#include <vector>

namespace tavro {

// The shipped sheets ("css/window.css"), in the order they apply.
std::vector<std::string> stylesheetNames();
// Loads them; false when a sheet could not be read (the others still apply).
bool loadStylesheets();

} // namespace tavro
