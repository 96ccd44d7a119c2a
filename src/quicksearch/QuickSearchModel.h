// What the Quick Search card shows and what Return and Ctrl+Return mean
// there: the typed text with its inline completion from the history and
// bookmarks, the results page or a Deep Search answer shown under the field,
// whether Deep Search is offered, and the last search, kept for ten minutes
// between showings. The controller calls it at each show and hide
// and on Return and Escape; the field and the card's view observe it and
// send the person's edits.
#pragma once

#include "commandbar/CompletingFieldText.h"
#include "deepsearch/DeepSearchModel.h"
#include "commandbar/InlineCompletion.h"
#include "commandbar/InlineCompletionIndex.h"
#include "platform/ObservedField.h"
#include "platform/Scheduler.h"
#include "platform/Url.h"
#include "store/SearchEngine.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tavro {

class BrowserStore;

class QuickSearchModel final {
public:
    // What the card shows under the field.
    struct Content {
        enum class Case { empty, results, deepSearch };

        Case kind = Case::empty;
        // The words searched for; for `results` also the engine's results
        // address for them.
        std::string query;
        Url url;

        static Content empty() { return {}; }
        static Content results(std::string query, Url url) { return { Case::results, std::move(query), std::move(url) }; }
        static Content deepSearch(std::string query) { return { Case::deepSearch, std::move(query), {} }; }

        bool operator==(const Content&) const = default;
    };

    // What Return asks the controller to do.
    struct SubmitOutcome {
        enum class Case { none, openInTab, showResults };

        Case kind = Case::none;
        Url url;

        static SubmitOutcome none() { return {}; }
        static SubmitOutcome openInTab(Url url) { return { Case::openInTab, std::move(url) }; }
        static SubmitOutcome showResults(Url url) { return { Case::showResults, std::move(url) }; }

        bool operator==(const SubmitOutcome&) const = default;
    };

    struct Collaborators {
        // The current "searchEngine" setting.
        std::function<SearchEngine()> engine;
        DateSupplier now;
        // The completion index over the store as it stands now.
        std::function<InlineCompletionIndex()> makeCompletions;
        // Whether the language model on this computer can write an answer
        // now (its last known state: asking must not wait).
        std::function<bool()> deepSearchAvailable;
        // The Deep Search of a query, not yet started.
        std::function<std::shared_ptr<DeepSearchModel>(const std::string& query)> makeDeepSearch;
        // Why the language model cannot write an answer now, in the
        // person's words; none when it can or when no reason is known.
        std::function<std::optional<std::string>()> deepSearchUnavailableReason;
    };

    // A search older than this is forgotten at the next show.
    static constexpr std::chrono::seconds searchLifetime { 600 };

    explicit QuickSearchModel(Collaborators);

    // A `makeCompletions` over the store's pages as they are at each call:
    // the pages `InlineCompletionIndex::fromStore` reads, taken from the
    // index the command bar keeps up to date, so the first key of a showing
    // does not read and key the whole history again. Holds the store
    // weakly; an empty index once it is gone.
    static std::function<InlineCompletionIndex()> keptCompletions(const std::shared_ptr<BrowserStore>&);
    QuickSearchModel(const QuickSearchModel&) = delete;
    QuickSearchModel& operator=(const QuickSearchModel&) = delete;

    ObservedField<std::string, QuickSearchModel> text;
    ObservedField<std::optional<InlineCompletion>, QuickSearchModel> completion;
    ObservedField<Content, QuickSearchModel> content;
    // The running or finished Deep Search, shown while `content` is
    // `deepSearch`.
    ObservedField<std::shared_ptr<DeepSearchModel>, QuickSearchModel> deepSearch;
    // Whether Ctrl+Return is offered: set at each show, withdrawn at once
    // when the model is found gone at Ctrl+Return.
    ObservedField<bool, QuickSearchModel> isDeepSearchOffered { false };
    // While Deep Search is not offered: why, when the model says so.
    ObservedField<std::optional<std::string>, QuickSearchModel> deepSearchUnavailable;

    // The last search shown or started, and when.
    struct Search {
        std::string query;
        Url url;
        bool operator==(const Search&) const = default;
    };
    const std::optional<Search>& results() const { return results_; }
    const std::optional<Date>& searchedAt() const { return searchedAt_; }

    // What the field shows: the text with the caret at its end, or the
    // completion's text with its suffix selected.
    CompletingFieldText fieldText() const;
    // A completion is offered and part of it is still untyped.
    bool showsCompletion() const;

    // The field's report of each change of its text; `allowsCompletion` is
    // false for changes that must not offer one (deleting, editing before
    // the end, an input method composing).
    void edit(std::string text, bool allowsCompletion);
    // The person took the shown suffix (moved the caret over it).
    void acceptCompletion();
    // Escape's first step: the offered completion goes, the typed text stays.
    void clearCompletion();
    [[nodiscard]] SubmitOutcome submit();
    // Ctrl+Return: an answer to the typed words, written on this computer
    // from their top results; Back returns to those results.
    void startDeepSearch();
    // The answer's back pill and Escape on an answer: the search stops and
    // the results for the same words (or nothing) show again.
    void backToResults();

    // The controller's calls at each show and hide; `reset` when browsing
    // data is cleared.
    void prepareForShow();
    // A hide keeps the text, the completion on screen, the results and a
    // finished or failed answer for the next show; an answer still being
    // made stops, and the results show again. The showing's completion
    // index goes: the next showing builds its own, and the store's kept
    // index can take in the visits of the pause in place rather than copy
    // itself for one nobody will use.
    void leave();
    void reset();

private:
    void setText(std::string);
    void rememberResults(std::string query, Url url);
    [[nodiscard]] std::shared_ptr<DeepSearchModel> stopDeepSearch();
    bool isDeepSearchAvailable() const;
    // Sets the offer, and the reason shown while there is none.
    void refreshDeepSearchOffer();

    Collaborators collaborators_;
    std::optional<Search> results_;
    std::optional<Date> searchedAt_;
    // Built at the first edit of a showing, so visits and bookmarks made
    // since the last showing are offered; dropped at each show.
    std::optional<InlineCompletionIndex> completions_;
};

} // namespace tavro
