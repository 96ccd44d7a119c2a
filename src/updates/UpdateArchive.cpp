/*
 * Unpacks one tar archive into a folder made for it and deletes that folder again when any entry
 * is refused. The archive is opened before the folder is made, then a single loop takes the
 * entries in order, vets each one's path and kind, and writes it through folder descriptors that
 * lead down from the root. No entry is opened by its full path, so the checks made on each step
 * hold at the moment of writing. Failures travel up as text, with none meaning success, and
 * descriptors and reader are released by their owners on every return.
 */
#include "updates/UpdateArchive.h"

#include <archive.h>
#include <archive_entry.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <system_error>
#include <vector>

namespace tavro {

namespace {

struct ArchiveCloser {
    void operator()(struct archive* a) const { archive_read_free(a); }
};

struct FileCloser {
    int fd = -1;
    ~FileCloser()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// The entry's path split into its steps, or none when it would leave the
// destination: absolute, empty, or with a ".." step.
std::optional<std::vector<std::string>> safeSteps(const char* pathname)
{
    // A null path ends here too, which is why code after a successful call may use the name
    // freely.
    if (!pathname || !*pathname || pathname[0] == '/')
        return std::nullopt;
    std::vector<std::string> steps;
    std::string path = pathname;
    std::size_t start = 0;
    // The comparison includes the end, so a path with a trailing slash yields one last empty step,
    // which is dropped. "a/./b//c" gives a, b, c; "./" gives an empty list, which is a success and
    // stands for the root itself; "a/../b" gives none even though it would stay inside.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        std::string step = path.substr(start, end - start);
        if (step == "..")
            return std::nullopt;
        if (!step.empty() && step != ".")
            steps.push_back(step);
        start = end + 1;
    }
    return steps;
}

// Opens (making when asked) each folder step under `root` without following
// links, so nothing an earlier entry made can lead outside.
int openFolder(int root, const std::vector<std::string>& steps, std::size_t count)
{
    // Works on a duplicate, so the caller owns the result and can close it even when count is 0
    // and the folder is the root itself. Gives -1 on failure.
    int fd = ::dup(root);
    for (std::size_t i = 0; i < count && fd >= 0; ++i) {
        // A folder that already exists is fine, since an earlier entry may have made it. If the
        // name belongs to a file or a link instead, the open below fails on it.
        if (::mkdirat(fd, steps[i].c_str(), 0755) != 0 && errno != EEXIST) {
            ::close(fd);
            return -1;
        }
        int next = ::openat(fd, steps[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(fd);
        fd = next;
    }
    return fd;
}

// Stops at the first entry it refuses and leaves what it has written so far; the caller removes
// it. The limit covers the file contents of all entries together, not each file alone.
std::optional<std::string> extractEntries(struct archive* reader, int root, std::uint64_t limit)
{
    struct archive_entry* entry = nullptr;
    std::uint64_t unpacked = 0;
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        int status = archive_read_next_header(reader, &entry);
        if (status == ARCHIVE_EOF)
            return std::nullopt;
        // A mere warning from the library counts as damage too.
        if (status != ARCHIVE_OK)
            return "The update archive is damaged.";
        const char* name = archive_entry_pathname(entry);
        auto steps = safeSteps(name);
        if (!steps)
            return std::string("The update archive holds an entry outside its folder: ") + (name ? name : "");
        // Tested before the type, because a hard link entry can carry the type of a regular file.
        if (archive_entry_hardlink(entry) || archive_entry_symlink(entry))
            return std::string("The update archive holds a link: ") + name;
        mode_t type = archive_entry_filetype(entry);
        if (type != AE_IFDIR && type != AE_IFREG)
            return std::string("The update archive holds an entry that is neither a file nor a folder: ") + name;
        if (steps->empty())
            continue; // "./"
        if (type == AE_IFDIR) {
            FileCloser folder {openFolder(root, *steps, steps->size())};
            if (folder.fd < 0)
                return std::string("The update folder cannot be made: ") + name;
            continue;
        }
        // Opens all steps but the last, making parents the archive did not list: for "a/b/c.txt"
        // that is a/b. The list is not empty here, so the subtraction cannot wrap.
        FileCloser folder {openFolder(root, *steps, steps->size() - 1)};
        if (folder.fd < 0)
            return std::string("The update folder cannot be made: ") + name;
        // Only the owner's permission bits, and the executable bit, survive.
        mode_t mode = (archive_entry_perm(entry) & 0100) ? 0755 : 0644;
        // O_EXCL makes a second entry of the same name fail instead of overwriting the first.
        FileCloser file {::openat(folder.fd, steps->back().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode)};
        if (file.fd < 0)
            return std::string("The update file cannot be written: ") + name;
        for (;;) {
            la_ssize_t n = archive_read_data(reader, buffer.data(), buffer.size());
            if (n == 0)
                break;
            if (n < 0)
                return "The update archive is damaged.";
            // Counted before the piece is written, so the disk never receives more than the limit.
            // Reaching it exactly is allowed.
            unpacked += std::uint64_t(n);
            if (unpacked > limit)
                return "The update unpacks to more than it may.";
            for (la_ssize_t written = 0; written < n;) {
                ssize_t w = ::write(file.fd, buffer.data() + written, std::size_t(n - written));
                if (w <= 0)
                    return std::string("The update file cannot be written: ") + name;
                written += w;
            }
        }
        if (::fsync(file.fd) != 0)
            return std::string("The update file cannot be written: ") + name;
    }
}

} // namespace

std::optional<std::string> extractUpdateArchive(const std::filesystem::path& archive,
                                                 const std::filesystem::path& destination, std::uint64_t unpackedLimit)
{
    std::unique_ptr<struct archive, ArchiveCloser> reader(archive_read_new());
    archive_read_support_format_tar(reader.get());
    archive_read_support_filter_gzip(reader.get());
    archive_read_support_filter_xz(reader.get());
    if (archive_read_open_filename(reader.get(), archive.c_str(), 64 * 1024) != ARCHIVE_OK)
        return "The update archive cannot be opened.";
    // An existing folder fails here and is left untouched, as the removal further down is reached
    // only for a folder made by this call. Mode 0700 keeps other users out while the content is
    // incomplete.
    if (::mkdir(destination.c_str(), 0700) != 0)
        return "The update folder cannot be made.";
    FileCloser root {::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
    std::optional<std::string> failure = root.fd < 0 ? std::optional<std::string>("The update folder cannot be opened.")
                                                     : extractEntries(reader.get(), root.fd, unpackedLimit);
    if (failure) {
        // An error during removal is dropped so that the caller learns why the unpacking failed.
        std::error_code ignored;
        std::filesystem::remove_all(destination, ignored);
        return failure;
    }
    // The copy's root takes the usual mode once it is whole.
    ::chmod(destination.c_str(), 0755);
    return std::nullopt;
}

} // namespace tavro
