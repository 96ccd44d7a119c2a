// The rows under the command bar field: which rows a text gives, in which
// order, how each is labelled, and how a row that would repeat an address
// already offered is left out.
#include "commandbar/CommandBarModel.h"

#include "commandbar/DisplayDecoding.h"
#include "platform/Text.h"
#include "store/BookmarkAddress.h"
#include "store/BrowserStore.h"
#include "store/SidebarEntry.h"
#include "store/Tab.h"
#include "store/TypedText.h"

#include <algorithm>
#include <unordered_set>

namespace tavro {

namespace {

constexpr std::size_t rowLimit = 6;
constexpr std::size_t tabRowLimit = 3;
constexpr std::size_t bookmarkRowLimit = 2;
constexpr std::size_t recentTabLimit = 6;

bool contains(std::string_view foldedField, std::string_view foldedText)
{
    return foldedField.find(foldedText) != std::string::npos;
}

} // namespace

std::string CommandBarModel::displayAddress(const Url& url)
{
    const auto& host = url.host();
    if (!host || host->empty())
        return url.string();
    std::string shown = *host;
    if (equalIgnoringCase(shown.substr(0, 4), "www."))
        shown.erase(0, 4);
    if (url.port())
        shown += ":" + std::to_string(*url.port());
    std::string path = decodedForDisplay(url.path());
    if (path != "/")
        shown += path;
    if (url.query())
        shown += "?" + decodedForDisplay(*url.query());
    return shown;
}

std::vector<CommandBarResult> CommandBarModel::buildResults() const
{
    std::string_view trimmed = trimmingWhitespace(text.get());
    // The bar that edits the current address shows nothing until the person
    // changes the text.
    if (mode == CommandBarMode::editCurrent && !isEdited.get())
        return {};
    if (trimmed.empty())
        return mode == CommandBarMode::newTab ? recentTabResults() : std::vector<CommandBarResult>();
    if (looksLikeFilePath(trimmed))
        return {};

    std::vector<CommandBarResult> rows;
    // Exact addresses by their text, which stays put while the list is
    // built: the completion, the default row's address, the bookmarks and
    // visits of this model and the store's tabs all outlive the build.
    std::unordered_set<std::string_view> shownAddresses;
    std::unordered_set<Url> shownPages;
    std::unordered_set<Url> bookmarkPages;
    auto showPageOf = [&](const Url& url) {
        if (auto page = bookmarkAddress(url))
            shownPages.insert(std::move(*page));
    };

    const auto& shownCompletion = completion.get();
    if (shownCompletion) {
        rows.push_back(topHitResult(*shownCompletion));
        shownAddresses.insert(shownCompletion->url.string());
        showPageOf(shownCompletion->url);
    }

    std::optional<Url> defaultAddress;
    if (auto row = defaultResult(trimmed)) {
        if (row->kind.is(CommandBarResult::Kind::Case::go)) {
            defaultAddress = *row->kind.url();
            shownAddresses.insert(defaultAddress->string());
            showPageOf(*defaultAddress);
            // With the whole completion typed, its top hit already opens it.
            if (!(shownCompletion && shownCompletion->suffix.empty()))
                rows.push_back(std::move(*row));
        } else {
            rows.push_back(std::move(*row));
        }
    }

    std::string folded = foldedText(trimmed);
    const auto& entries = store_->allEntries();
    std::vector<const SidebarEntry*> matching;
    for (auto& entry : entries) {
        if (tabMatches(*entry, folded))
            matching.push_back(entry.get());
    }
    std::stable_sort(matching.begin(), matching.end(),
        [&](const SidebarEntry* a, const SidebarEntry* b) { return usedMoreRecently(*a, *b); });
    if (matching.size() > tabRowLimit)
        matching.resize(tabRowLimit);
    for (const SidebarEntry* entry : matching) {
        rows.push_back(tabResult(*entry));
        auto tab = store_->tab(*entry);
        if (tab->url())
            showPageOf(*tab->url());
    }

    std::size_t bookmarkRows = 0;
    for (const Saved& saved : bookmarks_->items) {
        if (bookmarkRows == bookmarkRowLimit || rows.size() >= rowLimit)
            break;
        if (!contains(saved.foldedTitle, folded) && !contains(saved.foldedHost, folded))
            continue;
        const auto& page = saved.address.page();
        if (!page || shownPages.contains(*page))
            continue;
        rows.push_back(bookmarkResult(saved));
        shownPages.insert(*page);
        bookmarkPages.insert(*page);
        shownAddresses.insert(saved.address.string());
        ++bookmarkRows;
    }

    // A page open in any tab is reached through its tab, not its history.
    // (A tab the store holds lives on after this loop; a stand-in for a
    // missing one has no address.)
    for (auto& entry : entries) {
        auto tab = store_->tab(*entry);
        if (tab->url())
            shownAddresses.insert(tab->url()->string());
    }

    for (const Visit& visit : history_->items) {
        if (rows.size() >= rowLimit)
            break;
        if (shownAddresses.contains(visit.address.string()))
            continue;
        if (!contains(visit.foldedTitle, folded) && !contains(visit.foldedURLString, folded))
            continue;
        if (!visit.address.url())
            continue;
        if (!bookmarkPages.empty() && visit.address.page() && bookmarkPages.contains(*visit.address.page()))
            continue;
        rows.push_back(historyResult(visit));
        shownAddresses.insert(visit.address.string());
    }

    if (rows.size() > rowLimit)
        rows.resize(rowLimit);
    return rows;
}

std::vector<CommandBarResult> CommandBarModel::recentTabResults() const
{
    std::vector<const SidebarEntry*> recent;
    for (auto& entry : store_->allEntries()) {
        if (isRecentTabCandidate(*entry))
            recent.push_back(entry.get());
    }
    std::stable_sort(recent.begin(), recent.end(),
        [&](const SidebarEntry* a, const SidebarEntry* b) { return usedMoreRecently(*a, *b); });
    if (recent.size() > recentTabLimit)
        recent.resize(recentTabLimit);
    std::vector<CommandBarResult> rows;
    for (const SidebarEntry* entry : recent)
        rows.push_back(tabResult(*entry));
    return rows;
}

std::optional<CommandBarResult> CommandBarModel::defaultResult(std::string_view trimmedText) const
{
    auto address = navigableURL(trimmedText, searchEngine_);
    if (!address)
        return std::nullopt;
    if (looksLikeWebAddress(trimmedText)) {
        std::string title = displayAddress(*address);
        return CommandBarResult { "default", CommandBarResult::Kind::go(*address), std::move(title), "", "Open",
            *address, std::nullopt };
    }
    return CommandBarResult { "default", CommandBarResult::Kind::search(*address), std::string(trimmedText), "",
        "Search " + std::string(searchEngine_.displayName()), std::nullopt, "magnifyingglass" };
}

bool CommandBarModel::tabMatches(const SidebarEntry& entry, std::string_view foldedText) const
{
    // The tab the window shows is never offered as a tab to switch to.
    if (currentEntryID_ && entry.id() == *currentEntryID_)
        return false;
    auto tab = store_->tab(entry);
    if (tavro::foldedText(tab->displayTitle()).find(foldedText) != std::string::npos)
        return true;
    return tab->url() && tavro::foldedText(tab->url()->string()).find(foldedText) != std::string::npos;
}

bool CommandBarModel::isRecentTabCandidate(const SidebarEntry& entry) const
{
    if (entry.isPinned() || entry.spaceID() != currentSpaceID_)
        return false;
    return !currentEntryID_ || entry.id() != *currentEntryID_;
}

bool CommandBarModel::usedMoreRecently(const SidebarEntry& a, const SidebarEntry& b) const
{
    return store_->tab(a)->lastAccessedAt() > store_->tab(b)->lastAccessedAt();
}

CommandBarResult CommandBarModel::tabResult(const SidebarEntry& entry) const
{
    auto tab = store_->tab(entry);
    const auto& address = tab->url();
    return CommandBarResult { "tab:" + entry.id().string(), CommandBarResult::Kind::switchToTab(entry.id()),
        tab->displayTitle(), address ? displayAddress(*address) : std::string(), "Switch to Tab", address,
        std::nullopt };
}

// The bookmark's address was made when its comparison address was (a
// bookmark without one is never shown).
CommandBarResult CommandBarModel::bookmarkResult(const Saved& saved)
{
    const Url& url = *saved.address.url();
    std::string shown = displayAddress(url);
    std::string title = saved.title.empty() ? shown : std::string(saved.title);
    return CommandBarResult { "bookmark:" + url.string(), CommandBarResult::Kind::bookmark(url), std::move(title),
        std::move(shown), "Bookmark", url, "star" };
}

// The caller has checked that the visit's address parses.
CommandBarResult CommandBarModel::historyResult(const Visit& visit)
{
    const Url& url = *visit.address.url();
    std::string shown = displayAddress(url);
    std::string title = visit.title.empty() ? shown : std::string(visit.title);
    return CommandBarResult { "history:" + std::string(visit.address.string()), CommandBarResult::Kind::history(url),
        std::move(title), std::move(shown), "", url, std::nullopt };
}

CommandBarResult CommandBarModel::topHitResult(const InlineCompletion& shown)
{
    std::string title = shown.title.value_or(shown.address);
    std::string subtitle = shown.title ? shown.address : std::string();
    return CommandBarResult { "top-hit", CommandBarResult::Kind::go(shown.url), std::move(title),
        std::move(subtitle), "Open", shown.url, std::nullopt };
}

} // namespace tavro
