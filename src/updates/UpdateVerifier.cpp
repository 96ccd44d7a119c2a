/*
 * Decides whether a downloaded archive is the one the feed item describes and the release key
 * signed. The checks run from cheap to costly: key and signature encoding, file type and length,
 * digest, then the signature itself. The first failure supplies the returned text, and each exit
 * after the file is opened releases the descriptor and any mapping.
 */
#include "updates/UpdateVerifier.h"

#include <glib.h>
#include <sodium.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>


namespace tavro {

namespace {

std::optional<std::vector<unsigned char>> fromBase64(const std::string& text, std::size_t expectedSize)
{
    std::vector<unsigned char> bytes(expectedSize);
    std::size_t length = 0;
    // Decoding fails if the data would overrun the buffer or if characters are left over. Shorter
    // data decodes without error, so the length is compared as well: a 31-byte key is refused
    // where 32 are expected.
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), " \n\r\t", &length, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0
        || length != expectedSize)
        return std::nullopt;
    return bytes;
}

} // namespace

std::optional<std::string> verifyUpdateArchive(const std::filesystem::path& archive, const UpdateItem& item,
                                               const std::string& publicKey)
{
    // sodium_init returns 1 when the library is already running, so only a negative result is a
    // failure.
    if (sodium_init() < 0)
        return "The signature library did not start.";
    auto key = fromBase64(publicKey, crypto_sign_PUBLICKEYBYTES);
    if (!key)
        return "The update key is not a valid public key.";
    auto signature = fromBase64(item.signature, crypto_sign_BYTES);
    if (!signature)
        return "The update's signature is malformed.";

    // O_NOFOLLOW makes the open fail if the archive's own name is a symbolic link. The length is
    // then read from the descriptor, so it belongs to the file that gets mapped.
    int fd = ::open(archive.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return "The update archive cannot be read.";
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || std::uint64_t(status.st_size) != item.length) {
        ::close(fd);
        return "The update archive does not have the announced length.";
    }
    // The archive is mapped, not read: the signature covers the whole
    // archive at once, and a mapping costs pages of the file, not memory of
    // ours. The digest and the signature read the same mapping, so both see
    // the same bytes.
    if (item.length == 0) {
        ::close(fd);
        // An empty file matches an announced length of 0, but mmap rejects a zero-length mapping,
        // so the case ends here.
        return "The update archive cannot be read.";
    }
    void* mapped = ::mmap(nullptr, std::size_t(item.length), PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (mapped == MAP_FAILED)
        return "The update archive cannot be read.";
    ::madvise(mapped, std::size_t(item.length), MADV_SEQUENTIAL);
    const auto* bytes = static_cast<const unsigned char*>(mapped);
    GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
    g_checksum_update(checksum, bytes, gssize(item.length));
    // Copied because the string belongs to the checksum and goes away with it on the next line.
    std::string digest = g_checksum_get_string(checksum);
    g_checksum_free(checksum);
    // A wrong digest skips the signature work. Both results are settled before the mapping is
    // released, and the message is chosen afterwards.
    bool signedByKey = digest == item.sha256
        && crypto_sign_verify_detached(signature->data(), bytes, item.length, key->data()) == 0;
    ::munmap(mapped, std::size_t(item.length));
    if (digest != item.sha256)
        return "The update archive's digest does not match.";
    if (!signedByKey)
        return "The update archive's signature is not valid.";
    return std::nullopt;
}

} // namespace tavro
