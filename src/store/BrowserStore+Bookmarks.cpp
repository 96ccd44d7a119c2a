// Bookmarks: the normal form of an address under which a page counts as
// bookmarked, the observed set of those addresses that every "is this page
// bookmarked?" reads, adding and removing with one toggle, renaming, finding
// by id or address, the query the command bar reads and the Library's rows.
#include "store/BrowserStore.h"

#include "platform/Logger.h"
#include "store/BookmarkAddress.h"
#include "store/LibraryBookmark.h"
#include "store/LibraryListModel.h"
#include "store/LibraryRowHost.h"
#include "store/OrderKey.h"
#include "platform/Text.h"
#include "store/TypedText.h"

#include <glib.h>

#include <limits>

namespace tavro {

// Host "Example.COM" with an empty path and the fragment "top" becomes host "example.com" with
// path "/" and no fragment. A path that is not empty keeps its case, so pages differing there have
// separate bookmarks. None from removingCredentials is passed on as none.
std::optional<Url> bookmarkAddress(const Url& url)
{
    auto cleaned = removingCredentials(url);
    if (!cleaned)
        return std::nullopt;
    Url::Components parts = cleaned->components();
    parts.fragment = std::nullopt;
    if (parts.host)
        parts.host = asciiLowercased(*parts.host);
    if (parts.path.empty())
        parts.path = "/";
    return Url::fromComponents(parts);
}

namespace {

// Titles keep what the person sees: blanks and line breaks at the ends go,
// and a title of nothing but blanks is the empty title.
std::string trimmedTitle(const std::string& title)
{
    return trimmedName(title).value_or(std::string());
}

} // namespace

std::vector<std::shared_ptr<Bookmark>> BrowserStore::bookmarks(std::string_view query)
{
    auto fetched = modelContext_->fetchBookmarks();
    if (!fetched.ok())
        return {};
    auto result = std::move(fetched.items);
    // Copied before sorting and filtering, so the member holds each fetched bookmark whatever the
    // query.
    lastFetchedBookmarks_ = result;
    std::stable_sort(result.begin(), result.end(), [](auto& a, auto& b) { return a->createdAt() > b->createdAt(); });
    auto terms = searchTerms(query);
    if (!terms.empty()) {
        std::erase_if(result, [&](auto& bookmark) {
            return !everyTermFound(terms, { bookmark->title(), searchedHost(bookmark->url()) });
        });
    }
    return result;
}

std::shared_ptr<Bookmark> BrowserStore::bookmarkWithID(int64_t persistentID)
{
    auto fetched = modelContext_->fetchBookmark(persistentID);
    // A fetched bookmark counts only while the context holds it; otherwise the answer is null, as
    // for an unknown id.
    if (fetched.items.empty() || !modelContext_->holds(*fetched.items.front()))
        return nullptr;
    return fetched.items.front();
}

// The address must already be in the form bookmarkAddress gives: only the stored side is
// normalised here, so an address with a fragment would match nothing. Each call fetches the
// bookmarks and compares them one by one.
std::shared_ptr<Bookmark> BrowserStore::bookmarkForAddress(const Url& address)
{
    for (auto& bookmark : modelContext_->fetchBookmarks().items) {
        if (bookmarkAddress(bookmark->url()) == address && modelContext_->holds(*bookmark))
            return bookmark;
    }
    return nullptr;
}

// Gives true after adding, and false both after removing and for an address that cannot be
// bookmarked. Looking for an existing bookmark before inserting keeps it to one per address.
bool BrowserStore::toggleBookmark(const Url& pageAddress, const std::string& title)
{
    auto address = bookmarkAddress(pageAddress);
    if (!address)
        return false;
    if (auto existing = bookmarkForAddress(*address)) {
        // removeBookmark saves, renews the address set and signals by itself.
        removeBookmark(existing);
        return false;
    }
    modelContext_->insert(std::make_shared<Bookmark>(*address, trimmedTitle(title), now()));
    save();
    // Renewed before the signal, so that observers told of the change read the new set of
    // addresses.
    reloadBookmarkedAddresses();
    ++bookmarksRevision_;
    bookmarksRevisionChanged.emit();
    return true;
}

void BrowserStore::removeBookmark(const std::shared_ptr<Bookmark>& bookmark)
{
    if (!bookmark || !modelContext_->holds(*bookmark))
        return;
    modelContext_->remove(bookmark);
    save();
    reloadBookmarkedAddresses();
    ++bookmarksRevision_;
    bookmarksRevisionChanged.emit();
}

// A title that is blank or unchanged after trimming is ignored, without a save or a signal. The
// address set is not reloaded, since a title has no part in it.
void BrowserStore::renameBookmark(const std::shared_ptr<Bookmark>& bookmark, const std::string& title)
{
    if (!bookmark || !modelContext_->holds(*bookmark))
        return;
    auto trimmed = trimmedTitle(title);
    if (trimmed.empty() || trimmed == bookmark->title())
        return;
    bookmark->setTitle(trimmed);
    save();
    ++bookmarksRevision_;
    bookmarksRevisionChanged.emit();
}

std::vector<LibraryBookmark> BrowserStore::bookmarkRows()
{
    ++libraryFetchCount_;
    std::vector<LibraryBookmark> rows;
    // An empty query skips the filter, so each bookmark that bookmarks() fetches gets a row,
    // newest first.
    for (auto& bookmark : bookmarks("")) {
        rows.push_back({ bookmark->persistentID(), bookmark->url(), bookmark->title(), libraryRowHost(bookmark->url()),
            bookmark->createdAt() });
    }
    return rows;
}

std::shared_ptr<LibraryListModel<LibraryBookmark>> BrowserStore::bookmarkListModel()
{
    std::weak_ptr<BrowserStore> weakStore = weak_from_this();
    return LibraryListModel<LibraryBookmark>::make(
        [weakStore] {
            auto store = weakStore.lock();
            return store ? store->bookmarkRows() : std::vector<LibraryBookmark>();
        },
        [weakStore] {
            auto store = weakStore.lock();
            return store ? store->bookmarksRevision() : int64_t(0);
        },
        [](const LibraryBookmark& row) { return std::vector<std::string> { row.title, row.host }; },
        std::numeric_limits<size_t>::max());
}

void BrowserStore::reloadBookmarkedAddresses()
{
    auto fetched = modelContext_->fetchBookmarks();
    // A failed read must not pass for an empty list, which would make bookmarked pages look as if
    // they were not.
    if (!fetched.ok()) {
        tabsLog().error("Reading bookmarks failed; their state is kept as it was: {}", *fetched.error);
        return;
    }
    refreshBookmarkedAddresses(fetched.items);
}

} // namespace tavro
