// The state and logic of one open command bar: the text as typed, the inline
// completion shown after it, the ranked rows under the field, the highlighted
// row and what each key means. The command bar view observes it and forwards
// the field's edits and keys; the model never opens anything itself; a key
// that ends the bar answers an `Outcome` that the view hands to its window.
#pragma once

#include "commandbar/CommandBarFieldKey.h"
#include "window/CommandBarResult.h"
#include "commandbar/CompletingFieldText.h"
#include "commandbar/InlineCompletion.h"
#include "commandbar/InlineCompletionIndex.h"
#include "commandbar/TextBlocks.h"
#include "platform/Url.h"
#include "platform/Uuid.h"
#include "store/SearchEngine.h"
#include "window/CommandBarMode.h"
#include "platform/ObservedField.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavro {

class BrowserStore;
class SidebarEntry;

class CommandBarModel final {
public:
    // What a key that ends the bar asks of the view.
    struct Outcome {
        enum class Case { commit, cancel };

        static Outcome commit(CommandBarResult row) { return { Case::commit, std::move(row) }; }
        static Outcome cancel() { return { Case::cancel, std::nullopt }; }

        Case kind;
        std::optional<CommandBarResult> row; // the row to perform, for `commit`

        bool operator==(const Outcome&) const = default;
    };

    // Reads the history, the bookmarks and the open tabs once, builds the
    // completion index and the first rows.
    CommandBarModel(std::shared_ptr<BrowserStore>, CommandBarMode, Uuid currentSpaceID,
        std::optional<Uuid> currentEntryID, std::string text, SearchEngine);
    CommandBarModel(const CommandBarModel&) = delete;
    CommandBarModel& operator=(const CommandBarModel&) = delete;

    const CommandBarMode mode;
    ObservedField<std::string, CommandBarModel> text;
    ObservedField<std::vector<CommandBarResult>, CommandBarModel> results;
    ObservedField<int, CommandBarModel> highlightedIndex;
    ObservedField<bool, CommandBarModel> isEdited;
    ObservedField<std::optional<InlineCompletion>, CommandBarModel> completion;

    const std::shared_ptr<BrowserStore>& store() const { return store_; }
    const Uuid& currentSpaceID() const { return currentSpaceID_; }
    const std::optional<Uuid>& currentEntryID() const { return currentEntryID_; }
    SearchEngine searchEngine() const { return searchEngine_; }
    const InlineCompletionIndex& completions() const { return completions_; }

    // What the field shows: the completion's text with its suffix selected
    // while the first row is highlighted, else the typed text.
    CompletingFieldText fieldText() const;
    std::optional<CommandBarResult> highlightedResult() const;

    // The field's report of an edit; `mayComplete` says the edit typed
    // characters at the very end, the only edit that may offer a completion.
    void edit(std::string text, bool mayComplete);
    // The person moved the caret while a completion was shown.
    void acceptCompletion();
    // None: the bar stays open.
    std::optional<Outcome> handleKey(CommandBarFieldKey);
    // Clamped to the rows; no wrap-around.
    void highlight(int index);

    // The address as the rows show it: host without "www.", port, decoded
    // path and query; no scheme, user or fragment.
    static std::string displayAddress(const Url&);

private:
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
        std::string_view text_; // kept in the model's `texts_`
        mutable std::optional<std::optional<Url>> url_;
        mutable std::optional<std::optional<Url>> page_;
    };
    // One visit the rows may show, with its texts folded for matching once.
    // Its texts are kept in the model's `texts_`.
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
    // What the next refresh does about the completion.
    struct NextCompletion {
        enum class Case { keep, none, lookUp };
        Case kind = Case::none;
        std::optional<InlineCompletion> kept;
    };

    void setText(const std::string&);
    void refresh();
    void fillFromHighlight();
    void takeCompletion(const InlineCompletion&);

    // CommandBarModel+Results.cpp
    std::vector<CommandBarResult> buildResults() const;
    std::vector<CommandBarResult> recentTabResults() const;
    std::optional<CommandBarResult> defaultResult(std::string_view trimmedText) const;
    bool tabMatches(const SidebarEntry&, std::string_view foldedText) const;
    bool isRecentTabCandidate(const SidebarEntry&) const;
    bool usedMoreRecently(const SidebarEntry&, const SidebarEntry&) const;
    CommandBarResult tabResult(const SidebarEntry&) const;
    static CommandBarResult bookmarkResult(const Saved&);
    static CommandBarResult historyResult(const Visit&);
    static CommandBarResult topHitResult(const InlineCompletion&);

    std::shared_ptr<BrowserStore> store_;
    TextBlocks texts_; // before the lists that view it
    Uuid currentSpaceID_;
    std::optional<Uuid> currentEntryID_;
    std::vector<Visit> history_;
    std::vector<Saved> bookmarks_;
    SearchEngine searchEngine_;
    InlineCompletionIndex completions_;
    NextCompletion nextCompletion_;
};

} // namespace tavro
