// Checks a downloaded update archive before anything calls it downloaded:
// its length, its SHA-256 digest and the release key's Ed25519 signature of
// its bytes. Any mismatch refuses the archive.
#pragma once

#include "updates/UpdateItem.h"

#include <filesystem>
#include <optional>
#include <string>

namespace tavro {

// None when the archive is the one the feed describes and the key signed;
// otherwise why not, in words for the log. `publicKey` is the base64 of the
// 32-byte public key.
[[nodiscard]] std::optional<std::string> verifyUpdateArchive(const std::filesystem::path& archive, const UpdateItem&,
                                                             const std::string& publicKey);

} // namespace tavro
