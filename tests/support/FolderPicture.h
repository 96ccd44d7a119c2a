// A picture of a folder, to tell whether anything in it changed.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace tavro::testing {

// Every path under `root` (relative) with what it is: its kind and mode, a
// link's target, a small file's bytes (a large one's size and time), and,
// when asked, a folder's modification time, which tells that something was
// made or removed in it even when it is gone again. Paths under `skip` are
// left out.
using FolderPicture = std::map<std::string, std::string>;

inline FolderPicture pictureOf(const std::filesystem::path& root, bool folderTimes,
    const std::filesystem::path& skip = {})
{
    namespace fs = std::filesystem;
    FolderPicture picture;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        auto relative = it->path().lexically_relative(root);
        if (!skip.empty() && (relative == skip || relative.string().starts_with(skip.string() + "/"))) {
            it.disable_recursion_pending();
            continue;
        }
        struct stat status {};
        lstat(it->path().c_str(), &status);
        std::ostringstream what;
        what << std::oct << status.st_mode << std::dec;
        if (S_ISLNK(status.st_mode)) {
            what << " -> " << fs::read_symlink(it->path()).string();
        } else if (S_ISREG(status.st_mode) && status.st_size <= 1024 * 1024) {
            std::ifstream in(it->path(), std::ios::binary);
            what << " " << in.rdbuf();
        } else if (S_ISREG(status.st_mode) || folderTimes) {
            what << " " << status.st_size << " " << status.st_mtim.tv_sec << "." << status.st_mtim.tv_nsec;
        }
        picture[relative.string()] = what.str();
    }
    return picture;
}

} // namespace tavro::testing
