// Writing a settings or report file whole.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tavro {

// Replaces the file's contents with `contents`, created with `mode` when
// new. Written beside the file, flushed to the disk and renamed over it, so
// a reader, a crash or a power cut finds the old contents or the new, never
// a part or an empty file. False, with the reason in `error`, when the file
// was left as it was.
bool replaceFileContents(const std::filesystem::path& file, std::string_view contents, int mode, std::string* error);

} // namespace tavro
