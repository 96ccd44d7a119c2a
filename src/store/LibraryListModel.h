// The filtered list behind one section of the Library: a cached copy of every
// row of its source, the rows matching the query cut to a display limit, and
// one highlighted row that the keyboard moves and the pointer sets. It turns
// the panel's list keys into an action for the list to perform. It never
// watches its source: the list view observes the source's revision and asks
// it to reload. Views observe one signal per property they draw.
//
// Reading the source and filtering may be cut into pieces (LibraryListPace):
// the first piece runs within the call that asked for the work, the rest
// follow while the main loop is idle. Meanwhile a new query shows its
// matches among the newest rows as they are found, the match count keeps
// its last complete value, and a reload shows the rows of the read before
// until the new read is done.
#pragma once

#include "platform/Text.h"
#include "store/LibraryKey.h"
#include "store/LibraryListPace.h"

#include <sigc++/signal.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tavro {

// What a list is asked to do with one of its rows.
template <typename Element>
struct LibraryListAction {
    enum class Kind { open, remove, rename };
    Kind kind;
    Element element;
    bool inBackground = false; // for `open` only

    bool operator==(const LibraryListAction&) const = default;
};

// Some rows of a source read a page at a time, and whether they were its
// last. A read that failed gives no rows.
template <typename Element>
struct LibraryListPage {
    std::vector<Element> rows;
    bool last = true;
    bool failed = false;
};

template <typename Element>
class LibraryListModel {
public:
    using ID = std::remove_cvref_t<decltype(std::declval<const Element&>().id)>;
    using Fetch = std::function<std::vector<Element>()>;
    using Revision = std::function<int64_t()>;
    using Matches = std::function<bool(const Element&, const std::vector<std::string>& terms)>;
    // The texts of an element that a search looks in.
    using Fields = std::function<std::vector<std::string>(const Element&)>;
    using Page = LibraryListPage<Element>;
    // One read of the source: each call gives the next rows, about `count`.
    using Reader = std::function<Page(size_t count)>;
    // Starts a read of the source from its first row.
    using OpenReader = std::function<Reader()>;

    // How many rows one step of a piece reads, and how many it filters.
    static constexpr size_t rowsReadPerStep = 100;
    static constexpr size_t rowsFilteredPerStep = 250;

    // Fetches once, records the revision and filters with the highlight on
    // the first row, so a new model already shows its rows.
    static std::shared_ptr<LibraryListModel> make(Fetch fetch, Revision revision, Matches matches, size_t displayLimit)
    {
        return start(wholeReads(std::move(fetch)), std::move(revision), std::move(matches), {}, displayLimit, {});
    }

    // Matching every term against the element's fields, each folded once
    // (on the first search after a fetch) rather than on every keystroke.
    static std::shared_ptr<LibraryListModel> make(Fetch fetch, Revision revision, Fields fields, size_t displayLimit)
    {
        return start(wholeReads(std::move(fetch)), std::move(revision), Matches(), std::move(fields), displayLimit, {});
    }

    // Over a source read a page at a time, at the given pace: the first
    // piece shows the newest rows, the others read and filter the rest.
    static std::shared_ptr<LibraryListModel> make(OpenReader open, Revision revision, Fields fields, size_t displayLimit,
        LibraryListPace pace)
    {
        return start(std::move(open), std::move(revision), Matches(), std::move(fields), displayLimit, std::move(pace));
    }

    ~LibraryListModel()
    {
        if (auto cancel = std::exchange(nextPiece_, nullptr))
            cancel();
    }

    const std::vector<Element>& rows() const { return rows_; }
    size_t matchCount() const { return matchCount_; }
    const std::optional<ID>& highlighted() const { return highlighted_; }
    int64_t revealRequest() const { return revealRequest_; }
    const std::string& query() const { return query_; }
    void setQuery(std::string query) { assign(query_, std::move(query), queryChanged); }

    // The shown row that is highlighted, if any.
    std::optional<Element> highlightedItem() const
    {
        if (!highlighted_)
            return std::nullopt;
        for (const auto& row : rows_) {
            if (row.id == *highlighted_)
                return row;
        }
        return std::nullopt;
    }

    // The pointer moved over a row.
    void highlight(const ID& id) { assign(highlighted_, std::optional<ID>(id), highlightedChanged); }

    // Asks the scroll list to bring the highlighted row into view.
    void requestReveal()
    {
        ++revealRequest_;
        revealRequestChanged.emit();
    }

    // Up and down move the highlight, stopping at the ends, and always ask
    // for a reveal; the other keys act on the highlighted row.
    std::optional<LibraryListAction<Element>> handle(LibraryKey key)
    {
        using Action = LibraryListAction<Element>;
        // A key pressed before a new query showed its first rows acts on them,
        // not on the rows of the query before.
        if (pendingReset_)
            finish();
        switch (key) {
        case LibraryKey::up:
        case LibraryKey::down: {
            auto ids = idsOf(rows_);
            std::optional<ID> next;
            if (!ids.empty()) {
                auto position = highlighted_ ? std::find(ids.begin(), ids.end(), *highlighted_) : ids.end();
                if (position == ids.end())
                    next = ids.front();
                else if (key == LibraryKey::up)
                    next = position == ids.begin() ? *position : *std::prev(position);
                else
                    next = std::next(position) == ids.end() ? *position : *std::next(position);
            }
            assign(highlighted_, std::move(next), highlightedChanged);
            requestReveal();
            return std::nullopt;
        }
        case LibraryKey::open:
        case LibraryKey::openInBackground:
            if (auto item = highlightedItem())
                return Action { Action::Kind::open, std::move(*item), key == LibraryKey::openInBackground };
            return std::nullopt;
        case LibraryKey::remove:
            if (auto item = highlightedItem())
                return Action { Action::Kind::remove, std::move(*item) };
            return std::nullopt;
        case LibraryKey::rename:
            if (auto item = highlightedItem())
                return Action { Action::Kind::rename, std::move(*item) };
            return std::nullopt;
        case LibraryKey::escape:
            return std::nullopt;
        }
        return std::nullopt;
    }

    // Fetches again only when the source's revision moved, keeping the
    // highlight on its row or the nearest one that survived.
    void reloadIfNeeded()
    {
        int64_t revision = revision_();
        if (revision == loadedRevision_)
            return;
        loadedRevision_ = revision;
        reader_ = open_();
        replacing_ = true;
        incoming_.clear();
        work();
    }

    size_t displayLimit() const { return displayLimit_; }
    // The rows read; during a reload, those of the read before.
    const std::vector<Element>& all() const { return all_; }
    int64_t loadedRevision() const { return loadedRevision_; }
    // Does at once the work left for later pieces.
    void finish()
    {
        if (isComplete())
            return;
        auto later = std::exchange(pace_.later, nullptr);
        work();
        pace_.later = std::move(later);
    }

    // Every row is read and the query's filter went over all of them: the
    // rows and the match count are final.
    bool isComplete() const { return !reader_ && cursor_ >= all_.size(); }
    // Work is left for a later piece.
    bool hasPendingPiece() const { return bool(nextPiece_); }

    sigc::signal<void()> rowsChanged;
    sigc::signal<void()> matchCountChanged;
    sigc::signal<void()> highlightedChanged;
    sigc::signal<void()> revealRequestChanged;
    sigc::signal<void()> queryChanged;
    // The work asked for is done (see `isComplete`).
    sigc::signal<void()> completed;

    // Recomputes the shown rows from `all` with the query's terms. With
    // `reset` the highlight goes to the first row; without it, it stays on
    // its row or moves to the nearest one that survived.
    void refilter(bool reset)
    {
        auto terms = searchTerms(query_);
        if (fields_) {
            for (auto& term : terms)
                term = foldedText(term);
        }
        terms_ = std::move(terms);
        startFilter(reset);
        firstPiece_ = true;
        work();
    }

private:
    LibraryListModel(OpenReader open, Revision revision, Matches matches, Fields fields, size_t displayLimit,
        LibraryListPace pace)
        : displayLimit_(displayLimit), open_(std::move(open)), revision_(std::move(revision)),
          matches_(std::move(matches)), fields_(std::move(fields)), pace_(std::move(pace))
    {
    }

    static std::shared_ptr<LibraryListModel> start(OpenReader open, Revision revision, Matches matches, Fields fields,
        size_t displayLimit, LibraryListPace pace)
    {
        auto model = std::shared_ptr<LibraryListModel>(new LibraryListModel(
            std::move(open), std::move(revision), std::move(matches), std::move(fields), displayLimit, std::move(pace)));
        model->self_ = model;
        model->reader_ = model->open_();
        model->loadedRevision_ = model->revision_();
        model->refilter(true);
        return model;
    }

    // A source fetched whole: each read is one page.
    static OpenReader wholeReads(Fetch fetch)
    {
        return [fetch = std::move(fetch)]() -> Reader {
            return [fetch](size_t) { return Page { fetch(), true, false }; };
        };
    }

    // One piece: filter the rows read so far, read more while the source has
    // them, until the pace's budget is used (or a first piece found what a
    // window shows); then show what was found and ask for the next piece
    // while work is left.
    void work()
    {
        if (working_)
            return;
        working_ = true;
        // The piece asked for before now has nothing left to do.
        if (auto cancel = std::exchange(nextPiece_, nullptr))
            cancel();
        auto started = std::chrono::steady_clock::now();
        bool stepped = false;
        bool firstPiece = std::exchange(firstPiece_, false);
        while (!isComplete()) {
            if (stepped && pace_.later
                && (std::chrono::steady_clock::now() - started >= pace_.budget
                    || (firstPiece && showsPartial_ && matching_.size() >= pace_.firstRows)))
                break;
            stepped = true;
            // Rows read are filtered within the same step.
            if (cursor_ >= all_.size())
                readStep();
            filterStep();
        }
        working_ = false;
        publish();
        if (!isComplete() && pace_.later && !nextPiece_) {
            std::weak_ptr<LibraryListModel> weak = self_;
            nextPiece_ = pace_.later([weak] {
                if (auto model = weak.lock()) {
                    model->nextPiece_ = nullptr;
                    model->work();
                }
            });
        }
    }

    void readStep()
    {
        Page page = reader_(rowsReadPerStep);
        auto& into = replacing_ ? incoming_ : all_;
        if (page.failed) {
            // A source whose read fails has no rows.
            into.clear();
            page.last = true;
            if (!replacing_)
                startFilter(pendingReset_);
        }
        into.insert(into.end(), std::make_move_iterator(page.rows.begin()), std::make_move_iterator(page.rows.end()));
        if (!page.last)
            return;
        reader_ = nullptr;
        if (replacing_) {
            replacing_ = false;
            replaceAll(std::move(incoming_));
            incoming_.clear();
            // On the new rows, within the piece that read them.
            startFilter(pendingReset_);
        }
    }

    // The filter starts over from the first row. A new query shows its first
    // matches at once; a reload keeps what is shown until the filter is
    // done, so that nothing jumps meanwhile.
    void startFilter(bool reset)
    {
        cursor_ = 0;
        matching_.clear();
        count_ = 0;
        published_ = false;
        pendingReset_ = reset;
        showsPartial_ = reset;
    }

    // Folded texts go with their rows into the new read.
    void replaceAll(std::vector<Element> rows)
    {
        std::vector<std::vector<std::string>> folded(folded_.empty() ? 0 : rows.size());
        if (!folded_.empty()) {
            std::unordered_map<ID, size_t> oldIndex;
            oldIndex.reserve(folded_.size());
            for (size_t index = 0; index < folded_.size(); ++index)
                oldIndex.emplace(all_[index].id, index);
            for (size_t index = 0; index < rows.size(); ++index) {
                auto found = oldIndex.find(rows[index].id);
                if (found != oldIndex.end() && all_[found->second] == rows[index])
                    folded[index] = std::move(folded_[found->second]);
            }
        }
        all_ = std::move(rows);
        folded_ = std::move(folded);
    }

    void filterStep()
    {
        size_t end = std::min(all_.size(), cursor_ + rowsFilteredPerStep);
        auto take = [&](size_t index) {
            if (count_++ < displayLimit_)
                matching_.push_back(all_[index]);
        };
        if (terms_.empty()) {
            // Every row matches; only those within the display limit are copied.
            for (size_t index = cursor_; index < end && matching_.size() < displayLimit_; ++index)
                matching_.push_back(all_[index]);
            count_ += end - cursor_;
        } else if (fields_) {
            for (size_t index = cursor_; index < end; ++index) {
                if (foundInFolded(terms_, foldedFields(index)))
                    take(index);
            }
        } else {
            for (size_t index = cursor_; index < end; ++index) {
                if (matches_(all_[index], terms_))
                    take(index);
            }
        }
        cursor_ = end;
    }

    // Shows the rows found: all of them once the work is done, the first
    // ones before only for a new query (and never none too early).
    void publish()
    {
        bool complete = isComplete();
        if (complete ? published_ : (!showsPartial_ || matching_.empty()))
            return;
        std::vector<ID> oldIDs = idsOf(rows_);
        // The last rows of a filter are handed over, not copied.
        assign(rows_, complete ? std::move(matching_) : std::vector<Element>(matching_), rowsChanged);
        published_ = complete;
        if (complete)
            assign(matchCount_, count_, matchCountChanged);
        std::vector<ID> newIDs = idsOf(rows_);
        assign(highlighted_, pendingReset_ ? first(newIDs) : keptHighlight(oldIDs, newIDs), highlightedChanged);
        pendingReset_ = false;
        if (complete)
            completed.emit();
    }

    template <typename T>
    static void assign(T& field, T value, sigc::signal<void()>& changed)
    {
        if (field == value)
            return;
        field = std::move(value);
        changed.emit();
    }

    static std::vector<ID> idsOf(const std::vector<Element>& elements)
    {
        std::vector<ID> ids;
        ids.reserve(elements.size());
        for (const auto& element : elements)
            ids.push_back(element.id);
        return ids;
    }

    static std::optional<ID> first(const std::vector<ID>& ids)
    {
        if (ids.empty())
            return std::nullopt;
        return ids.front();
    }

    static bool contains(const std::vector<ID>& ids, const ID& id)
    {
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    }

    // A removed highlighted row hands the highlight to the first row after it
    // that survived, else to the last row.
    std::optional<ID> keptHighlight(const std::vector<ID>& oldIDs, const std::vector<ID>& newIDs) const
    {
        if (newIDs.empty())
            return std::nullopt;
        if (!highlighted_)
            return newIDs.front();
        if (contains(newIDs, *highlighted_))
            return highlighted_;
        auto position = std::find(oldIDs.begin(), oldIDs.end(), *highlighted_);
        if (position != oldIDs.end()) {
            for (auto later = std::next(position); later != oldIDs.end(); ++later) {
                if (contains(newIDs, *later))
                    return *later;
            }
        }
        return newIDs.back();
    }

    // The row's fields folded, each once (none folded yet: no texts).
    const std::vector<std::string>& foldedFields(size_t index)
    {
        if (folded_.size() < all_.size())
            folded_.resize(all_.size());
        auto& texts = folded_[index];
        if (texts.empty()) {
            texts = fields_(all_[index]);
            for (auto& text : texts)
                text = foldedText(text);
        }
        return texts;
    }

    static bool foundInFolded(const std::vector<std::string>& foldedTerms, const std::vector<std::string>& fields)
    {
        for (const auto& term : foldedTerms) {
            bool found = std::any_of(fields.begin(), fields.end(),
                [&](const std::string& field) { return field.find(term) != std::string::npos; });
            if (!found)
                return false;
        }
        return true;
    }

    std::vector<Element> rows_;
    size_t matchCount_ = 0;
    std::optional<ID> highlighted_;
    int64_t revealRequest_ = 0;
    std::string query_;
    size_t displayLimit_;
    std::vector<Element> all_;
    OpenReader open_;
    Revision revision_;
    int64_t loadedRevision_ = 0;
    Matches matches_;
    Fields fields_;
    LibraryListPace pace_;
    std::weak_ptr<LibraryListModel> self_;
    std::vector<std::vector<std::string>> folded_; // per element of `all`, once searched

    // The read in progress, if any; a reload reads into `incoming_` and
    // replaces `all_` once it has read the last row.
    Reader reader_;
    bool replacing_ = false;
    std::vector<Element> incoming_;
    // The filter in progress: the terms (folded when fields are searched),
    // how far it went through `all_`, what it found so far.
    std::vector<std::string> terms_;
    size_t cursor_ = 0;
    std::vector<Element> matching_;
    size_t count_ = 0;
    bool pendingReset_ = false;
    bool showsPartial_ = false;
    bool published_ = false; // the filter's last rows are shown
    bool working_ = false;
    bool firstPiece_ = false;
    CancelFunction nextPiece_;
};

} // namespace tavro
