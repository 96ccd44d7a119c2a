// The folder `make install` put the program in, and whether this copy may
// update itself there. Install gives the program a folder of its own
// (PREFIX/lib/tavro, the launcher in PREFIX/bin a link into it) and marks it
// with a manifest of the files it put there. A copy updates itself only in
// such a folder: marked for this program, owned and writable by the person,
// holding nothing the manifest does not list. A shared prefix, a package's
// folder or a build folder never qualifies, so the updater can never remove
// or replace anything but its own files.
//
// An update is staged in a private folder inside the install folder and
// installed file by file with renames within it, the manifest always listing
// every file that may be there: a copy stopped half way is still a folder of
// its own that the next update repairs.
#pragma once

#include "updates/UpdatePhase.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tavro {

struct InstallFolder {
    // The manifest's name inside the folder; install writes it.
    static constexpr const char* manifestName = "install-manifest.json";
    static constexpr const char* stagingName = ".update";

    std::filesystem::path folder;     // the install folder, e.g. PREFIX/lib/tavro
    std::filesystem::path executable; // relative to the folder, "tavro"

    std::filesystem::path manifest() const { return folder / manifestName; }
    // Mode 0700: the downloaded archive and the unpacked copy wait here.
    std::filesystem::path stagingFolder() const { return folder / stagingName; }
    std::filesystem::path stagedCopy() const { return stagingFolder() / "copy"; }
    std::filesystem::path stagedArchive() const { return stagingFolder() / "archive"; }
    std::filesystem::path program() const { return folder / executable; }

    // The folder of the running program (links resolved), whatever it is.
    static std::optional<InstallFolder> running();
};

// The files the manifest lists (relative to the folder, sorted), when the
// folder is this program's own; otherwise why not, for the log.
struct OwnFolderCheck {
    std::vector<std::string> files;
    std::optional<std::string> problem;
};
OwnFolderCheck checkOwnFolder(const InstallFolder&);

// Direct only for a folder of the program's own.
UpdateChannel updateChannelFor(const std::optional<InstallFolder>&);

// Makes the staging folder, or checks the one there: a real folder (not a
// link) that we own, mode 0700. Empties it. None on success, else why not.
[[nodiscard]] std::optional<std::string> prepareStagingFolder(const InstallFolder&);
// Removes the staging folder and whatever it holds.
void removeStagingFolder(const InstallFolder&);
// Checks the unpacked copy before it is offered: it holds the program, and no
// entry takes the manifest's or the staging folder's name.
[[nodiscard]] std::optional<std::string> checkStagedCopy(const InstallFolder&);
// Moves the staged copy's files into the folder, removes the files of the old
// copy the new one no longer has, and records the new list (and version) in
// the manifest. None on success, else why not; the folder is checked again
// first and nothing changes when it is no longer the program's own.
[[nodiscard]] std::optional<std::string> installStagedCopy(const InstallFolder&, const UpdateVersion&);

} // namespace tavro
