// Where this copy of the program lives and whether it may replace itself.
// A copy updates itself only when it is self-contained (its own prefix, whose
// bin/ holds nothing but the program) and the person owns and can write both
// the prefix and the folder around it: the new copy is staged beside the old
// one and the two are swapped with one rename. Any other copy (a package, a
// shared prefix, a build folder) is on the store channel.
#pragma once

#include "updates/UpdatePhase.h"

#include <filesystem>
#include <optional>
#include <string>

namespace tavro {

struct UpdateLocation {
    std::filesystem::path prefix;     // the installed copy's root
    std::filesystem::path executable; // relative to the prefix, "bin/tavro"

    // A private folder (0700) beside the prefix: the downloaded archive and
    // the unpacked copy wait here. Beside it so that the swap is one rename
    // on one file system.
    std::filesystem::path stagingFolder() const;
    std::filesystem::path stagedCopy() const { return stagingFolder() / "copy"; }
    std::filesystem::path stagedArchive() const { return stagingFolder() / "archive"; }

    // The location of the running program, when it runs from
    // PREFIX/bin/NAME.
    static std::optional<UpdateLocation> running();
};

UpdateChannel updateChannelFor(const std::optional<UpdateLocation>&);

// Makes the staging folder, or checks the one there: a real folder (not a
// link) that we own, mode 0700. Empties it. None on success, else why not.
[[nodiscard]] std::optional<std::string> prepareStagingFolder(const UpdateLocation&);
// Removes whatever is staged; the folder itself stays.
void clearStagingFolder(const UpdateLocation&);
// Swaps the staged copy in for the installed one in one rename, then removes
// the old copy. None on success, else why not (the installed copy is then
// untouched).
[[nodiscard]] std::optional<std::string> swapInStagedCopy(const UpdateLocation&);

} // namespace tavro
