// Reading and writing a file whole.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tavro {

// Replaces the file's contents with `contents`, created with `mode` when
// new. Written beside the file, flushed to the disk and renamed over it, so
// a reader, a crash or a power cut finds the old contents or the new, never
// a part or an empty file. False, with the reason in `error`, when the file
// was left as it was.
bool replaceFileContents(const std::filesystem::path& file, std::string_view contents, int mode, std::string* error);

// The file's bytes as they are; nothing when it cannot be read.
std::optional<std::string> readFileContents(const std::filesystem::path&);

} // namespace tavro
