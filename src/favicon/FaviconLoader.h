// The network side of the favicon store: one HTTP session for the whole run,
// with no cookies and no cache, that opens icon addresses and follows a
// redirection only to an https address on a host related to the page's.
// Time-outs: 10 s without progress, 30 s for the whole transfer.
#pragma once

#include "favicon/FaviconStore.h"
#include "platform/GObjectRef.h"
#include "platform/Scheduler.h"

#include <libsoup/soup.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tavro {

class FaviconLoader final : public std::enable_shared_from_this<FaviconLoader> {
public:
    struct Options {
        // Trusted instead of the system's certificates. Only tests set it,
        // to trust the certificate of their own server.
        GRef<GTlsDatabase> tlsDatabase;
        // Times the whole-transfer limit.
        ScheduleFunction schedule = scheduleOnMainLoop;
    };

    static constexpr std::chrono::seconds requestTimeout { 10 };
    static constexpr std::chrono::seconds resourceTimeout { 30 };
    static constexpr int redirectLimit = 16;
    static constexpr std::size_t pieceBytes = 16384;

    explicit FaviconLoader(Options);
    ~FaviconLoader();
    FaviconLoader(const FaviconLoader&) = delete;
    FaviconLoader& operator=(const FaviconLoader&) = delete;

    // The session of the whole run, made on first use.
    static const std::shared_ptr<FaviconLoader>& shared();

    // The store's loader over this session; it keeps the session alive.
    FaviconStore::Loader loaderFunction();

    Task<std::optional<FaviconStore::Response>> load(Url iconURL, std::string pageHost);

    // Whether a redirection from an icon of a page on `pageHost` may go to
    // `target`: only to https, on a host related to the page's. Nothing is
    // followed for a page without a host.
    static bool allowsRedirect(const std::optional<Url>& target, std::string_view pageHost);

private:
    struct Transfer;
    static Task<FaviconStore::Chunk> readChunk(std::shared_ptr<Transfer>);

    GRef<SoupSession> session_;
    ScheduleFunction schedule_;
};

} // namespace tavro
