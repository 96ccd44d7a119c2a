#include "updates/UpdateVerifier.h"

#include <glib.h>
#include <sodium.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace tavro {

namespace {

std::optional<std::vector<unsigned char>> fromBase64(const std::string& text, std::size_t expectedSize)
{
    std::vector<unsigned char> bytes(expectedSize);
    std::size_t length = 0;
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
    if (sodium_init() < 0)
        return "The signature library did not start.";
    auto key = fromBase64(publicKey, crypto_sign_PUBLICKEYBYTES);
    if (!key)
        return "The update key is not a valid public key.";
    auto signature = fromBase64(item.signature, crypto_sign_BYTES);
    if (!signature)
        return "The update's signature is malformed.";

    int fd = ::open(archive.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return "The update archive cannot be read.";
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || std::uint64_t(status.st_size) != item.length) {
        ::close(fd);
        return "The update archive does not have the announced length.";
    }
    // Each piece goes to the digest and the signature alike: both see the
    // same bytes, so no one can swap the file between the two checks.
    GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
    crypto_sign_state signing;
    crypto_sign_init(&signing);
    std::vector<unsigned char> piece(256 * 1024);
    std::uint64_t done = 0;
    for (;;) {
        ssize_t n = ::read(fd, piece.data(), piece.size());
        if (n <= 0)
            break;
        g_checksum_update(checksum, piece.data(), n);
        crypto_sign_update(&signing, piece.data(), std::size_t(n));
        done += std::uint64_t(n);
    }
    ::close(fd);
    std::string digest = g_checksum_get_string(checksum);
    g_checksum_free(checksum);
    if (done != item.length)
        return "The update archive cannot be read.";
    if (digest != item.sha256)
        return "The update archive's digest does not match.";
    if (crypto_sign_final_verify(&signing, signature->data(), key->data()) != 0)
        return "The update archive's signature is not valid.";
    return std::nullopt;
}

} // namespace tavro
