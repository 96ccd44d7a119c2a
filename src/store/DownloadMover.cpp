/*
 * Gives a finished file the first unused name in a folder, by rename where possible and by copy
 * where the two lie on different file systems. placeUnderFreeName runs through candidate names
 * with a rename function from its caller; after a crossesVolumes result, moveByCopy can fill a
 * hidden placeholder in the target folder and send that through placeUnderFreeName. It removes the
 * source last, so a failed copy or rename leaves the source in place. The calls share no state in
 * memory: the placeholder's name links a copy to the later sweep, which recognises leftovers by
 * it.
 */
#include "store/DownloadMover.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>
#include <vector>

namespace tavro::DownloadMover {

namespace {

// Owns one descriptor, so each early return of copyIntoPlaceholder closes what it opened. Copying
// is deleted because two owners would close the same number twice, and by then it could belong to
// another file.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }
    // Closes now and gives the error of the close, which reports a failed
    // late write on some file systems.
    int close()
    {
        int result = ::close(fd_) == 0 ? 0 : errno;
        // Cleared even when the close failed: Linux has released the number by then, and a second
        // close in the destructor could hit a file opened meanwhile.
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

int copyData(int from, int to)
{
    // copy_file_range lets the file system share or offload the copy; where
    // the kernel refuses it between these two files, plain reads and writes do.
    bool tryRange = true;
    std::vector<char> buffer;
    for (;;) {
        if (tryRange) {
            // With null offsets the call moves both descriptors' own positions, so the read and
            // write fallback carries on exactly where this stopped. One call copies at most 1 GiB
            // and may copy less; a 3 GiB file needs at least three, then one that returns 0 at the
            // end.
            ssize_t copied = copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
            if (copied > 0)
                continue;
            if (copied == 0)
                return 0;
            if (errno == EINTR)
                continue;
            // These four codes lead to the fallback; any other, such as ENOSPC, would hit plain
            // writes too and ends the copy.
            if (errno != EXDEV && errno != ENOSYS && errno != EOPNOTSUPP && errno != EINVAL)
                return errno;
            tryRange = false;
            buffer.resize(1 << 20);
        }
        ssize_t read = ::read(from, buffer.data(), buffer.size());
        if (read == 0)
            return 0;
        if (read < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // A write may take fewer bytes than offered: if 300000 of 1048576 go out, the next step
        // starts at offset 300000 with 748576 left.
        for (ssize_t written = 0; written < read;) {
            ssize_t step = ::write(to, buffer.data() + written, std::size_t(read - written));
            if (step < 0) {
                if (errno == EINTR)
                    continue;
                return errno;
            }
            written += step;
        }
    }
}

// Copies the user attributes (the origin among them); a file system without
// them is quietly skipped.
void copyUserAttributes(int from, int to)
{
    ssize_t size = flistxattr(from, nullptr, 0);
    if (size <= 0)
        return;
    // The spare zero byte, kept out of the second call's size, ends the last name even if the list
    // changed between the two calls.
    std::vector<char> names(std::size_t(size) + 1, '\0');
    size = flistxattr(from, names.data(), names.size() - 1);
    if (size <= 0)
        return;
    // Names lie end to end, each closed by a zero byte: after "user.a" the next starts 7 bytes on.
    for (const char* name = names.data(); name < names.data() + size; name += std::string_view(name).size() + 1) {
        if (std::string_view(name).rfind("user.", 0) != 0)
            continue;
        ssize_t valueSize = fgetxattr(from, name, nullptr, 0);
        if (valueSize < 0)
            continue;
        // The extra byte keeps the buffer from being empty: with size 0 the call would just report
        // the length instead of reading.
        std::vector<char> value(std::size_t(valueSize) + 1);
        valueSize = fgetxattr(from, name, value.data(), value.size());
        if (valueSize >= 0)
            fsetxattr(to, name, value.data(), std::size_t(valueSize), 0);
    }
}

bool isPlaceholderName(std::string_view name)
{
    // The length check comes first, so front() never sees an empty name and something is left
    // between dot and suffix. A 36-character UUID makes a name of 51: 1 for the dot, 14 for the
    // suffix.
    if (name.size() <= 1 + placeholderSuffix.size() || name.front() != '.' || !name.ends_with(placeholderSuffix))
        return false;
    return isCanonicalUuidText(name.substr(1, name.size() - 1 - placeholderSuffix.size()));
}

// Lists the entries of a folder by name; empty when it cannot be read.
std::vector<std::string> entryNames(const std::filesystem::path& folder)
{
    // The names are gathered before the sweeps delete anything, so no removal disturbs the
    // directory stream being read.
    std::vector<std::string> names;
    DIR* directory = opendir(folder.c_str());
    if (!directory)
        return names;
    while (dirent* entry = readdir(directory)) {
        std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    closedir(directory);
    return names;
}

} // namespace

std::string freeNameCandidate(std::string_view name, int n)
{
    if (n <= 1)
        return std::string(name);
    // For n = 2, "report.tar.gz" becomes "report.tar 2.gz" and ".profile" becomes ".profile 2". A
    // trailing dot is dropped: "notes." gives "notes 2".
    std::size_t dot = name.rfind('.');
    std::string number = " " + std::to_string(n);
    if (dot == std::string_view::npos || dot == 0)
        return std::string(name) + number;
    std::string_view extension = name.substr(dot + 1);
    return std::string(name.substr(0, dot)) + number + (extension.empty() ? "" : "." + std::string(extension));
}

int exclusiveRename(const std::filesystem::path& from, const std::filesystem::path& to)
{
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    int error = errno;
    if (error != EINVAL && error != ENOSYS)
        return error;
    // linkat without AT_SYMLINK_FOLLOW links the name itself, and fails on
    // an existing destination just as the exclusive rename does.
    if (linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) != 0)
        return errno;
    // Both names exist for a moment here. If the old one cannot go, the new one is taken back, and
    // the error is saved first because the second unlink may overwrite errno.
    if (unlink(from.c_str()) != 0) {
        error = errno;
        unlink(to.c_str());
        return error;
    }
    return 0;
}

Result placeUnderFreeName(const std::filesystem::path& file, const std::filesystem::path& folder,
    std::string_view name, const RenameFunction& rename)
{
    for (int n = 1; n <= candidateLimit; ++n) {
        auto candidate = folder / freeNameCandidate(name, n);
        // The rename itself tests whether the name is free; a separate check beforehand would
        // leave a gap in which another program could take it. With "a.pdf" and "a 2.pdf" present,
        // the third try yields "a 3.pdf".
        int error = rename(file, candidate);
        if (error == 0)
            return Result::placed(candidate);
        if (error == EEXIST || error == ENOTEMPTY)
            continue;
        if (error == EXDEV)
            return Result::failedWith({ Failure::Kind::crossesVolumes, EXDEV });
        return Result::failedWith({ Failure::Kind::failed, error });
    }
    return Result::failedWith({ Failure::Kind::noFreeName, EEXIST });
}

std::filesystem::path placeholderPath(const std::filesystem::path& folder, const Uuid& id)
{
    return folder / ("." + id.string() + std::string(placeholderSuffix));
}

CopyOutcome copyIntoPlaceholder(const std::filesystem::path& source, const std::filesystem::path& placeholder)
{
    FileDescriptor from(open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!from.isOpen())
        return { errno, std::nullopt };
    FileDescriptor to(open(placeholder.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!to.isOpen())
        return { errno, std::nullopt };
    CopyOutcome outcome;
    struct stat made {};
    // Recorded before any later step can fail, so the caller can clean up after each of them. When
    // the exclusive open fails, identity stays empty and a file already at that name is left
    // alone.
    if (fstat(to.get(), &made) == 0)
        outcome.identity = PlaceholderIdentity { made.st_dev, made.st_ino };
    struct stat original {};
    if (fstat(from.get(), &original) != 0) {
        outcome.error = errno;
        return outcome;
    }
    if (!S_ISREG(original.st_mode)) {
        outcome.error = EINVAL;
        return outcome;
    }
    outcome.error = copyData(from.get(), to.get());
    if (outcome.error != 0)
        return outcome;
    copyUserAttributes(from.get(), to.get());
    // The mask drops the set-user-ID, set-group-ID and sticky bits.
    fchmod(to.get(), original.st_mode & 0777);
    struct timespec times[2] = { original.st_atim, original.st_mtim };
    // Set after the data, since each write would move the modification time again.
    futimens(to.get(), times);
    // The staged file is removed once the placeholder has its name: its
    // bytes must be on the disk by then.
    if (fsync(to.get()) != 0) {
        outcome.error = errno;
        return outcome;
    }
    // Closed by hand because the destructor would discard an error reported here.
    outcome.error = to.close();
    return outcome;
}

void removePlaceholderIfUnchanged(const std::optional<PlaceholderIdentity>& identity, const std::filesystem::path& placeholder)
{
    if (!identity)
        return;
    struct stat now {};
    if (lstat(placeholder.c_str(), &now) != 0)
        return;
    // An inode number is unique only within its device, so both must match.
    if (now.st_dev == identity->device && now.st_ino == identity->inode)
        unlink(placeholder.c_str());
}

Result moveByCopy(const Uuid& id, const std::filesystem::path& stagedFile, const std::filesystem::path& downloads,
    std::string_view name)
{
    auto placeholder = placeholderPath(downloads, id);
    auto copied = copyIntoPlaceholder(stagedFile, placeholder);
    if (copied.error != 0) {
        removePlaceholderIfUnchanged(copied.identity, placeholder);
        return Result::failedWith({ Failure::Kind::failed, copied.error });
    }
    auto placed = placeUnderFreeName(placeholder, downloads, name, exclusiveRename);
    if (!placed.succeeded()) {
        removePlaceholderIfUnchanged(copied.identity, placeholder);
        // Both ends lie in one folder now: a different volume means something
        // else failed.
        if (placed.failure.kind == Failure::Kind::crossesVolumes)
            placed.failure.kind = Failure::Kind::failed;
        return placed;
    }
    std::error_code ignored;
    // The file already has its final name, so a failure to remove the source does not turn the
    // result into a failure.
    std::filesystem::remove(stagedFile, ignored);
    return placed;
}

std::optional<Attributes> readAttributes(const std::filesystem::path& file)
{
    Attributes found;
    for (const char* name : { originAttribute, referrerAttribute }) {
        char value[8192];
        // The value comes without a closing zero, hence the explicit size. One longer than 8192
        // bytes gives an error and counts as absent.
        ssize_t size = lgetxattr(file.c_str(), name, value, sizeof value);
        if (size >= 0)
            found.emplace(name, std::string(value, std::size_t(size)));
    }
    if (found.empty())
        return std::nullopt;
    return found;
}

int writeAttributes(const std::filesystem::path& file, const Attributes& attributes)
{
    for (const char* name : { originAttribute, referrerAttribute }) {
        auto value = attributes.find(name);
        if (value == attributes.end()) {
            // ENODATA means the attribute was already missing, which is the state wanted. Any
            // other error stops the loop, possibly after the first attribute has changed.
            if (lremovexattr(file.c_str(), name) != 0 && errno != ENODATA)
                return errno;
        } else if (lsetxattr(file.c_str(), name, value->second.data(), value->second.size(), 0) != 0) {
            return errno;
        }
    }
    return 0;
}

bool isCanonicalUuidText(std::string_view text)
{
    auto parsed = Uuid::parse(text);
    // Printing the parsed value and comparing refuses every spelling that parses but differs from
    // the canonical one.
    return parsed && parsed->string() == text;
}

void sweepLeftoverPlaceholders(const std::filesystem::path& downloads, Date now)
{
    // In whole seconds: with now at 10000 the limit is 6400, so a file changed at 6399 goes and
    // one at 6400 stays.
    auto limit = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count() - 3600;
    for (const auto& name : entryNames(downloads)) {
        if (!isPlaceholderName(name))
            continue;
        auto path = downloads / name;
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        // A younger one may belong to a copy that still runs.
        if (info.st_mtim.tv_sec < limit)
            unlink(path.c_str());
    }
}

void sweepStagingRoot(const std::filesystem::path& stagingRoot)
{
    struct stat root {};
    // Checked before anything is listed, because whole trees are deleted below: a link, or a
    // folder of another user, ends the sweep.
    if (lstat(stagingRoot.c_str(), &root) != 0 || !S_ISDIR(root.st_mode) || root.st_uid != geteuid())
        return;
    for (const auto& name : entryNames(stagingRoot)) {
        if (!isCanonicalUuidText(name))
            continue;
        auto path = stagingRoot / name;
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            continue;
        // remove_all removes links inside without following them.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
}

} // namespace tavro::DownloadMover
