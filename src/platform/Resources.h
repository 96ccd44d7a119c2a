// The files the program ships with (style sheets, icons, the built-in rule
// list), compiled into the program itself: it reads them from its own
// binary, so it runs from any folder, installed or not.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#ifdef TAVRO_RESOURCE_DIR
#include <filesystem>
#endif

namespace tavro {

// The text of the shipped file of that name ("css/window.css"); none when
// the program ships no such file or its text is not UTF-8.
std::optional<std::string> shippedText(std::string_view name);

// The names of the files shipped in that folder ("css"), sorted.
std::vector<std::string> shippedFileNames(std::string_view folder);

// Where the shipped folder of that name ("icons") sits among the program's
// resources, for the toolkit calls that read from there themselves.
std::string shippedResourcePath(std::string_view folder);

#ifdef TAVRO_RESOURCE_DIR
// Tests only: the source tree's copy of a shipped file, read as a fixture.
inline std::filesystem::path resourcePath(std::string_view name)
{
    return std::filesystem::path(TAVRO_RESOURCE_DIR) / name;
}
#endif

} // namespace tavro
