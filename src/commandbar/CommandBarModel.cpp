// Making the model, the text and its change rule, the completion, the
// highlight and the keys. The rows themselves are built in
// CommandBarModel+Results.cpp.
#include "commandbar/CommandBarModel.h"

#include "platform/Text.h"
#include "store/Bookmark.h"
#include "store/BookmarkAddress.h"
#include "store/BrowserStore.h"
#include "store/HistoryEntry.h"
#include "store/SidebarEntry.h"
#include "store/Tab.h"

namespace tavro {

CommandBarModel::CommandBarModel(std::shared_ptr<BrowserStore> store, CommandBarMode mode, Uuid currentSpaceID,
    std::optional<Uuid> currentEntryID, std::string initialText, SearchEngine searchEngine)
    : mode(mode)
    , text(std::move(initialText))
    , highlightedIndex(0)
    , isEdited(false)
    , store_(std::move(store))
    , currentSpaceID_(currentSpaceID)
    , currentEntryID_(currentEntryID)
    , searchEngine_(searchEngine)
{
    // A bar opens on the recent tabs or on nothing, which need no history:
    // whatever changed is read once the bar is drawn, before a person can
    // type, rather than holding up the opening.
    CommandBarSources::of(store_)->updateSoon();
    refresh();
}

void CommandBarModel::takeSources()
{
    if (history_)
        return;
    auto sources = CommandBarSources::of(store_);
    history_ = sources->visits();
    bookmarks_ = sources->bookmarks();
    completions_ = sources->completions();
    if (!history_)
        history_ = std::make_shared<CommandBarSources::List<Visit>>();
    if (!bookmarks_)
        bookmarks_ = std::make_shared<CommandBarSources::List<Saved>>();
    // The rows answer the key now with what is known; what the read brings
    // follows when it lands.
    if (sources->isReading() && !readLandedConnection_.connected())
        readLandedConnection_ = sources->readLanded.connect([this] { sourcesRead(); });
}

void CommandBarModel::sourcesRead()
{
    readLandedConnection_.disconnect();
    history_.reset();
    bookmarks_.reset();
    // The completion is looked up again only where the last edit asked for
    // one; one that was taken or dismissed stays so.
    nextCompletion_ = lastCompletion_;
    refresh();
    nextCompletion_ = {};
}

CompletingFieldText CommandBarModel::fieldText() const
{
    if (highlightedIndex.get() == 0 && completion.get())
        return completion.get()->fieldText();
    return { text.get(), std::nullopt };
}

std::optional<CommandBarResult> CommandBarModel::highlightedResult() const
{
    int index = highlightedIndex.get();
    if (index < 0 || std::size_t(index) >= results.get().size())
        return std::nullopt;
    return results.get()[std::size_t(index)];
}

void CommandBarModel::setText(const std::string& newText)
{
    if (newText == text.get())
        return;
    text.set(newText);
    isEdited.set(true);
    refresh();
}

void CommandBarModel::refresh()
{
    // Only rows for typed text (and their completion) draw on the history
    // and bookmarks.
    bool editedOrNew = mode != CommandBarMode::editCurrent || isEdited.get();
    if (editedOrNew && !trimmingWhitespace(text.get()).empty())
        takeSources();
    lastCompletion_ = nextCompletion_;
    // The completion is settled before it is announced: the rows decide
    // whether it stays, and observers should hear of it once.
    std::optional<InlineCompletion> next;
    switch (nextCompletion_.kind) {
    case NextCompletion::Case::keep:
        next = nextCompletion_.kept;
        break;
    case NextCompletion::Case::none:
        break;
    case NextCompletion::Case::lookUp:
        next = completions_.completion(text.get());
        break;
    }
    std::optional<InlineCompletion> previous = std::exchange(completion.value_, std::move(next));
    std::vector<CommandBarResult> rows = buildResults();
    // A completion shows only while its own top-hit row leads the list.
    if (rows.empty() || rows.front().id != "top-hit")
        completion.value_.reset();
    if (completion.value_ != previous)
        completion.changed.emit();
    results.set(std::move(rows));
    highlightedIndex.set(0);
}

void CommandBarModel::edit(std::string newText, bool mayComplete)
{
    nextCompletion_ = { mayComplete ? NextCompletion::Case::lookUp : NextCompletion::Case::none, std::nullopt };
    if (newText == text.get())
        refresh();
    else
        setText(std::move(newText));
    nextCompletion_ = {};
}

void CommandBarModel::takeCompletion(const InlineCompletion& shown)
{
    std::string full = shown.typed + shown.suffix;
    InlineCompletion taken = shown;
    taken.typed = full;
    taken.suffix.clear();
    // The refresh keeps the completion whole, so its top-hit row stays first
    // and a Return still opens the completion's own address.
    nextCompletion_ = { NextCompletion::Case::keep, std::move(taken) };
    setText(std::move(full));
    nextCompletion_ = {};
}

void CommandBarModel::acceptCompletion()
{
    if (highlightedIndex.get() != 0 || !completion.get() || completion.get()->suffix.empty())
        return;
    InlineCompletion shown = *completion.get();
    takeCompletion(shown);
}

void CommandBarModel::fillFromHighlight()
{
    auto row = highlightedResult();
    if (!row)
        return;
    if (row->id == "top-hit" && completion.get()) {
        InlineCompletion shown = *completion.get();
        takeCompletion(shown);
        return;
    }
    using Case = CommandBarResult::Kind::Case;
    switch (row->kind.kind()) {
    case Case::search:
        setText(row->title);
        break;
    case Case::switchToTab: {
        auto entry = store_->entry(*row->kind.entryID());
        if (!entry)
            return; // the tab was closed while the bar was open
        auto tab = store_->tab(*entry);
        setText(tab->url() ? tab->url()->string() : row->title);
        break;
    }
    case Case::go:
    case Case::bookmark:
    case Case::history:
        setText(row->kind.url()->string());
        break;
    }
}

void CommandBarModel::highlight(int index)
{
    int last = int(results.get().size()) - 1;
    highlightedIndex.set(last < 0 ? 0 : std::clamp(index, 0, last));
}

std::optional<CommandBarModel::Outcome> CommandBarModel::handleKey(CommandBarFieldKey key)
{
    switch (key) {
    case CommandBarFieldKey::up:
    case CommandBarFieldKey::backtab:
        highlight(highlightedIndex.get() - 1);
        return std::nullopt;
    case CommandBarFieldKey::down:
        highlight(highlightedIndex.get() + 1);
        return std::nullopt;
    case CommandBarFieldKey::tab:
        fillFromHighlight();
        return std::nullopt;
    case CommandBarFieldKey::return_:
        if (auto row = highlightedResult())
            return Outcome::commit(std::move(*row));
        if (isEdited.get())
            return std::nullopt;
        return Outcome::cancel();
    case CommandBarFieldKey::escape:
        if (highlightedIndex.get() == 0 && completion.get() && !completion.get()->suffix.empty()) {
            nextCompletion_ = {};
            refresh();
            return std::nullopt;
        }
        return Outcome::cancel();
    }
    return std::nullopt;
}

} // namespace tavro
