// The results address that tests set for every engine (see
// SearchEngine::setResultsAddressForTesting); only store/ reads it.
#pragma once

#include <optional>
#include <string>

namespace tavro {

std::optional<std::string>& resultsAddressForTesting();

} // namespace tavro
