// The file calls that place a finished download: exclusive renames under a
// free name, the copy across file systems through a hidden placeholder, the
// origin attributes, and the launch's sweep of what an earlier run left.
// No call follows a symbolic link at a name it creates or removes, none
// replaces an existing file. Safe on any thread; they touch only files.
#pragma once

#include "platform/Scheduler.h"
#include "platform/Uuid.h"

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tavro::DownloadMover {

// Why a placement failed.
struct Failure {
    enum class Kind {
        failed,         // a file call failed with `error` (an errno value)
        noFreeName,     // all 1000 candidate names exist
        crossesVolumes, // the staged file and the Downloads folder lie on different file systems
    };
    Kind kind = Kind::failed;
    int error = 0;
    bool operator==(const Failure&) const = default;
};

// A placed file, or why it could not be placed.
struct Result {
    std::optional<std::filesystem::path> file;
    Failure failure;

    static Result placed(std::filesystem::path file) { return { std::move(file), {} }; }
    static Result failedWith(Failure failure) { return { std::nullopt, failure }; }
    bool succeeded() const { return file.has_value(); }
};

// The device and inode of a placeholder right after it was created.
struct PlaceholderIdentity {
    dev_t device = 0;
    ino_t inode = 0;
};

struct CopyOutcome {
    int error = 0; // 0 when the copy succeeded
    std::optional<PlaceholderIdentity> identity;
};

inline constexpr int candidateLimit = 1000;
inline constexpr std::string_view placeholderSuffix = ".tavrodownload";
// The attributes of the freedesktop convention that say where a file came from.
inline constexpr const char* originAttribute = "user.xdg.origin.url";
inline constexpr const char* referrerAttribute = "user.xdg.referrer.url";

using Attributes = std::map<std::string, std::string>;
// (source path, destination path) → 0 or an errno value.
using RenameFunction = std::function<int(const std::filesystem::path&, const std::filesystem::path&)>;

// Candidate `n` (1 to 1000) for the name: the name itself, then
// "stem n.ext", the name split at its last dot unless that is its first
// character.
std::string freeNameCandidate(std::string_view name, int n);

// Renames without ever replacing: fails with EEXIST when the destination
// exists (also as a symbolic link, dangling or not). On a file system that
// cannot rename exclusively it links the new name and unlinks the old one,
// which is exclusive too. 0 or an errno value.
int exclusiveRename(const std::filesystem::path& from, const std::filesystem::path& to);

// Takes the first free candidate name in the folder for the file, with
// `rename`. EXDEV gives `crossesVolumes`.
Result placeUnderFreeName(const std::filesystem::path& file, const std::filesystem::path& folder,
    std::string_view name, const RenameFunction& rename);

// "." + the id's text + ".tavrodownload" in the folder.
std::filesystem::path placeholderPath(const std::filesystem::path& folder, const Uuid&);

// Copies the data, permissions, times and user attributes of the source
// into a placeholder created exclusively, and flushes it to the disk.
CopyOutcome copyIntoPlaceholder(const std::filesystem::path& source, const std::filesystem::path& placeholder);

// Unlinks the placeholder only while it is still the file that was created:
// a file put there in its place is left alone.
void removePlaceholderIfUnchanged(const std::optional<PlaceholderIdentity>&, const std::filesystem::path& placeholder);

// The placement across file systems: copy into the placeholder, take a free
// name for it, then remove the staged file. On failure the placeholder goes
// and the staged file stays. Blocking: run it off the main thread.
Result moveByCopy(const Uuid&, const std::filesystem::path& stagedFile, const std::filesystem::path& downloads,
    std::string_view name);

// The origin attributes the file carries; none when it has none or they
// cannot be read.
std::optional<Attributes> readAttributes(const std::filesystem::path&);
// Replaces the origin attributes of the file itself (never through a link)
// with these; one they do not name is removed. 0 or an errno value; a file
// system without user attributes gives ENOTSUP.
int writeAttributes(const std::filesystem::path&, const Attributes&);

// Whether the text is a UUID in its canonical, upper-case form.
bool isCanonicalUuidText(std::string_view);

// Removes the placeholders of interrupted copies older than an hour from
// the Downloads folder: regular files named "." + canonical UUID +
// ".tavrodownload". Errors are ignored.
void sweepLeftoverPlaceholders(const std::filesystem::path& downloads, Date now);

// Removes the staging folders of downloads an earlier run left unfinished:
// folders named by a canonical UUID directly in the staging root, which must
// be a real folder of this user. Anything else in it (the kept files of
// downloads that could not be placed among them) stays. Errors are ignored.
void sweepStagingRoot(const std::filesystem::path& stagingRoot);

} // namespace tavro::DownloadMover
