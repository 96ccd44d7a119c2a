// One small icon per site, for every list that shows sites: kept in memory
// and as PNG files in the cache folder so that icons survive a restart.
// It fetches only when the browser store asks (a page committed, or declared
// its icon); views read through `image` and redraw when the site's
// `FaviconRevision` changes. Main thread only; the network transfer and the
// decoding run off it.
#pragma once

#include "favicon/FaviconRevision.h"
#include "platform/GObjectRef.h"
#include "platform/Task.h"
#include "platform/Url.h"

#include <gdk/gdk.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tavro {

class LivePages;

class FaviconStore final : public std::enable_shared_from_this<FaviconStore> {
public:
    // One piece of a body being read.
    struct Chunk {
        enum class Case { data, end, failed };
        Case kind = Case::end;
        std::string bytes;

        static Chunk data(std::string bytes) { return { Case::data, std::move(bytes) }; }
        static Chunk end() { return { Case::end, {} }; }
        static Chunk failed() { return { Case::failed, {} }; }
    };

    // What a loader answers for one icon address: the response's head and a
    // way to read its body.
    struct Response {
        std::optional<unsigned> statusCode; // none: not an HTTP response
        std::int64_t expectedContentLength = -1; // negative: unknown
        std::function<Task<Chunk>()> nextChunk;
        std::function<void()> cancel;
    };

    // Opens one icon address for a page on `pageHost`; none when the
    // transfer failed before a response (network error, time-out).
    using Loader = std::function<Task<std::optional<Response>>(Url iconURL, std::string pageHost)>;

    // The outcome of one candidate address.
    struct FetchResult {
        enum class Case {
            icon, // the finished PNG
            miss, // this address will give no icon this run
            unanswered, // no verdict: may be tried again by a later fetch
        };
        Case kind = Case::unanswered;
        std::string png;

        static FetchResult icon(std::string png) { return { Case::icon, std::move(png) }; }
        static FetchResult miss() { return { Case::miss, {} }; }
        static FetchResult unanswered() { return { Case::unanswered, {} }; }
    };

    static constexpr std::int64_t maximumBodyBytes = 524288;
    static constexpr int maximumIconPixels = 64;
    // An image that says it is larger than this on either side is not
    // decoded at all: a few hundred compressed bytes can declare a picture
    // that would take gigabytes to unpack.
    static constexpr int largestDeclaredPixels = 4096;

    // `directory` none keeps icons in memory only.
    FaviconStore(Loader, std::optional<std::filesystem::path> directory);
    ~FaviconStore();
    FaviconStore(const FaviconStore&) = delete;
    FaviconStore& operator=(const FaviconStore&) = delete;

    // What the program's one store is made with (the application makes it
    // and hands it to the views that show icons): the standard loader and
    // the cache folder.
    static Loader standardLoader();
    static std::optional<std::filesystem::path> defaultDirectory();
    // A store that keeps icons in memory only and whose loader answers
    // nothing: for lists that show icons where nothing is ever fetched.
    static std::shared_ptr<FaviconStore> inMemory();

    // Hands the live pages the way to ask for icons. The closure holds
    // this store weakly.
    void connect(LivePages&);

    // The site's icon, from memory or the site's file; null when there is none.
    GRef<GdkTexture> image(const Url& page);
    // The counter views of this page's site observe; null for an address
    // without a host.
    std::shared_ptr<FaviconRevision> revision(const Url& page);

    // Fetches the site's icon unless it is known, being fetched, or every
    // candidate already missed. Ends when the fetch is over.
    Task<void> fetchIfNeeded(Url page, std::optional<Url> declaredIcon);
    // Starts `fetchIfNeeded` as a task of its own that ends with the store.
    void startFetch(const Url& page, const std::optional<Url>& declaredIcon);

    // Forgets every icon, in memory and on disk, and every miss. A fetch
    // under way stores nothing.
    void removeAll();

    // Rules and steps the fetch is made of.
    // The page's host lower-cased without one leading "www."; none without a host.
    static std::optional<std::string> siteKey(const Url& page);
    static std::string fileName(std::string_view siteKey);
    std::optional<std::filesystem::path> fileURL(std::string_view siteKey) const;
    static std::vector<Url> candidateURLs(const Url& page, const std::optional<Url>& declaredIcon);
    Task<FetchResult> fetchIcon(Url candidate, std::string pageHost);
    // The picture scaled to at most 64 pixels and encoded as PNG; none when
    // the data is no image this program reads. Safe on any thread.
    static std::optional<std::string> renderPNG(std::string_view data);
    // An icon from PNG data of at most 64 pixels, as this store renders and
    // keeps them; null for anything else.
    static GRef<GdkTexture> textureFromPNG(const std::string& png);
    void remember(GRef<GdkTexture> image, const std::string& png, const std::string& siteKey);

    const std::optional<std::filesystem::path>& directory() const { return directory_; }
    const std::set<Url>& misses() const { return misses_; }
    bool isInFlight(const std::string& siteKey) const { return inFlight_.contains(siteKey); }
    int generation() const { return generation_; }
    std::size_t iconCount() const { return memory_.size(); }

private:
    std::shared_ptr<FaviconRevision> revisionForKey(const std::string& siteKey);
    GRef<GdkTexture> readFile(const std::string& siteKey) const;
    void raise(FaviconRevision&);

    Loader loader_;
    std::optional<std::filesystem::path> directory_;
    std::unordered_map<std::string, GRef<GdkTexture>> memory_;
    std::set<std::string> inFlight_;
    std::set<Url> misses_;
    int generation_ = 0;
    std::unordered_map<std::string, std::shared_ptr<FaviconRevision>> revisions_;
    // Cleared by `removeAll` for the rest of the run: a file that could not be
    // deleted must not bring a forgotten icon back.
    bool readsFiles_ = true;
    CancellationSource fetches_;
};

} // namespace tavro
