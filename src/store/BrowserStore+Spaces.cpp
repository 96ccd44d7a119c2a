// The spaces: suggesting a theme and a symbol for a new one, creating,
// counting, reordering and deleting them, and remembering for this run which
// space took the place of each deleted one, so that a window showing a
// deleted space can follow it.
#include "store/BrowserStore.h"

#include "store/OrderKey.h"
#include "store/SpaceSymbols.h"
#include "store/SpaceTheme.h"

#include <set>
#include <unordered_set>

namespace tavro {

namespace {

// The one list behind both the suggested symbols and their labels. Its order matters:
// suggestedSymbol offers the first unused symbol from the top.
const std::vector<std::pair<std::string, std::string>>& symbolsWithLabels()
{
    static const std::vector<std::pair<std::string, std::string>> symbols = {
        { "house", "House" },
        { "briefcase", "Briefcase" },
        { "book", "Book" },
        { "airplane", "Airplane" },
        { "gamecontroller", "Game Controller" },
        { "cart", "Shopping Cart" },
        { "heart", "Heart" },
        { "music.note", "Music Note" },
        { "film", "Film" },
        { "graduationcap", "Graduation Cap" },
        { "leaf", "Leaf" },
        { "circle.hexagongrid", "Hexagon Grid" },
    };
    return symbols;
}

} // namespace

const std::vector<std::string>& suggestedSpaceSymbols()
{
    // Built on the first call and kept, so the returned reference stays valid for the rest of the
    // run.
    static const std::vector<std::string> symbols = [] {
        std::vector<std::string> names;
        for (auto& [symbol, label] : symbolsWithLabels())
            names.push_back(symbol);
        return names;
    }();
    return symbols;
}

// The map sorts by symbol name and so loses the order of the list. Use it to look up a label, and
// suggestedSpaceSymbols for the order of display.
const std::map<std::string, std::string>& spaceSymbolLabels()
{
    static const std::map<std::string, std::string> labels(symbolsWithLabels().begin(), symbolsWithLabels().end());
    return labels;
}

// Gives the first preset whose colors no space uses yet. Only the colors are compared, so a space
// that differs from a preset in other settings still counts as using it. Once every preset is
// taken, the first is suggested again.
SpaceTheme BrowserStore::suggestedTheme() const
{
    std::set<std::vector<SpaceColor>> used;
    for (auto& space : spaces_)
        used.insert(SpaceTheme::fromText(space->colorName()).colors);
    for (auto& preset : SpaceTheme::presets()) {
        if (!used.contains(preset.colors))
            return SpaceTheme::normalized(preset.colors, 80);
    }
    return SpaceTheme::normalized(SpaceTheme::presets().front().colors, 80);
}

// Gives the first symbol no space has: with house and briefcase taken it is book. When all are
// taken the last one, circle.hexagongrid, is repeated.
std::string BrowserStore::suggestedSymbol() const
{
    for (auto& symbol : suggestedSpaceSymbols()) {
        bool used = std::any_of(spaces_.begin(), spaces_.end(), [&](auto& space) { return space->symbol() == symbol; });
        if (!used)
            return symbol;
    }
    return suggestedSpaceSymbols().back();
}

// Adds a space after the existing ones and returns it, or returns null and changes nothing when
// trimmedName gives no name.
std::shared_ptr<Space> BrowserStore::createSpace(const std::string& name, const SpaceTheme& theme, const std::string& symbol)
{
    auto trimmed = trimmedName(name);
    if (!trimmed)
        return nullptr;
    // The index equals the number of spaces, which is the place behind the last one.
    double order = orderKeyForSpace(int(spaces_.size()), spaces_);
    auto space = std::make_shared<Space>(Uuid::random(), *trimmed, theme.text(), symbol, order, now());
    modelContext_->insert(space);
    auto all = spaces_;
    all.push_back(space);
    setSpaces(std::move(all));
    resort();
    save();
    return space;
}

// Counts the entries that deleteSpace would close, by the same test: pinned entries are left out,
// entries inside folders of the space are included.
int BrowserStore::spaceEntries(const Uuid& spaceID) const
{
    return int(std::count_if(allEntries_.begin(), allEntries_.end(),
        [&](auto& entry) { return !entry->isPinned() && entry->spaceID() == spaceID; }));
}

bool BrowserStore::hasSpace(const Space& space) const
{
    return std::any_of(spaces_.begin(), spaces_.end(), [&](auto& held) { return held.get() == &space; });
}

// Removes the space with its folders and closes its unpinned entries into the recently closed
// tabs. Pinned entries stay, even one that carries this space's id.
void BrowserStore::deleteSpace(const std::shared_ptr<Space>& space)
{
    // The last space is never deleted: every window needs one to show.
    if (!space || spaces_.size() < 2)
        return;
    auto position = std::find_if(spaces_.begin(), spaces_.end(), [&](auto& held) { return held->id() == space->id(); });
    if (position == spaces_.end())
        return;
    const Uuid spaceID = space->id();

    // Gathered before anything is closed, because each closing replaces allEntries_ and would
    // break a loop over it.
    std::vector<std::shared_ptr<SidebarEntry>> entries;
    for (auto& entry : allEntries_) {
        if (!entry->isPinned() && entry->spaceID() == spaceID)
            entries.push_back(entry);
    }

    // The first space hands its place to the next one, any other to the one
    // before it.
    size_t index = size_t(position - spaces_.begin());
    // Written while position still points into spaces_, and before setSpaces tells the listeners,
    // so a window that reacts to the change can already ask survivingSpaceID. Of A, B and C,
    // deleting A records B, and deleting C records B too.
    deletedSpaceSuccessors_[spaceID] = spaces_[index == 0 ? 1 : index - 1]->id();
    auto remaining = spaces_;
    std::erase_if(remaining, [&](auto& held) { return held->id() == spaceID; });
    setSpaces(std::move(remaining));

    std::vector<Uuid> ids;
    for (auto& entry : entries)
        ids.push_back(entry->id());
    tellEntriesRemoved(ids);
    // The closed tabs still remember the deleted space's id; reopenClosedTab finds no such space
    // and uses the first one instead.
    for (auto& entry : entries)
        closeIntoRecentlyClosed(entry, true);

    for (auto& folder : folders(spaceID))
        modelContext_->remove(folder);
    auto keptFolders = allFolders_;
    std::erase_if(keptFolders, [&](auto& folder) { return folder->spaceID() == spaceID; });
    setAllFolders(std::move(keptFolders));

    modelContext_->remove(space);
    save();
}

// Follows the records from one deleted space to the next until one names a space that still
// exists. If A was replaced by B, and B was later deleted in favor of C, asking for A gives C. An
// id without a record gives none, and so does a space that was never deleted.
std::optional<Uuid> BrowserStore::survivingSpaceID(const Uuid& deletedSpaceID) const
{
    Uuid current = deletedSpaceID;
    std::unordered_set<Uuid> visited;
    while (true) {
        auto record = deletedSpaceSuccessors_.find(current);
        if (record == deletedSpaceSuccessors_.end())
            return std::nullopt;
        // An id met twice means the records form a circle, which would otherwise keep the loop
        // running forever.
        if (!visited.insert(current).second)
            return std::nullopt;
        if (space(record->second))
            return record->second;
        current = record->second;
    }
}

// The index counts the spaces with the moved one left out. Moving A in A, B, C to index 1 places
// it between B and C, giving B, A, C.
void BrowserStore::moveSpace(const std::shared_ptr<Space>& space, int index)
{
    if (!space || !hasSpace(*space))
        return;
    auto siblings = spaces_;
    std::erase_if(siblings, [&](auto& sibling) { return sibling->id() == space->id(); });
    space->setOrder(orderKeyForSpace(index, siblings));
    // Only the order key has changed so far; the re-sort moves the space within the list and
    // thereby tells the listeners.
    resort();
    save();
}

} // namespace tavro
