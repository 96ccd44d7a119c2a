// Reading a whole file as UTF-8 text, for the rule lists that the content
// blocker compiles.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tavro {

// The file's contents; none when it cannot be read (missing, a folder, no
// permission) or is not valid UTF-8.
std::optional<std::string> readUtf8TextFile(const std::filesystem::path&);

} // namespace tavro
