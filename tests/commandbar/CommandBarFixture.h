// A command bar over an in-memory store whose history, bookmarks and tabs the
// test lays out with explicit dates.
#pragma once

#include "commandbar/CommandBarModel.h"
#include "store/Bookmark.h"
#include "store/HistoryEntry.h"
#include "store/SidebarEntry.h"
#include "store/StoreFixture.h"
#include "store/Tab.h"

#include <chrono>
#include <ostream>

namespace tavro {

inline void PrintTo(const CompletingFieldText& shown, std::ostream* out)
{
    *out << '"' << shown.text << '"';
    if (shown.selection)
        *out << " selecting " << shown.selection->location << "+" << shown.selection->length;
}

inline void PrintTo(const CommandBarResult& row, std::ostream* out)
{
    *out << "{" << row.id << " | " << row.title << " | " << row.subtitle << " | " << row.hint << "}";
}

} // namespace tavro

namespace tavro::testing {

class CommandBarFixture : public StoreFixture {
protected:
    std::shared_ptr<BrowserStore> store = makeStore();
    Uuid space = store->spaces()[0]->id();
    Uuid otherSpace = Uuid::random();

    void visit(const char* address, const char* title, Date when)
    {
        store->modelContext()->insert(std::make_shared<HistoryEntry>(url(address), title, when));
    }

    void bookmark(const char* address, const char* title, Date when)
    {
        store->modelContext()->insert(std::make_shared<Bookmark>(url(address), title, when));
    }

    // A tab last used at `when`; a null address makes a tab with none.
    std::shared_ptr<SidebarEntry> tab(const char* address, const char* title, Date when,
        std::optional<Uuid> inSpace = std::nullopt, bool pinned = false)
    {
        std::optional<Url> tabURL = address ? std::optional(url(address)) : std::nullopt;
        auto made = std::make_shared<Tab>(Uuid::random(), tabURL, title, std::nullopt, when, when, false);
        auto entry = store->addTab(made, inSpace.value_or(space));
        made->setLastAccessedAt(when);
        if (pinned)
            entry->setIsPinned(true);
        return entry;
    }

    std::unique_ptr<CommandBarModel> open(CommandBarMode mode = CommandBarMode::newTab, std::string text = "",
        std::optional<Uuid> currentEntry = std::nullopt)
    {
        return std::make_unique<CommandBarModel>(store, mode, space, currentEntry, std::move(text), SearchEngine::google);
    }

    // Types the text at the end one character at a time, as the field reports it.
    static void type(CommandBarModel& model, std::string_view characters)
    {
        for (char c : characters)
            model.edit(model.text.get() + c, true);
    }

    static std::vector<std::string> ids(const CommandBarModel& model)
    {
        std::vector<std::string> ids;
        for (auto& row : model.results.get())
            ids.push_back(row.id);
        return ids;
    }

    static std::string tabID(const std::shared_ptr<SidebarEntry>& entry) { return "tab:" + entry->id().string(); }

    Date ago(std::chrono::seconds seconds) const { return clock - seconds; }

    // Bars open over this store from now on, in its first space.
    void useStore(std::shared_ptr<BrowserStore> launched)
    {
        store = std::move(launched);
        space = store->spaces()[0]->id();
    }
};

} // namespace tavro::testing
