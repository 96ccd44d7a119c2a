// Where the program keeps its files, after the XDG base directories: the store
// and filter lists under the data folder, favicons and unfinished downloads
// under the cache folder, settings under the config folder. Every function
// reads the environment on each call and creates nothing; callers that write
// make their folder with `ensurePrivateDirectory` first.
#pragma once

#include <filesystem>

namespace tavro {

// $XDG_DATA_HOME/tavro
std::filesystem::path dataDirectory();
// $XDG_CACHE_HOME/tavro
std::filesystem::path cacheDirectory();
// $XDG_CONFIG_HOME/tavro
std::filesystem::path configDirectory();
// $XDG_CACHE_HOME/tavro/Favicons
std::filesystem::path faviconsDirectory();
// The person's Downloads folder: $XDG_DOWNLOAD_DIR when it is set to an
// absolute path, else the desktop's configured folder, else ~/Downloads.
std::filesystem::path downloadsDirectory();
// $XDG_CACHE_HOME/tavro/Downloads-in-progress
std::filesystem::path downloadStagingDirectory();

// Makes the folder (and missing parents) with mode 0700 when it is absent,
// then checks without following links that the last component is a real
// folder owned by this user. False when it could not be made or is anything
// else: a symbolic link there could send our private files somewhere the
// person never chose.
[[nodiscard]] bool ensurePrivateDirectory(const std::filesystem::path&);

} // namespace tavro
