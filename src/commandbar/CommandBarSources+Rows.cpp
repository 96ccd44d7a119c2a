// The rows of the command bar's sources as plain data: made from a snapshot
// of the store on a worker thread (with the lists the bars read and, the
// first time, the filled completion index) or from the models on the main
// thread, kept in the store's order, and handed to the lists and the index.
// Nothing here touches a model or the main context.
#include "commandbar/CommandBarSources.h"

#include "platform/Text.h"
#include "store/StoreSnapshot.h"

#include <algorithm>

namespace tavro {

CommandBarSources::VisitRow CommandBarSources::visitRow(int64_t persistentID, const Url& url, std::string title, Date visitedAt)
{
    VisitRow row { persistentID, url.string(), std::move(title), visitedAt, url.isHTTPOrHTTPS(), {}, {} };
    if (row.isWebPage) {
        row.foldedTitle = foldedText(row.title);
        row.foldedURL = foldedText(row.url);
    }
    return row;
}

CommandBarSources::BookmarkRow CommandBarSources::bookmarkRow(int64_t persistentID, const Url& url, std::string title, Date createdAt)
{
    BookmarkRow row { persistentID, url.string(), std::move(title), createdAt, url.isHTTPOrHTTPS(), {}, {} };
    if (row.isWebPage) {
        row.foldedTitle = foldedText(row.title);
        row.foldedHost = foldedText(url.host().value_or(std::string()));
    }
    return row;
}

// As the store orders its latest visits.
void CommandBarSources::sortVisits(std::vector<VisitRow>& rows)
{
    std::sort(rows.begin(), rows.end(), [](const VisitRow& a, const VisitRow& b) {
        if (a.visitedAt != b.visitedAt)
            return a.visitedAt > b.visitedAt;
        return a.persistentID > b.persistentID;
    });
}

// As the store orders its bookmarks: newest first, the earlier one first at
// equal times.
void CommandBarSources::sortBookmarks(std::vector<BookmarkRow>& rows)
{
    std::sort(rows.begin(), rows.end(), [](const BookmarkRow& a, const BookmarkRow& b) {
        if (a.createdAt != b.createdAt)
            return a.createdAt > b.createdAt;
        return a.persistentID < b.persistentID;
    });
}

namespace {

// The list the bars read: the rows of web pages, their texts kept in the
// list's own storage.
template <typename Item, typename Row, typename MakeItem>
std::shared_ptr<const CommandBarSources::List<Item>> listOfWebPages(const std::vector<Row>& rows, MakeItem makeItem)
{
    auto list = std::make_shared<CommandBarSources::List<Item>>();
    list->items.reserve(rows.size());
    for (auto& row : rows) {
        if (row.isWebPage)
            list->items.push_back(makeItem(list->texts, row));
    }
    return list;
}

} // namespace

std::shared_ptr<const CommandBarSources::List<CommandBarSources::Visit>> CommandBarSources::listOf(
    const std::vector<VisitRow>& rows)
{
    return listOfWebPages<Visit>(rows, [](TextBlocks& texts, const VisitRow& row) {
        return Visit { StoredAddress(texts.keep(row.url)), texts.keep(row.title), texts.keep(row.foldedTitle),
            texts.keep(row.foldedURL) };
    });
}

std::shared_ptr<const CommandBarSources::List<CommandBarSources::Saved>> CommandBarSources::listOf(
    const std::vector<BookmarkRow>& rows)
{
    return listOfWebPages<Saved>(rows, [](TextBlocks& texts, const BookmarkRow& row) {
        return Saved { StoredAddress(texts.keep(row.url)), texts.keep(row.title), texts.keep(row.foldedTitle),
            texts.keep(row.foldedHost) };
    });
}

namespace {

// Each row by its persistent id, dated by `date`.
template <typename Row>
std::vector<InlineCompletionIndex::Kept::Input> rowInputs(
    const std::vector<Row>& rows, const std::vector<Url>* parsed, Date Row::*date)
{
    std::vector<InlineCompletionIndex::Kept::Input> made;
    made.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        auto& row = rows[i];
        made.push_back({ std::uint64_t(row.persistentID), row.url, row.title, row.*date, parsed ? &(*parsed)[i] : nullptr });
    }
    return made;
}

} // namespace

std::vector<InlineCompletionIndex::Kept::Input> CommandBarSources::inputs(
    const std::vector<VisitRow>& rows, const std::vector<Url>* parsed)
{
    return rowInputs(rows, parsed, &VisitRow::visitedAt);
}

std::vector<InlineCompletionIndex::Kept::Input> CommandBarSources::inputs(
    const std::vector<BookmarkRow>& rows, const std::vector<Url>* parsed)
{
    return rowInputs(rows, parsed, &BookmarkRow::createdAt);
}

std::vector<InlineCompletionIndex::Kept::Input> CommandBarSources::inputs(const std::vector<TabRow>& rows)
{
    std::vector<InlineCompletionIndex::Kept::Input> made;
    made.reserve(rows.size());
    for (auto& row : rows)
        made.push_back({ row.identity, row.url.string(), row.title, row.date, &row.url });
    return made;
}

CommandBarSources::Read CommandBarSources::readSnapshot(const ReadRequest& request)
{
    Read read;
    read.coversVisits = request.visits;
    read.coversBookmarks = request.bookmarks;
    auto snapshot = StoreSnapshot::read(request.storeFile, { request.visits ? historyLimit : 0, request.bookmarks });
    if (!snapshot) {
        read.failed = true;
        return read;
    }
    if (request.observer)
        request.observer();
    // Rows whose address no longer parses are left out, as the store's own
    // fetches leave them out. The addresses parsed are kept until the index
    // has keyed them: parsing is most of the cost of keying.
    std::vector<Url> visitURLs;
    if (request.visits) {
        read.visits.reserve(snapshot->visits.size());
        visitURLs.reserve(snapshot->visits.size());
        for (auto& visit : snapshot->visits) {
            if (auto url = Url::parse(visit.url)) {
                read.visits.push_back(visitRow(visit.persistentID, *url, std::move(visit.title), visit.visitedAt));
                visitURLs.push_back(std::move(*url));
            }
        }
        read.visitList = listOf(read.visits);
    }
    std::vector<Url> bookmarkURLs;
    if (request.bookmarks) {
        std::vector<std::pair<BookmarkRow, Url>> parsed;
        parsed.reserve(snapshot->bookmarks.size());
        for (auto& bookmark : snapshot->bookmarks) {
            if (auto url = Url::parse(bookmark.url))
                parsed.emplace_back(bookmarkRow(bookmark.persistentID, *url, std::move(bookmark.title), bookmark.createdAt), std::move(*url));
        }
        // As `sortBookmarks` orders them, keeping each address with its row.
        std::stable_sort(parsed.begin(), parsed.end(), [](auto& a, auto& b) { return a.first.createdAt > b.first.createdAt; });
        read.bookmarks.reserve(parsed.size());
        bookmarkURLs.reserve(parsed.size());
        for (auto& [row, url] : parsed) {
            read.bookmarks.push_back(std::move(row));
            bookmarkURLs.push_back(std::move(url));
        }
        read.bookmarkList = listOf(read.bookmarks);
    }
    if (request.tabs) {
        using Source = InlineCompletionIndex::Kept::Source;
        InlineCompletionIndex::Kept& index = read.index.emplace();
        index.setSource(Source::visits, inputs(read.visits, &visitURLs), request.now);
        index.setSource(Source::bookmarks, inputs(read.bookmarks, &bookmarkURLs), request.now);
        index.setSource(Source::tabs, inputs(*request.tabs), request.now);
        index.index();
    }
    return read;
}

} // namespace tavro
