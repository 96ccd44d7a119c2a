// The filtered list behind one section of the Library: a cached copy of every
// row of its source, the rows matching the query cut to a display limit, and
// one highlighted row that the keyboard moves and the pointer sets. It turns
// the panel's list keys into an action for the list to perform. It never
// watches its source: the list view observes the source's revision and asks
// it to reload. Views observe one signal per property they draw.
#pragma once

#include "platform/Text.h"
#include "store/LibraryKey.h"

#include <sigc++/signal.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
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

template <typename Element>
class LibraryListModel {
public:
    using ID = std::remove_cvref_t<decltype(std::declval<const Element&>().id)>;
    using Fetch = std::function<std::vector<Element>()>;
    using Revision = std::function<int64_t()>;
    using Matches = std::function<bool(const Element&, const std::vector<std::string>& terms)>;
    // The texts of an element that a search looks in.
    using Fields = std::function<std::vector<std::string>(const Element&)>;

    // Fetches once, records the revision and filters with the highlight on
    // the first row, so a new model already shows its rows.
    static std::shared_ptr<LibraryListModel> make(Fetch fetch, Revision revision, Matches matches, size_t displayLimit)
    {
        auto model = std::shared_ptr<LibraryListModel>(
            new LibraryListModel(std::move(fetch), std::move(revision), std::move(matches), displayLimit));
        model->all_ = model->fetch_();
        model->loadedRevision_ = model->revision_();
        model->refilter(true);
        return model;
    }

    // Matching every term against the element's fields, each folded once
    // (on the first search after a fetch) rather than on every keystroke.
    static std::shared_ptr<LibraryListModel> make(Fetch fetch, Revision revision, Fields fields, size_t displayLimit)
    {
        auto model = std::shared_ptr<LibraryListModel>(
            new LibraryListModel(std::move(fetch), std::move(revision), Matches(), displayLimit));
        model->fields_ = std::move(fields);
        model->all_ = model->fetch_();
        model->loadedRevision_ = model->revision_();
        model->refilter(true);
        return model;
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
        if (revision_() == loadedRevision_)
            return;
        all_ = fetch_();
        folded_.clear();
        loadedRevision_ = revision_();
        refilter(false);
    }

    size_t displayLimit() const { return displayLimit_; }
    const std::vector<Element>& all() const { return all_; }
    int64_t loadedRevision() const { return loadedRevision_; }

    sigc::signal<void()> rowsChanged;
    sigc::signal<void()> matchCountChanged;
    sigc::signal<void()> highlightedChanged;
    sigc::signal<void()> revealRequestChanged;
    sigc::signal<void()> queryChanged;

    // Recomputes the shown rows from `all` with the query's terms. With
    // `reset` the highlight goes to the first row; without it, it stays on
    // its row or moves to the nearest one that survived.
    void refilter(bool reset)
    {
        std::vector<ID> oldIDs = idsOf(rows_);
        auto terms = searchTerms(query_);
        // Every match is counted, but only those within the display limit
        // are copied: a short query matches thousands of rows.
        std::vector<Element> matching;
        matching.reserve(std::min(all_.size(), displayLimit_));
        size_t count = 0;
        auto take = [&](size_t index) {
            if (count++ < displayLimit_)
                matching.push_back(all_[index]);
        };
        if (terms.empty()) {
            count = all_.size();
            matching.assign(all_.begin(), all_.begin() + ptrdiff_t(std::min(all_.size(), displayLimit_)));
        } else if (fields_) {
            foldFields();
            for (auto& term : terms)
                term = foldedText(term);
            for (size_t index = 0; index < all_.size(); ++index) {
                if (foundInFolded(terms, folded_[index]))
                    take(index);
            }
        } else {
            for (size_t index = 0; index < all_.size(); ++index) {
                if (matches_(all_[index], terms))
                    take(index);
            }
        }
        assign(rows_, std::move(matching), rowsChanged);
        assign(matchCount_, count, matchCountChanged);
        std::vector<ID> newIDs = idsOf(rows_);
        assign(highlighted_, reset ? first(newIDs) : keptHighlight(oldIDs, newIDs), highlightedChanged);
    }

private:
    LibraryListModel(Fetch fetch, Revision revision, Matches matches, size_t displayLimit)
        : displayLimit_(displayLimit), fetch_(std::move(fetch)), revision_(std::move(revision)), matches_(std::move(matches))
    {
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

    void foldFields()
    {
        if (folded_.size() == all_.size())
            return;
        folded_.clear();
        folded_.reserve(all_.size());
        for (const auto& element : all_) {
            std::vector<std::string> texts = fields_(element);
            for (auto& text : texts)
                text = foldedText(text);
            folded_.push_back(std::move(texts));
        }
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
    Fetch fetch_;
    Revision revision_;
    int64_t loadedRevision_ = 0;
    Matches matches_;
    Fields fields_;
    std::vector<std::vector<std::string>> folded_; // per element of `all`, filled on the first search
};

} // namespace tavro
