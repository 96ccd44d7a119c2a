/*
 * Works out where the running copy is installed, decides whether it may replace itself, and
 * manages the folder in which a new copy waits. The staging calls have an order:
 * prepareStagingFolder leaves an empty private folder, the new copy is then put at stagedCopy(),
 * and swapInStagedCopy exchanges it with the prefix. Failures come back as text, and an empty
 * optional means success.
 */
#include "updates/UpdateLocation.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <system_error>

namespace tavro {

namespace fs = std::filesystem;

std::filesystem::path UpdateLocation::stagingFolder() const
{
    // A prefix of /opt/apps/tavro gives /opt/apps/.tavro.update.
    return prefix.parent_path() / ("." + prefix.filename().string() + ".update");
}

std::optional<UpdateLocation> UpdateLocation::running()
{
    std::error_code error;
    fs::path executable = fs::read_symlink("/proc/self/exe", error);
    if (error || executable.parent_path().filename() != "bin")
        return std::nullopt;
    // For /opt/apps/tavro/bin/tavro the prefix is /opt/apps/tavro and the executable bin/tavro.
    return UpdateLocation {executable.parent_path().parent_path(), fs::path("bin") / executable.filename()};
}

namespace {

bool ownedAndWritable(const fs::path& path)
{
    // lstat does not follow links, so a link to a folder fails the S_ISDIR test even when its
    // target would pass.
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid()
        && ::access(path.c_str(), W_OK) == 0;
}

// The prefix's bin/ holds the program and nothing else: swapping the prefix
// then replaces nothing but this copy.
bool isSelfContained(const UpdateLocation& location)
{
    std::error_code error;
    fs::path bin = (location.prefix / location.executable).parent_path();
    int entries = 0;
    for (const auto& entry : fs::directory_iterator(bin, error)) {
        if (entry.path().filename() != location.executable.filename())
            return false;
        ++entries;
    }
    // An unreadable or empty bin/ also counts as not self-contained.
    return !error && entries == 1;
}

} // namespace

UpdateChannel updateChannelFor(const std::optional<UpdateLocation>& location)
{
    if (!location || location->prefix.empty() || location->prefix == location->prefix.root_path())
        return UpdateChannel::store;
    // The parent folder must be writable too, since the staging folder is created in it and the
    // swap changes its entry for the prefix.
    if (!isSelfContained(*location) || !ownedAndWritable(location->prefix)
        || !ownedAndWritable(location->prefix.parent_path()))
        return UpdateChannel::store;
    return UpdateChannel::direct;
}

std::optional<std::string> prepareStagingFolder(const UpdateLocation& location)
{
    fs::path folder = location.stagingFolder();
    // A folder left from an earlier run is acceptable, but mkdir says nothing about its type,
    // owner or mode, so the checks below run in both cases. Emptying comes after them, so nothing
    // is deleted from a folder that failed.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return std::string("The staging folder cannot be made: ") + std::strerror(errno);
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid()
        || (status.st_mode & 07777) != 0700)
        return "The staging folder is not a private folder of ours.";
    clearStagingFolder(location);
    return std::nullopt;
}

void clearStagingFolder(const UpdateLocation& location)
{
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(location.stagingFolder(), ignored))
        fs::remove_all(entry.path(), ignored);
}

std::optional<std::string> swapInStagedCopy(const UpdateLocation& location)
{
    fs::path staged = location.stagedCopy();
    struct stat status {};
    if (::lstat(staged.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        return "No update is staged.";
    // RENAME_EXCHANGE needs both paths to exist and trades them atomically, so the prefix is at no
    // moment missing. A plain rename could not replace a prefix folder that has files in it.
    if (::syscall(SYS_renameat2, AT_FDCWD, staged.c_str(), AT_FDCWD, location.prefix.c_str(), RENAME_EXCHANGE) != 0)
        return std::string("The update cannot be swapped in: ") + std::strerror(errno);
    // The old copy now lies where the staged one was.
    std::error_code ignored;
    // The new copy is already in place, so failing to delete the old one is not reported as a
    // failed update.
    fs::remove_all(staged, ignored);
    return std::nullopt;
}

} // namespace tavro
