// One update as our update feed describes it: what it is, where its archive
// lies and what the archive must be (length, digest, signature).
#pragma once

#include "updates/UpdatePhase.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tavro {

struct UpdateItem {
    std::string displayVersion; // "version" of the feed
    std::string build;          // "build", a decimal number held as text
    std::string archiveAddress; // an https address
    std::uint64_t length = 0;
    std::string sha256;         // lower-case hex
    std::string signature;      // base64 of the detached Ed25519 signature of the archive
    std::optional<std::string> description;
    std::optional<std::string> descriptionFormat;
    bool informationOnly = false;

    UpdateVersion version() const { return {displayVersion, build}; }
    bool operator==(const UpdateItem&) const = default;
};

// The feed: one JSON object. Nothing of it is trusted beyond its shape: the
// archive is checked against the signature made with the release key, and
// the signature covers the archive's bytes.
std::optional<UpdateItem> parseUpdateFeed(const std::string& text);

// Whether `build` is a newer build than `installedBuild` (both decimal
// numbers; anything else is never newer).
bool isNewerBuild(const std::string& build, const std::string& installedBuild);

// The plain text of an item's notes: only notes marked "plain-text", trimmed,
// none when empty.
std::optional<std::string> plainTextNotes(const std::optional<std::string>& description,
                                          const std::optional<std::string>& format);

} // namespace tavro
