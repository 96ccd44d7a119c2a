// The updater's transfers: the feed's text and the archive's bytes, over
// HTTPS only (an address of any other scheme is refused before anything is
// sent) with the system's certificate checks. One session, no cookies, no
// cache; every body is capped so a hostile server cannot fill the memory or
// the disk.
#pragma once

#include "platform/GObjectRef.h"
#include "platform/Task.h"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace tavro {

class UpdateDownloader {
public:
    // `trust` replaces the system's certificate authorities; only tests hand
    // one in, holding the certificate of their own loopback server.
    explicit UpdateDownloader(GRef<GTlsDatabase> trust = {});
    ~UpdateDownloader();
    UpdateDownloader(const UpdateDownloader&) = delete;
    UpdateDownloader& operator=(const UpdateDownloader&) = delete;

    struct Text {
        std::optional<std::string> error;
        std::string body;
    };
    static constexpr std::size_t feedLimit = 256 * 1024;

    Task<Text> fetchText(std::string address);
    // Writes exactly `length` bytes to a new file at `path` (mode 0600); an
    // answer longer or shorter is an error. None on success.
    Task<std::optional<std::string>> fetchFile(std::string address, std::filesystem::path path, std::uint64_t length);

    static bool isAllowedAddress(const std::string& address);

private:
    Task<std::optional<std::string>> send(std::string address, SoupMessage*, GRef<GInputStream>&);
    Task<std::optional<std::string>> readAll(GInputStream*, std::uint64_t limit, bool exact, std::string* text, int fd);

    GRef<SoupSession> session_;
    GRef<GCancellable> cancellable_;
};

} // namespace tavro
