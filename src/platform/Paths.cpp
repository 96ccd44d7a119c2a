#include "platform/Paths.h"

#include "platform/Logger.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tavro {

namespace {

constexpr const char* programFolder = "tavro";

// GLib reads these variables once per process; reading them on every call
// lets one process (the test programs) work in more than one profile.
std::filesystem::path baseDirectory(const char* variable, const char* underHome)
{
    const char* value = g_getenv(variable);
    if (value && g_path_is_absolute(value))
        return value;
    return std::filesystem::path(g_get_home_dir()) / underHome;
}

} // namespace

std::filesystem::path dataDirectory()
{
    return baseDirectory("XDG_DATA_HOME", ".local/share") / programFolder;
}

std::filesystem::path cacheDirectory()
{
    return baseDirectory("XDG_CACHE_HOME", ".cache") / programFolder;
}

std::filesystem::path configDirectory()
{
    return baseDirectory("XDG_CONFIG_HOME", ".config") / programFolder;
}

std::filesystem::path faviconsDirectory()
{
    return cacheDirectory() / "Favicons";
}

std::filesystem::path downloadsDirectory()
{
    // GLib reads user-dirs.dirs once per process and caches it; the variable
    // lets the tests (and a person's session) name the folder directly.
    const char* overridden = g_getenv("XDG_DOWNLOAD_DIR");
    if (overridden && g_path_is_absolute(overridden))
        return overridden;
    if (const char* configured = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD); configured && *configured)
        return configured;
    return std::filesystem::path(g_get_home_dir()) / "Downloads";
}

std::filesystem::path downloadStagingDirectory()
{
    return cacheDirectory() / "Downloads-in-progress";
}

bool ensurePrivateDirectory(const std::filesystem::path& path)
{
    if (path.empty())
        return false;
    // Whether making it worked or not, lstat decides: g_mkdir_with_parents
    // follows a link at the last component and succeeds on a linked folder.
    int madeError = g_mkdir_with_parents(path.c_str(), 0700) == 0 ? 0 : errno;
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) {
        persistenceLog().error("Could not create {}: {}", path.string(), std::strerror(madeError ? madeError : errno));
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        persistenceLog().error("{} is not a folder", path.string());
        return false;
    }
    if (info.st_uid != geteuid()) {
        persistenceLog().error("{} belongs to another user", path.string());
        return false;
    }
    return true;
}

} // namespace tavro
