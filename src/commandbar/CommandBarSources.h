// What the command bar's rows read, kept from one opening to the next: the
// latest visits and every bookmark with their texts folded for matching, and
// the inline completion index. The store's changes mark the part they touch
// (a visit, a bookmark, a tab) and only that part is read again, when the
// main loop is next idle or when a bar first needs it, whichever comes first;
// changed visits are merged into the kept ones without reading the history,
// the index takes in only the pages that changed, and a bar that needs
// nothing after nothing changed reads nothing.
#pragma once

#include "commandbar/InlineCompletionIndex.h"
#include "commandbar/TextBlocks.h"
#include "platform/Connection.h"
#include "platform/Url.h"

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace tavro {

class Bookmark;
class BrowserStore;
class HistoryEntry;
class ModelObject;
class Tab;

class CommandBarSources {
public:
    // An address kept as its text, made into a `Url` and a comparison
    // address (`bookmarkAddress`) on first need: the bar keeps thousands of
    // bookmarks and visits, and only the few that match the text are shown
    // or compared, so making addresses for all of them would slow its opening.
    class StoredAddress {
    public:
        explicit StoredAddress(std::string_view text) : text_(text) { }
        std::string_view string() const { return text_; }
        // None only if the text no longer parses, which the text of a parsed
        // address never fails.
        const std::optional<Url>& url() const;
        const std::optional<Url>& page() const;

    private:
        // Made on first need and kept apart: an address is far larger than
        // its text, and a list of thousands of them would fill megabytes
        // that a fresh process pays for page by page.
        struct Parsed {
            std::optional<Url> url;
            std::optional<std::optional<Url>> page;
        };
        Parsed& parsed() const;

        std::string_view text_; // kept in its list's `texts`
        mutable std::unique_ptr<Parsed> parsed_;
    };
    // One visit the rows may show, with its texts folded for matching once.
    struct Visit {
        StoredAddress address;
        std::string_view title;
        std::string_view foldedTitle;
        std::string_view foldedURLString;
    };
    // One bookmark the rows may show. Bookmarks whose comparison address
    // cannot be formed are never shown; they are left out when first compared.
    struct Saved {
        StoredAddress address;
        std::string_view title;
        std::string_view foldedTitle;
        std::string_view foldedHost;
    };
    // One read of a part, never changed once made: an open bar keeps the
    // lists it opened with while later changes make new ones.
    template <typename Item>
    struct List {
        TextBlocks texts; // before the items that view it
        std::vector<Item> items;
    };

    // The kept sources of that store, made on first use and kept while the
    // store lives.
    static std::shared_ptr<CommandBarSources> of(const std::shared_ptr<BrowserStore>&);

    explicit CommandBarSources(const std::shared_ptr<BrowserStore>&);
    ~CommandBarSources();
    CommandBarSources(const CommandBarSources&) = delete;
    CommandBarSources& operator=(const CommandBarSources&) = delete;

    // Each brought up to date first if the store changed since the last read.
    std::shared_ptr<const List<Visit>> visits();
    std::shared_ptr<const List<Saved>> bookmarks();
    InlineCompletionIndex completions();

    // Reads whatever changed now rather than at the next idle moment.
    void update();
    // Reads whatever changed as soon as the main loop has drawn what waits
    // to be drawn, rather than when it is next wholly idle.
    void updateSoon();
    // Whether a part waits to be read again.
    bool isStale() const;

private:
    void noteChange(bool visits, bool bookmarks, bool tabs);
    void scheduleUpdate(int priority);
    void noteVisit(HistoryEntry*);
    bool mergeChangedVisits(BrowserStore&);
    void readVisits(BrowserStore&);
    void readBookmarks(BrowserStore&);
    void bringUpToDate(bool index);
    static std::vector<std::shared_ptr<Tab>> currentTabs(BrowserStore&);

    std::weak_ptr<BrowserStore> store_;
    // The models last read.
    std::vector<std::shared_ptr<HistoryEntry>> visitEntries_;
    // The visits inserted, changed or removed since the last read, in the
    // order the store told of them; all of them when `rereadAllVisits_`.
    std::vector<std::shared_ptr<HistoryEntry>> changedVisits_;
    bool rereadAllVisits_ = true;
    std::vector<std::shared_ptr<Bookmark>> bookmarkEntries_;
    std::shared_ptr<const List<Visit>> visits_;
    std::shared_ptr<const List<Saved>> bookmarks_;
    InlineCompletionIndex::Kept completions_;
    // Built whole for a bar that needed an index before the kept one was
    // first filled; dropped at the first change or once that is filled.
    std::optional<InlineCompletionIndex> firstIndex_;
    bool indexFilled_ = false;
    bool visitsStale_ = true;
    bool bookmarksStale_ = true;
    bool tabsStale_ = true; // also: the index has not taken them in
    // Read, and not yet taken in by the index.
    bool visitsToIndex_ = false;
    bool bookmarksToIndex_ = false;
    unsigned idleSource_ = 0;
    int idlePriority_ = 0;
    Connection changes_;
};

} // namespace tavro
