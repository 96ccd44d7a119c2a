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
#include "commandbar/CommandBarSources.h"
#include "commandbar/InlineCompletionIndex.h"
#include "platform/Url.h"
#include "platform/Uuid.h"
#include "store/SearchEngine.h"
#include "window/CommandBarMode.h"
#include "platform/Connection.h"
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

    // Takes the history, the bookmarks and the completion index as the
    // store's kept sources have them (reading only what changed since the
    // last opening) and builds the first rows.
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
    using Visit = CommandBarSources::Visit;
    using Saved = CommandBarSources::Saved;

    // What the next refresh does about the completion.
    struct NextCompletion {
        enum class Case { keep, none, lookUp };
        Case kind = Case::none;
        std::optional<InlineCompletion> kept;
    };

    void setText(const std::string&);
    void refresh();
    // Takes the kept sources the first time the rows need them.
    void takeSources();
    // A read of the sources that was on its way when they were taken has
    // landed: the rows are built again over what it brought.
    void sourcesRead();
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
    Uuid currentSpaceID_;
    std::optional<Uuid> currentEntryID_;
    // As the store's kept sources had them when the rows first needed them;
    // none before.
    std::shared_ptr<const CommandBarSources::List<Visit>> history_;
    std::shared_ptr<const CommandBarSources::List<Saved>> bookmarks_;
    SearchEngine searchEngine_;
    InlineCompletionIndex completions_;
    NextCompletion nextCompletion_;
    // What the last refresh did about the completion, for a refresh that no
    // edit asked for.
    NextCompletion lastCompletion_;
    Connection readLandedConnection_;
};

} // namespace tavro
