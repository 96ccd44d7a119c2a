// Fetching a site's icon: which addresses are tried, how one answer is
// judged, and what a fetch that straddles `removeAll` keeps (nothing).
#include "favicon/FaviconStore.h"

#include "store/HostRules.h"

namespace tavro {

namespace {

// Takes the site out of the fetches under way however the fetch ends,
// also when the store's end cancels it.
class InFlight {
public:
    // The destructor erases the key unconditionally, so build this only for a key not yet in the
    // set. A second instance for the same site would, on ending, take away the mark of the first.
    InFlight(std::set<std::string>& set, std::string key) : set_(set), key_(std::move(key)) { set_.insert(key_); }
    ~InFlight() { set_.erase(key_); }
    InFlight(const InFlight&) = delete;
    InFlight& operator=(const InFlight&) = delete;

private:
    std::set<std::string>& set_; // not owned: the store's, which cancels its fetches before it goes
    std::string key_;
};

} // namespace

std::vector<Url> FaviconStore::candidateURLs(const Url& page, const std::optional<Url>& declaredIcon)
{
    auto pageHost = page.lowercasedHost();
    if (!page.isHTTPOrHTTPS() || !pageHost)
        return {};
    std::vector<Url> candidates;
    if (declaredIcon && declaredIcon->scheme() == "https") {
        auto iconHost = declaredIcon->lowercasedHost();
        if (iconHost && hostsAreRelated(*iconHost, *pageHost))
            candidates.push_back(*declaredIcon);
    }
    Url::Components root;
    root.scheme = "https";
    root.host = page.host();
    // A plain-http page's port serves http; the https icon lives on the default port.
    if (page.scheme() == "https")
        root.port = page.port();
    root.path = "/favicon.ico";
    // A page that declares its own root icon would otherwise have the same address tried twice in
    // a row.
    if (auto rootIcon = Url::fromComponents(root); rootIcon && (candidates.empty() || candidates.front() != *rootIcon))
        candidates.push_back(*rootIcon);
    return candidates;
}

void FaviconStore::startFetch(const Url& page, const std::optional<Url>& declaredIcon)
{
    spawn(fetchIfNeeded(page, declaredIcon), fetches_);
}

Task<void> FaviconStore::fetchIfNeeded(Url page, std::optional<Url> declaredIcon)
{
    auto key = siteKey(page);
    // `image` also looks at the site's file, so an icon kept from an earlier run ends the fetch
    // here. Nothing is awaited between this check and the insertion below, so two calls for one
    // site cannot both pass.
    if (!key || image(page) || inFlight_.contains(*key))
        co_return;
    InFlight inFlight(inFlight_, *key);
    const int noted = generation_;
    const std::string pageHost = page.host().value_or(std::string());
    for (const Url& candidate : candidateURLs(page, declaredIcon)) {
        if (misses_.contains(candidate))
            continue;
        Task<FetchResult> fetching = fetchIcon(candidate, pageHost);
        FetchResult result = co_await std::move(fetching);
        // Must come before anything is stored: `removeAll` may have run during the wait, and then
        // even a miss belongs to the forgotten state.
        if (generation_ != noted)
            co_return;
        switch (result.kind) {
        case FetchResult::Case::icon:
            if (auto texture = textureFromPNG(result.png)) {
                remember(std::move(texture), result.png, *key);
                co_return;
            }
            misses_.insert(candidate);
            break;
        case FetchResult::Case::miss:
            misses_.insert(candidate);
            break;
        // Left out of `misses_`, so a later fetch asks this address again; the loop still goes on
        // to the next candidate.
        case FetchResult::Case::unanswered:
            break;
        }
    }
}

Task<FaviconStore::FetchResult> FaviconStore::fetchIcon(Url candidate, std::string pageHost)
{
    Task<std::optional<Response>> loading = loader_(candidate, pageHost);
    std::optional<Response> response = co_await std::move(loading);
    if (!response)
        co_return FetchResult::unanswered();
    auto cancel = [&] {
        if (response->cancel)
            response->cancel();
    };
    // A 404 or an unfollowed 302 is a miss, a 503 is left open for another try. A response without
    // a status code passes on to the body.
    if (auto status = response->statusCode; status && (*status < 200 || *status > 299)) {
        cancel();
        co_return *status >= 300 && *status <= 499 ? FetchResult::miss() : FetchResult::unanswered();
    }
    // An unknown length is negative and passes here; the loop below then enforces the limit on
    // what really arrives.
    if (response->expectedContentLength > maximumBodyBytes) {
        cancel();
        co_return FetchResult::miss();
    }
    std::string body;
    for (;;) {
        Task<Chunk> reading = response->nextChunk();
        Chunk chunk = co_await std::move(reading);
        if (chunk.kind == Chunk::Case::failed) {
            cancel();
            co_return FetchResult::unanswered();
        }
        if (chunk.kind == Chunk::Case::end)
            break;
        body += chunk.bytes;
        // Checked after each append, so a body of exactly 524288 bytes passes and the buffer
        // exceeds the limit by at most one chunk.
        if (std::int64_t(body.size()) > maximumBodyBytes) {
            cancel();
            co_return FetchResult::miss();
        }
    }
    // The closure owns the bytes, and `renderPNG` is static, so the worker touches no member of
    // the store.
    auto render = [data = std::move(body)] { return renderPNG(data); };
    auto rendering = runOnWorker(std::move(render));
    std::optional<std::string> png = co_await std::move(rendering);
    if (!png)
        co_return FetchResult::miss();
    co_return FetchResult::icon(std::move(*png));
}

} // namespace tavro
