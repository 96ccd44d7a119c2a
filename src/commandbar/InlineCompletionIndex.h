// The sites and pages the person used before, keyed and ranked once from the
// history, the bookmarks and the open tabs, and the lookup that turns typed
// text into an inline completion. An immutable value: whoever wants fresher
// data builds a new one (the command bar's kept sources when the store
// changed, Quick Search through `fromStore`).
#pragma once

#include "commandbar/InlineCompletion.h"
#include "platform/Scheduler.h"
#include "platform/Url.h"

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
    // enough to weigh less (`weightForAge`). A kept index is built again
    // from then on.
    Date scoresHoldUntil() const { return scoresHoldUntil_; }

    // In candidate order.
    const std::vector<Candidate>& sites() const;
    const std::vector<Candidate>& pages() const;
    bool hasSiteKey(std::string_view key) const;
    bool hasPageKey(std::string_view key) const;

    // Defined where the index is built: the pages as the builder reads
    // them, and the candidates of one kind with the storage of their texts.
    struct PageView;
    struct Candidates;

private:
    void build(const std::vector<PageView>&, Date now);

    // Shared and never changed after building, so copies of the index are
    // cheap and the key maps' views into the candidates stay valid.
    std::shared_ptr<const Candidates> sites_;
    std::shared_ptr<const Candidates> pages_;
    Date scoresHoldUntil_ = Date::max();
};

} // namespace tavro
