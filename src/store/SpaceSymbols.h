// The symbols offered for a space, in the order the space editor lays them
// out, each with the label it shows as help text.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace tavro {

const std::vector<std::string>& suggestedSpaceSymbols();
const std::map<std::string, std::string>& spaceSymbolLabels();

} // namespace tavro
