// The sites and pages the person used before, keyed and ranked from the
// history, the bookmarks and the open tabs, and the lookup that turns typed
// text into an inline completion. An immutable value: whoever wants fresher
// data builds a new one (Quick Search through `fromStore`) or keeps a `Kept`
// index, which applies each change to the pages where it falls and hands out
// indexes that share its storage (the command bar's kept sources).
#pragma once

#include "commandbar/InlineCompletion.h"
#include "platform/Scheduler.h"
#include "platform/Url.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavro {

class BrowserStore;
class Bookmark;
class HistoryEntry;
class Tab;

class InlineCompletionIndex {
public:
    // One input page; `date` is the moment that counts for its age.
    struct Page {
        Url url;
        std::string title;
        Date date;
    };

    // How one address is keyed. Only http and https addresses with a host
    // have parts.
    struct Parts {
        std::string site;    // lower-cased host without one "www.", then ":port" when one is named
        std::string siteKey; // the same text as `site`
        std::string page;    // `site`, the path and "?query", shown decoded
        std::string pageKey; // `page` lower-cased
        bool isRoot = false; // the path is empty or "/" and there is no query

        static std::optional<Parts> make(const Url&);
    };

    // One offer. Its texts are views into the index's own storage, valid
    // while the index (or a copy of it) lives; its address is kept as text
    // and made into a `Url` only when it is offered. An index holds thousands
    // of candidates and a lookup answers with one, so building stays cheap.
    struct Candidate {
        std::string_view key;
        std::string_view address;
        // The address opened when the offer is taken; for a site seen only
        // through deeper pages (`urlIsDeeperPage`), the latest of them, whose
        // front page is opened.
        std::string_view urlString;
        bool urlIsDeeperPage = false;
        std::optional<std::string_view> title;
        double score = 0;
        Date lastUsed;

        // None only if the stored text no longer parses, which the text of a
        // parsed address never fails.
        std::optional<Url> openedURL() const;
    };

    // An index that knows nothing and completes nothing.
    InlineCompletionIndex() = default;
    // Visits, then bookmarks, then tabs (private tabs and tabs without an
    // address left out); reads stored models, so on the main thread.
    InlineCompletionIndex(const std::vector<std::shared_ptr<HistoryEntry>>& history,
        const std::vector<std::shared_ptr<Bookmark>>& bookmarks, const std::vector<std::shared_ptr<Tab>>& tabs, Date now);
    InlineCompletionIndex(const std::vector<Page>& pages, Date now);
    // The 2,000 latest visits, every bookmark and the tab of every sidebar entry.
    static InlineCompletionIndex fromStore(BrowserStore&, Date now);

    std::optional<InlineCompletion> completion(std::string_view typed) const;

    // The typed text lower-cased, without one leading "https://" or "http://"
    // and then one leading "www.".
    static std::string lookupKey(std::string_view typed);
    // Whether the address is a results page of one of the search engines
    // (their host with or without "www.", their results path and "q").
    static bool isSearchResultsAddress(const Url&);
    // The weight a page adds to its keys, by its age in days.
    static double weightForAge(double days);

    // Until when the scores stand: the first moment a page counted grows old
    // enough to weigh less (`weightForAge`). A kept index weighs the pages
    // that grew older again from then on.
    Date scoresHoldUntil() const { return scoresHoldUntil_; }

    // Set on an index made while the store's pages were still being read
    // off the main thread: whoever keeps an index should ask again for one
    // that knows them.
    bool awaitsRead() const { return awaitsRead_; }
    void markAwaitingRead() { awaitsRead_ = true; }

    // In candidate order; the candidates view this index's storage.
    std::vector<Candidate> sites() const;
    std::vector<Candidate> pages() const;
    bool hasSiteKey(std::string_view key) const;
    bool hasPageKey(std::string_view key) const;

    // Defined where the index is built: the pages as the builder reads
    // them, and the candidates of one kind: their entries by key and in
    // candidate order.
    struct PageView;
    struct Entry;
    struct Candidates;
    class Kept;

private:
    void build(const std::vector<PageView>&, Date now);

    // Shared and never changed once an index holds them, so copies of the
    // index are cheap; a `Kept` index copies them before changing them while
    // an index it handed out still holds them.
    std::shared_ptr<const Candidates> sites_;
    std::shared_ptr<const Candidates> pages_;
    Date scoresHoldUntil_ = Date::max();
    bool awaitsRead_ = false;
};

// The index kept alive between uses: each source hands in its pages as they
// stand now, and only the pages that came, went or changed since it last did
// are keyed and ranked again, so that an up-to-date index costs what changed
// rather than the whole history. Answers exactly as an index built from
// scratch out of the same pages, visits then bookmarks then tabs, at the same
// moment.
class InlineCompletionIndex::Kept {
public:
    enum class Source { visits, bookmarks, tabs };
    // One page of a source. `identity` tells the same page from one hand-in
    // to the next (a visit's or a bookmark's persistent id, a hash of a
    // tab's id); the texts are read during the call only. The address is
    // keyed only for a page that came or changed, from `parsed` where the
    // caller has it parsed already, else parsed then.
    struct Input {
        std::uint64_t identity;
        std::string_view url;
        std::string_view title;
        Date date;
        const Url* parsed = nullptr;
    };

    Kept();
    ~Kept();
    Kept(Kept&&) noexcept;
    Kept& operator=(Kept&&) noexcept;
    Kept(const Kept&) = delete;
    Kept& operator=(const Kept&) = delete;

    // The source's pages now, in its order (the order decides ties).
    void setSource(Source, const std::vector<Input>&, Date now);
    // Lets the weights of pages grown older by `now` drop.
    void age(Date now);
    Date scoresHoldUntil() const;
    // The index as it stands, sharing the kept storage.
    InlineCompletionIndex index();

    // The tabs as the index reads them: private tabs and tabs without an
    // address are left out, and the placeholder title of a fresh tab names
    // nothing. The inputs view the tabs' texts.
    static std::vector<Input> inputs(const std::vector<std::shared_ptr<Tab>>&);

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace tavro
