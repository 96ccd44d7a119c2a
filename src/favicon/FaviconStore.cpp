// The store's memory and files: looking icons up, remembering them,
// forgetting them all, and the shared store of the program.
#include "favicon/FaviconStore.h"

#include "favicon/FaviconLoader.h"
#include "platform/Logger.h"
#include "platform/Paths.h"
#include "platform/Uuid.h"
#include "host/LivePages.h"
#include "store/HostRules.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <fstream>
#include <system_error>

namespace tavro {

namespace {

const Logger& faviconLog()
{
    static const Logger logger("favicons");
    return logger;
}

// Our own files hold PNGs of at most 64 pixels; anything bigger in the
// folder was not written by us and is not read.
constexpr std::uintmax_t largestIconFile = 256 * 1024;

// Reads the size from the PNG header without decoding: after the 8 signature bytes come 4 of chunk
// length and 4 of chunk type, so width starts at byte 16 and height at 20. The 24-byte minimum
// keeps both reads in bounds.
bool isPNGOfAtMost(const std::string& bytes, int side)
{
    static constexpr unsigned char signature[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    if (bytes.size() < 24 || bytes.compare(0, 8, reinterpret_cast<const char*>(signature), 8) != 0)
        return false;
    auto bigEndian = [&](std::size_t at) {
        // Each byte goes through an unsigned type first, because a plain char may be signed and
        // 0x80 would then spill ones into the higher bits. The bytes 00 00 00 40 give 64.
        return (std::uint32_t(std::uint8_t(bytes[at])) << 24) | (std::uint32_t(std::uint8_t(bytes[at + 1])) << 16)
            | (std::uint32_t(std::uint8_t(bytes[at + 2])) << 8) | std::uint32_t(std::uint8_t(bytes[at + 3]));
    };
    std::uint32_t width = bigEndian(16);
    std::uint32_t height = bigEndian(20);
    return width > 0 && height > 0 && width <= std::uint32_t(side) && height <= std::uint32_t(side);
}

} // namespace

// Both freshly rendered icons and files read back pass through here, and the size is checked
// before GDK decodes anything. The returned reference is adopted, not added to, so the caller's
// GRef ends up as the owner.
GRef<GdkTexture> FaviconStore::textureFromPNG(const std::string& png)
{
    if (!isPNGOfAtMost(png, FaviconStore::maximumIconPixels))
        return {};
    GBytes* bytes = g_bytes_new(png.data(), png.size());
    GError* error = nullptr;
    GdkTexture* texture = gdk_texture_new_from_bytes(bytes, &error);
    g_bytes_unref(bytes);
    if (!texture) {
        g_clear_error(&error);
        return {};
    }
    return GRef<GdkTexture>::adopt(texture);
}

FaviconStore::FaviconStore(Loader loader, std::optional<std::filesystem::path> directory)
    : loader_(std::move(loader))
    , directory_(std::move(directory))
{
}

FaviconStore::~FaviconStore()
{
    // Ends every fetch still waiting, while the sets it cleans up exist.
    fetches_.cancel();
}

FaviconStore::Loader FaviconStore::standardLoader()
{
    return FaviconLoader::shared()->loaderFunction();
}

std::optional<std::filesystem::path> FaviconStore::defaultDirectory()
{
    auto directory = faviconsDirectory();
    // An empty path must become none: joined with a file name it would point into the working
    // directory.
    if (directory.empty())
        return std::nullopt;
    return directory;
}

std::shared_ptr<FaviconStore> FaviconStore::inMemory()
{
    // Having no response makes `fetchIcon` report unanswered, so a fetch on such a store records
    // neither icon nor miss.
    auto answersNothing = [](Url, std::string) -> Task<std::optional<Response>> { co_return std::nullopt; };
    return std::make_shared<FaviconStore>(answersNothing, std::nullopt);
}

void FaviconStore::connect(LivePages& pages)
{
    // The store must already be owned by a shared_ptr; otherwise this pointer is empty and the
    // closure does nothing.
    std::weak_ptr<FaviconStore> weakSelf = weak_from_this();
    pages.fetchFavicon = [weakSelf](const Url& page, const std::optional<Url>& declaredIcon) {
        if (auto self = weakSelf.lock())
            self->startFetch(page, declaredIcon);
    };
}

std::optional<std::string> FaviconStore::siteKey(const Url& page)
{
    const auto& host = page.host();
    if (!host || host->empty())
        return std::nullopt;
    // Qualified so that the free function is called; the bare name would find this member.
    return tavro::siteKey(*host);
}

// Keeps letters, digits, dots and hyphens and turns every other character into an underscore, so
// "[::1]" becomes "___1_.png". A slash is replaced too, which keeps the name a single path
// component.
std::string FaviconStore::fileName(std::string_view siteKey)
{
    std::string name;
    name.reserve(siteKey.size() + 4);
    const char* end = siteKey.data() + siteKey.size();
    for (const char* p = siteKey.data(); p < end;) {
        const char* next = g_utf8_find_next_char(p, end);
        // GLib returns null when the character reaches the end of the range, which happens at the
        // last one.
        if (!next)
            next = end;
        gunichar c = g_utf8_get_char_validated(p, next - p);
        // Malformed or cut-off UTF-8 comes back as -1 or -2. Both are ruled out before the
        // character class tests, which expect a real code point.
        bool kept = c == '.' || c == '-'
            || (c != gunichar(-1) && c != gunichar(-2) && (g_unichar_isalpha(c) || g_unichar_isdigit(c)));
        if (kept)
            name.append(p, next);
        else
            name.push_back('_');
        p = next;
    }
    return name + ".png";
}

std::optional<std::filesystem::path> FaviconStore::fileURL(std::string_view siteKey) const
{
    if (!directory_)
        return std::nullopt;
    return *directory_ / fileName(siteKey);
}

// Makes the counter on first request and then hands out the same one. Entries are never erased, so
// a view's counter stays the one that `remember` and `removeAll` raise.
std::shared_ptr<FaviconRevision> FaviconStore::revisionForKey(const std::string& siteKey)
{
    auto& revision = revisions_[siteKey];
    if (!revision)
        revision = std::make_shared<FaviconRevision>();
    return revision;
}

std::shared_ptr<FaviconRevision> FaviconStore::revision(const Url& page)
{
    auto key = siteKey(page);
    return key ? revisionForKey(*key) : nullptr;
}

void FaviconStore::raise(FaviconRevision& revision)
{
    revision.value.set(revision.value.get() + 1);
}

GRef<GdkTexture> FaviconStore::image(const Url& page)
{
    auto key = siteKey(page);
    if (!key)
        return {};
    // The result is dropped on purpose: the call makes sure the site has a counter, which
    // `removeAll` then reaches through `revisions_`.
    revisionForKey(*key);
    if (auto found = memory_.find(*key); found != memory_.end())
        return found->second;
    auto texture = readFile(*key);
    // Only a found icon is cached; for a site without one, the next call looks at the disk again.
    if (texture)
        memory_[*key] = texture;
    return texture;
}

GRef<GdkTexture> FaviconStore::readFile(const std::string& siteKey) const
{
    auto file = fileURL(siteKey);
    if (!readsFiles_ || !file)
        return {};
    std::error_code error;
    auto size = std::filesystem::file_size(*file, error);
    // The size is checked before the buffer is allocated. An empty file gets through this and the
    // read, then fails the 24-byte minimum in `textureFromPNG`.
    if (error || size > largestIconFile)
        return {};
    std::ifstream input(*file, std::ios::binary);
    std::string bytes(size, '\0');
    if (!input.read(bytes.data(), std::streamsize(size)))
        return {};
    return textureFromPNG(bytes);
}

void FaviconStore::remember(GRef<GdkTexture> image, const std::string& png, const std::string& siteKey)
{
    // The icon must be in memory before the counter is raised, because views answer the change by
    // calling `image`. The file comes last, and failing to write it costs only the icon's survival
    // past this run.
    memory_[siteKey] = std::move(image);
    raise(*revisionForKey(siteKey));
    auto file = fileURL(siteKey);
    if (!file || !ensurePrivateDirectory(*directory_))
        return;
    GError* error = nullptr;
    // The consistent mode replaces the file as a whole, so a crash midway does not leave a
    // half-written icon; 0600 limits it to the user.
    if (!g_file_set_contents_full(file->c_str(), png.data(), gssize(png.size()), G_FILE_SET_CONTENTS_CONSISTENT, 0600,
            &error)) {
        faviconLog().notice("Could not keep the icon of {}: {}", siteKey, error->message);
        g_clear_error(&error);
    }
}

void FaviconStore::removeAll()
{
    // Fetches waiting on the network compare this number when they resume and give up if it has
    // moved.
    ++generation_;
    memory_.clear();
    misses_.clear();
    readsFiles_ = false;
    if (directory_) {
        // Moved aside first, so that a file that cannot be deleted is no
        // longer where the next run looks for icons either.
        std::error_code error;
        // The random part keeps the name from clashing with a folder left by an earlier removal
        // that could not be finished.
        auto aside = directory_->parent_path() / (directory_->filename().string() + ".removed-" + Uuid::random().string());
        std::filesystem::rename(*directory_, aside, error);
        // Chosen while `error` still holds the outcome of the rename: if that failed, the files
        // are deleted where they are. A folder that never existed is no failure and is not logged.
        auto& doomed = error ? *directory_ : aside;
        if (error && error != std::errc::no_such_file_or_directory)
            faviconLog().notice("Could not move the icons aside: {}", error.message());
        error.clear();
        std::filesystem::remove_all(doomed, error);
        if (error && error != std::errc::no_such_file_or_directory)
            faviconLog().notice("Could not delete every icon file: {}", error.message());
    }
    // Raised last, when memory is empty and files are no longer read, so that a view redrawing in
    // response finds no icon.
    for (auto& [key, revision] : revisions_)
        raise(*revision);
}

} // namespace tavro
