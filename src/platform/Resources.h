// Where the files the program ships with (rule lists, the guide, release
// notes, style sheets) are found at run time.
#pragma once

#include <filesystem>
#include <string_view>

namespace tavro {

// The shipped file of that name inside the resource folder. The file may be
// missing: callers that read it treat an absent file as they would an
// unreadable one.
std::filesystem::path resourcePath(std::string_view name);

} // namespace tavro
