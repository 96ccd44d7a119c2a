// Checks a downloaded update archive before anything calls it downloaded:
// its length, its SHA-256 digest and the release key's signature of its
// bytes. Any mismatch refuses the archive.
#pragma once

#include "updates/UpdateItem.h"

#include <filesystem>
#include <optional>
#include <string>

namespace tavro {

// None when the archive is the one the feed describes and the key signed;
// otherwise why not, in words for the log. `publicKey` is the base64 of the
// 32-byte Ed25519 public key; the signature is a detached Ed25519 signature
// of the whole archive, checked over a read-only mapping of the file, so the
// archive is never copied into memory. Blocks while it reads: for a worker
// thread.
[[nodiscard]] std::optional<std::string> verifyUpdateArchive(const std::filesystem::path& archive, const UpdateItem&,
                                                             const std::string& publicKey);

} // namespace tavro
