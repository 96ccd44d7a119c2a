// Order keys: every sidebar list is sorted by a Double key that a new or
// moved member takes from between its future neighbours, so that inserting
// never rewrites the siblings in the normal case.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavro {

// The key for inserting at `index` into a list with these keys (in list
// order), or none when no Double fits there.
std::optional<double> orderKey(int index, const std::vector<double>& keys);

// The text without white space and line breaks at both ends; none when
// nothing is left. Names of folders and spaces pass through it.
std::optional<std::string> trimmedName(std::string_view);

} // namespace tavro
