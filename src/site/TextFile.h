// Reading a whole file as UTF-8 text, for the rule lists that the content
// blocker compiles, and replacing one atomically, as the filter-list updater
// stores them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tavro {

// The file's contents; none when it cannot be read (missing, a folder, no
// permission) or is not valid UTF-8.
std::optional<std::string> readUtf8TextFile(const std::filesystem::path&);

// Replaces the file (mode 0600) with the text: written and flushed beside it,
// then renamed over it, so that a reader or a crash sees the old file or the
// new one, never half of one. The folder must exist. Gives the reason on
// failure, none on success; the old file is then untouched.
[[nodiscard]] std::optional<std::string> replaceTextFile(const std::filesystem::path&, const std::string& text);

} // namespace tavro
