/*
 * Decides whether the program runs from a folder it may update itself, and moves a staged update
 * into that folder. Both rest on the install manifest: the folder is the program's own only if
 * everything in it is listed there, apart from the manifest and the staging folder.
 * checkOwnFolder() settles the update channel and runs again before an installation, because the
 * folder may have changed since. The staging folder must exist before installStagedCopy() is
 * called, as it holds the new copy and also the manifest while that is being written. Problems
 * come back as text; no text means success.
 */
#include "updates/InstallFolder.h"

#include "platform/ApplicationID.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <system_error>

namespace tavro {

namespace fs = std::filesystem;

namespace {

// Far more than any list of our files; a larger file is no manifest of ours.
constexpr std::uintmax_t manifestLimit = 1024 * 1024;

// lstat looks at the path itself, so a symbolic link to a folder is refused even when its target
// would pass.
bool ownedDirectory(const fs::path& path)
{
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid();
}

// A path inside the folder made of plain steps: no absolute path, no empty,
// "." or ".." step, and not the manifest or the staging folder.
bool isPlainRelativePath(const std::string& path)
{
    // The closing slash needs its own test because getline yields no empty last step for "lib/". A
    // NUL byte would cut the path short in the system calls.
    if (path.empty() || path.front() == '/' || path.back() == '/' || path.find('\0') != std::string::npos)
        return false;
    std::istringstream steps(path);
    std::string step;
    bool first = true;
    while (std::getline(steps, step, '/')) {
        if (step.empty() || step == "." || step == "..")
            return false;
        // Both names are reserved only at the top of the folder; deeper down, a file may carry
        // either of them.
        if (first && (step == InstallFolder::manifestName || step == InstallFolder::stagingName))
            return false;
        first = false;
    }
    return true;
}

std::string relativeTo(const fs::path& root, const fs::path& path)
{
    return path.lexically_relative(root).string();
}

// Every folder on the way to the listed files, relative to the folder.
std::set<std::string> foldersOf(const std::vector<std::string>& files)
{
    std::set<std::string> folders;
    for (const auto& file : files) {
        // "lib/a/b.so" adds "lib/a" and "lib", while a file at the top adds nothing. The paths
        // must be relative: the parent of "/" is "/" again, and the loop would not end.
        for (fs::path parent = fs::path(file).parent_path(); !parent.empty(); parent = parent.parent_path())
            folders.insert(parent.string());
    }
    return folders;
}

// The document may be used only when `problem` is empty.
struct ManifestRead {
    nlohmann::json document;
    std::optional<std::string> problem;
};

ManifestRead readManifest(const InstallFolder& location)
{
    struct stat status {};
    if (::lstat(location.manifest().c_str(), &status) != 0)
        return {{}, "the folder holds no install manifest"};
    // Checked before the file is opened, so a link, another user's file or a huge one is not
    // parsed.
    if (!S_ISREG(status.st_mode) || status.st_uid != ::geteuid() || std::uintmax_t(status.st_size) > manifestLimit)
        return {{}, "the install manifest is not a file of ours"};
    std::ifstream in(location.manifest(), std::ios::binary);
    // With exceptions turned off, broken JSON gives a discarded value. That is no object, so the
    // next test catches it together with arrays and bare values.
    auto document = nlohmann::json::parse(in, nullptr, false);
    if (!document.is_object())
        return {{}, "the install manifest cannot be read"};
    auto application = document.find("application");
    if (application == document.end() || *application != applicationID)
        return {{}, "the install manifest is not this program's"};
    auto files = document.find("files");
    if (files == document.end() || !files->is_array())
        return {{}, "the install manifest lists no files"};
    // One bad entry refuses the whole manifest, because these paths are later joined to the folder
    // and removed; a ".." step would reach outside it.
    for (const auto& file : *files) {
        if (!file.is_string() || !isPlainRelativePath(file.get<std::string>()))
            return {{}, "the install manifest lists a file outside its folder"};
    }
    return {std::move(document), std::nullopt};
}

std::vector<std::string> listedFiles(const nlohmann::json& manifest)
{
    // The set sorts the names and drops duplicates. The binary searches and set operations on the
    // result depend on that order.
    std::set<std::string> files;
    for (const auto& file : manifest["files"])
        files.insert(file.get<std::string>());
    return {files.begin(), files.end()};
}

// Replaces the manifest in one rename, written whole and synced first.
std::optional<std::string> writeManifest(const InstallFolder& location, const nlohmann::json& document)
{
    // The staging folder lies inside the program's folder, which keeps the temporary file close
    // enough for a plain rename over the manifest.
    auto temporary = location.stagingFolder() / "manifest";
    ::unlink(temporary.c_str());
    // O_EXCL makes the open fail if anything already stands at this name, instead of writing into
    // it.
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return std::string("The install manifest cannot be written: ") + std::strerror(errno);
    std::string text = document.dump(2) + "\n";
    bool written = true;
    // write may take only part of the text, so `done` moves on by what was accepted until all of
    // it is out.
    for (std::size_t done = 0; done < text.size();) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) {
            written = false;
            break;
        }
        done += std::size_t(n);
    }
    // Synced before the rename; otherwise a crash could leave the manifest's name on an empty or
    // partial file.
    written = written && ::fsync(fd) == 0;
    ::close(fd);
    if (!written || ::rename(temporary.c_str(), location.manifest().c_str()) != 0)
        return std::string("The install manifest cannot be written: ") + std::strerror(errno);
    // Syncing the folder makes the rename itself last through a power loss. A failure here is not
    // reported, since the new manifest is already in place.
    if (int folder = ::open(location.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return std::nullopt;
}

// The regular files and the folders under `root`, relative to it; none when
// anything else is there.
std::optional<std::pair<std::vector<std::string>, std::set<std::string>>> contentsOf(const fs::path& root)
{
    std::vector<std::string> files;
    std::set<std::string> folders;
    std::error_code error;
    // The iterator does not descend into linked folders, and symlink_status reports a link as a
    // link, so a single one makes the result none.
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        auto status = it->symlink_status();
        if (fs::is_directory(status))
            folders.insert(relativeTo(root, it->path()));
        else if (fs::is_regular_file(status))
            files.push_back(relativeTo(root, it->path()));
        else
            return std::nullopt;
    }
    if (error)
        return std::nullopt;
    // Directory order is unspecified, and the set operations in installStagedCopy() need sorted
    // input.
    std::sort(files.begin(), files.end());
    return std::pair {std::move(files), std::move(folders)};
}

} // namespace

std::optional<InstallFolder> InstallFolder::running()
{
    std::error_code error;
    // Once the running file has been replaced, Linux adds " (deleted)" to this link's target, a
    // name the manifest does not list. The location therefore has to be taken before an update
    // moves in.
    fs::path executable = fs::read_symlink("/proc/self/exe", error);
    if (error || !executable.has_parent_path())
        return std::nullopt;
    return InstallFolder {executable.parent_path(), executable.filename()};
}

OwnFolderCheck checkOwnFolder(const InstallFolder& location)
{
    // A relative folder would change its meaning with the working directory.
    if (!location.folder.is_absolute() || location.executable.empty())
        return {{}, "the program's folder is unknown"};
    if (!ownedDirectory(location.folder) || ::access(location.folder.c_str(), W_OK) != 0)
        return {{}, "the program's folder is not a folder the person owns and can write"};
    // Nothing is listed before the manifest says the folder is ours: a
    // copy run from a large folder (a home, a prefix) stops here.
    auto manifest = readManifest(location);
    if (manifest.problem)
        return {{}, manifest.problem};
    auto files = listedFiles(manifest.document);
    if (!std::binary_search(files.begin(), files.end(), location.executable.string()))
        return {{}, "the install manifest does not list the program"};

    // Folders are not listed in the manifest; they count as ours when they lead to a listed file,
    // so a stray empty folder fails the check.
    const std::set<std::string> folders = foldersOf(files);
    std::error_code error;
    for (fs::recursive_directory_iterator it(location.folder, error), end; !error && it != end; it.increment(error)) {
        std::string path = relativeTo(location.folder, it->path());
        if (it.depth() == 0 && path == InstallFolder::manifestName)
            continue;
        if (it.depth() == 0 && path == InstallFolder::stagingName) {
            // Without this the files of an unpacked update would be met as unlisted ones and the
            // folder would be refused.
            it.disable_recursion_pending(); // checked whenever it is used
            continue;
        }
        // The check runs from the disk to the manifest: anything extra fails, links included, but
        // a listed file missing from the disk does not. installStagedCopy() relies on this while
        // its files are moving.
        auto status = it->symlink_status();
        bool listed = fs::is_directory(status) ? folders.contains(path)
            : fs::is_regular_file(status)      ? std::binary_search(files.begin(), files.end(), path)
                                               : false;
        if (!listed)
            return {{}, "the program's folder holds " + path + ", which the install manifest does not list"};
    }
    if (error)
        return {{}, "the program's folder cannot be read: " + error.message()};
    return {std::move(files), std::nullopt};
}

UpdateChannel updateChannelFor(const std::optional<InstallFolder>& location)
{
    // Any problem at all, or an unknown location, gives the store channel.
    return location && !checkOwnFolder(*location).problem ? UpdateChannel::direct : UpdateChannel::store;
}

std::optional<std::string> prepareStagingFolder(const InstallFolder& location)
{
    fs::path folder = location.stagingFolder();
    // An existing entry is accepted only for now: mkdir also reports EEXIST for a file or a link,
    // which the lstat below sorts out.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return std::string("The staging folder cannot be made: ") + std::strerror(errno);
    struct stat status {};
    // The mode must match exactly, special bits included: 0755 fails, and so does 01700.
    if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid()
        || (status.st_mode & 07777) != 0700)
        return "The staging folder is not a private folder of ours.";
    std::error_code ignored;
    // Clears what an earlier update left, so that it does not mix with the next one. remove_all
    // deletes a link itself, not its target.
    for (const auto& entry : fs::directory_iterator(folder, ignored))
        fs::remove_all(entry.path(), ignored);
    return std::nullopt;
}

void removeStagingFolder(const InstallFolder& location)
{
    std::error_code ignored;
    fs::remove_all(location.stagingFolder(), ignored);
}

std::optional<std::string> checkStagedCopy(const InstallFolder& location)
{
    auto contents = contentsOf(location.stagedCopy());
    if (!contents)
        return "the update holds something other than files and folders";
    for (const auto& file : contents->first) {
        // Moved into place, a top-level file with the manifest's name would overwrite the
        // manifest.
        if (!isPlainRelativePath(file))
            return "the update holds a file named as the install manifest or the staging folder";
    }
    for (const auto& folder : contents->second) {
        if (!isPlainRelativePath(folder))
            return "the update holds a folder named as the install manifest or the staging folder";
    }
    struct stat status {};
    auto program = location.stagedCopy() / location.executable;
    // The program must keep the running one's file name and be executable by its owner; a link
    // under that name is refused.
    if (::lstat(program.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || !(status.st_mode & S_IXUSR))
        return "the update holds no program";
    return std::nullopt;
}

std::optional<std::string> installStagedCopy(const InstallFolder& location, const UpdateVersion& version)
{
    auto own = checkOwnFolder(location);
    if (own.problem)
        return "The folder is no longer the program's own: " + *own.problem;
    if (auto why = checkStagedCopy(location))
        return "The staged update is not whole: " + *why;
    auto contents = contentsOf(location.stagedCopy());
    if (!contents)
        return "The staged update cannot be read.";
    const auto& [newFiles, newFolders] = *contents;
    // A file where the update has a folder, or the other way round, would
    // stop the installation half way: nothing moves then.
    for (const auto& file : newFiles) {
        // A path that does not exist yet passes, as does a regular file, which the rename will
        // replace.
        auto status = fs::symlink_status(location.folder / file);
        if (fs::exists(status) && !fs::is_regular_file(status))
            return "The update's file " + file + " stands where the installed copy has a folder.";
    }
    for (const auto& folder : newFolders) {
        auto status = fs::symlink_status(location.folder / folder);
        if (fs::exists(status) && !fs::is_directory(status))
            return "The update's folder " + folder + " stands where the installed copy has a file.";
    }

    auto manifest = readManifest(location);
    if (manifest.problem)
        return "The install manifest cannot be read: " + *manifest.problem;
    // The manifest first lists old and new files together. With old files a, b and new files b, c
    // it names a, b, c, so a stop at any point of the move leaves only listed files and the folder
    // still passes checkOwnFolder().
    std::vector<std::string> both;
    std::set_union(own.files.begin(), own.files.end(), newFiles.begin(), newFiles.end(), std::back_inserter(both));
    manifest.document["files"] = both;
    if (auto why = writeManifest(location, manifest.document))
        return why;

    std::error_code error;
    for (const auto& file : newFiles) {
        auto target = location.folder / file;
        fs::create_directories(target.parent_path(), error);
        // Each rename swaps a whole file at once, and a program still running keeps the old file
        // it has open.
        if (error || ::rename((location.stagedCopy() / file).c_str(), target.c_str()) != 0)
            return "The update's file " + file + " cannot be moved into place: " + std::strerror(errno);
    }
    std::vector<std::string> gone;
    // Files only the old copy had: with a, b installed and b, c new, this is a.
    std::set_difference(own.files.begin(), own.files.end(), newFiles.begin(), newFiles.end(), std::back_inserter(gone));
    for (const auto& file : gone) {
        fs::remove(location.folder / file, error);
        // Folders left empty go too; any other stays (remove fails on it).
        for (fs::path parent = fs::path(file).parent_path(); !parent.empty(); parent = parent.parent_path()) {
            // Goes upwards from the removed file and stops at the first folder that stays, since
            // its parents cannot be empty either.
            if (!fs::remove(location.folder / parent, error))
                break;
        }
    }

    // The list shrinks to the new files only after the old ones are dealt with, and the version
    // and build change in the same write. Until then the manifest still names the old version.
    manifest.document["files"] = newFiles;
    manifest.document["version"] = version.version;
    manifest.document["build"] = version.build;
    if (auto why = writeManifest(location, manifest.document))
        return why;
    // Has to come last, because writeManifest() makes its temporary file in the staging folder.
    removeStagingFolder(location);
    return std::nullopt;
}

} // namespace tavro
