// The program's own words for why a load failed, for the errors that have no
// fixed sentence of their own: the engine's descriptions name sockets, hosts
// and libraries ("Could not connect to 127.0.0.1: Connection refused"), which
// a person cannot act on.
#pragma once

#include "engine/LoadError.h"

#include <optional>
#include <string>

namespace tavro {

// The description of an error's class, or none for an error of a domain the
// program does not classify (its own words are then all there is).
std::optional<std::string> loadErrorDescription(const LoadError&);

} // namespace tavro
