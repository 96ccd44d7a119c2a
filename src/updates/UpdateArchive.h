// Unpacks a verified update archive (tar, gzip or xz compressed) into a fresh
// folder. Only folders and regular files come out: an entry with an absolute
// path, a ".." step, a link, a device or any other kind refuses the whole
// archive, and the partly written folder is removed, as does a content larger
// than the limit (a small archive may unpack to any size).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace tavro {

// `destination` must not exist yet; its parent must. None on success,
// otherwise why not, and nothing is left at `destination`. Blocks while it
// unpacks: for a worker thread.
[[nodiscard]] std::optional<std::string> extractUpdateArchive(const std::filesystem::path& archive,
                                                              const std::filesystem::path& destination,
                                                              std::uint64_t unpackedLimit);

} // namespace tavro
