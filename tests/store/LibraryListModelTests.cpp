/*
 * Tests a list model that reads rows from a source, filters them by a query and keeps one row
 * highlighted by its id, and then the arithmetic that places and reveals rows. Two sources drive
 * the model: one hands over everything in a single fetch, the other gives pages and queues the
 * model's follow-up work so that a test can stop between pieces. The tests set a query and then
 * call refilter, whose flag says whether the highlight returns to the first match. Changed source
 * rows are picked up through reloadIfNeeded, which compares revisions, so a test must raise the
 * revision after editing the rows.
 */
#include "store/LibraryListLayout.h"
#include "store/LibraryListModel.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace tavro;

namespace {

// The id is what the highlight refers to, so it must be unique within a list. Equality covers the
// title too, which lets tests compare whole lists.
struct Row {
    int id;
    std::string title;
    bool operator==(const Row&) const = default;
};

struct Source {
    std::vector<Row> rows;
    int64_t revision = 0;
    int fetches = 0;

    // The callbacks hold a pointer to this source, so it must stay in place and outlive the model.
    // The tests declare the source first, which destroys the model before it.
    std::shared_ptr<LibraryListModel<Row>> model(size_t limit)
    {
        return LibraryListModel<Row>::make([this] { ++fetches; return rows; }, [this] { return revision; },
            [](const Row& row, const std::vector<std::string>& terms) { return everyTermFound(terms, { row.title }); },
            limit);
    }
};

} // namespace

TEST(LibraryListModel, ShowsMatchesUpToItsLimitAndCountsThemAll)
{
    Source source { { { 1, "Alpha" }, { 2, "Beta" }, { 3, "Alphabet" }, { 4, "Gamma" } }, 7 };
    auto model = source.model(2);
    // The model has already loaded by the time make returns; no reload was asked for.
    EXPECT_EQ(model->loadedRevision(), 7);
    EXPECT_EQ(model->rows().size(), 2u);
    // The limit of 2 cuts the rows shown but not the count, which still covers all four matches.
    EXPECT_EQ(model->matchCount(), 4u);
    EXPECT_EQ(model->highlighted(), 1);

    int rowsTold = 0;
    model->rowsChanged.connect([&] { ++rowsTold; });
    // Outer blanks and capitals do not matter: the query finds "Alpha" and "Alphabet", skipping
    // "Beta" between them.
    model->setQuery("  ALPHA ");
    model->refilter(true);
    EXPECT_EQ(model->rows(), (std::vector<Row> { { 1, "Alpha" }, { 3, "Alphabet" } }));
    EXPECT_EQ(model->matchCount(), 2u);
    model->refilter(true);
    EXPECT_EQ(rowsTold, 1) << "an equal result tells no one";

    model->setQuery("nothing");
    model->refilter(true);
    EXPECT_TRUE(model->rows().empty());
    EXPECT_FALSE(model->highlighted());
}

TEST(LibraryListModel, WithoutResetTheHighlightStaysOrMovesToANeighbour)
{
    // Indexed by row id, hence the unused entry at 0. Each word occurs in one title only, so it
    // can single out a row.
    const char* names[] = { "", "one", "two", "three", "four" };
    // The highlight looks forward first, then falls back to the end. With row 2 highlighted,
    // "four" hides rows 2 and 3, so it lands on 4. With row 4 highlighted, "odd" leaves nothing
    // after it, so it lands on 3, the last row shown.
    struct Case {
        const char* name;
        int highlighted;
        const char* query;
        std::optional<int> expected;
    } cases[] = {
        { "still shown", 2, "even", 2 },
        { "hidden: the next row that stays", 2, "odd", 3 },
        { "hidden with its follower: the one after", 2, "four", 4 },
        { "hidden last: the new last row", 4, "odd", 3 },
        { "nothing shown: no highlight", 2, "none", std::nullopt },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        Source source { { { 1, "odd one" }, { 2, "even two" }, { 3, "odd three" }, { 4, "even four" } } };
        auto model = source.model(100);
        // Brings the highlight to the wanted row through the public path: a query matching that
        // row alone with a reset, then an empty query without one, which must leave the highlight
        // where it is.
        model->setQuery(names[c.highlighted]);
        model->refilter(true);
        model->setQuery("");
        model->refilter(false);
        // The case means nothing if the starting highlight is wrong, so stop here rather than
        // report a misleading result below.
        ASSERT_EQ(model->highlighted(), c.highlighted);

        model->setQuery(c.query);
        model->refilter(false);
        EXPECT_EQ(model->highlighted(), c.expected);
    }
}

TEST(LibraryListModel, KeysMoveTheHighlightAndActOnItsRow)
{
    using Action = LibraryListAction<Row>;
    Source source { { { 1, "one" }, { 2, "two" }, { 3, "three" } } };
    auto model = source.model(100);
    int reveals = 0;
    model->revealRequestChanged.connect([&] { ++reveals; });

    // The steps run in order on one model, so each starts from the highlight the step before left.
    // Adding or moving one changes what the later ones should expect.
    struct Step {
        LibraryKey key;
        std::optional<int> highlighted;
        std::optional<Action> action;
    } steps[] = {
        { LibraryKey::up, 1, std::nullopt }, // stops at the first row
        { LibraryKey::down, 2, std::nullopt },
        { LibraryKey::down, 3, std::nullopt },
        { LibraryKey::down, 3, std::nullopt }, // and at the last, without wrapping
        { LibraryKey::open, 3, Action { Action::Kind::open, { 3, "three" }, false } },
        { LibraryKey::openInBackground, 3, Action { Action::Kind::open, { 3, "three" }, true } },
        { LibraryKey::remove, 3, Action { Action::Kind::remove, { 3, "three" } } },
        { LibraryKey::rename, 3, Action { Action::Kind::rename, { 3, "three" } } },
        { LibraryKey::escape, 3, std::nullopt },
    };
    for (auto& step : steps) {
        SCOPED_TRACE(int(step.key));
        EXPECT_EQ(model->handle(step.key), step.action);
        EXPECT_EQ(model->highlighted(), step.highlighted);
    }
    // One up and three downs make four. Opening, removing, renaming and escape ask for no reveal.
    EXPECT_EQ(reveals, 4) << "every up and down asks for a reveal, also at an end";
    EXPECT_EQ(model->revealRequest(), 4);

    model->setQuery("nothing");
    model->refilter(true);
    // The keys that act on a row need a highlighted one, so with no rows they return no action
    // instead of a stale or empty row.
    for (auto key : { LibraryKey::open, LibraryKey::remove, LibraryKey::rename, LibraryKey::down })
        EXPECT_FALSE(model->handle(key));
    EXPECT_FALSE(model->highlighted()) << "an empty list highlights nothing";

    model->setQuery("");
    model->refilter(false);
    model->highlight(2);
    EXPECT_EQ(model->highlightedItem(), (Row { 2, "two" }));
}

TEST(LibraryListModel, ReloadsOnlyWhenTheRevisionMovedAndKeepsANearHighlight)
{
    Source source { { { 1, "one" }, { 2, "two" }, { 3, "three" } } };
    auto model = source.model(100);
    model->highlight(2);
    model->reloadIfNeeded();
    // The one fetch is the load made when the model was created.
    EXPECT_EQ(source.fetches, 1) << "an unchanged revision fetches nothing";

    // Removes row 2, the highlighted one. The model does not notice until the revision is raised
    // as well.
    source.rows.erase(source.rows.begin() + 1);
    ++source.revision;
    model->reloadIfNeeded();
    EXPECT_EQ(source.fetches, 2);
    EXPECT_EQ(model->loadedRevision(), 1);
    EXPECT_EQ(model->highlighted(), 3) << "the row after the removed one";

    source.rows.pop_back();
    ++source.revision;
    model->reloadIfNeeded();
    EXPECT_EQ(model->highlighted(), 1) << "the new last row";

    source.rows.clear();
    ++source.revision;
    model->reloadIfNeeded();
    EXPECT_FALSE(model->highlighted());
    EXPECT_EQ(model->matchCount(), 0u);
}

TEST(LibraryListModel, TermsIgnoreCaseAndAccentsAndMayMatchDifferentFields)
{
    struct Page {
        int id;
        std::string title;
        std::string host;
        bool operator==(const Page&) const = default;
    };
    // The first page has its accents and its host in separate fields, so "CRÈME recipes" can match
    // only if each term may be found in a different field. The second page matches "creme" but not
    // "BRULEE".
    std::vector<Page> pages { { 1, "Crème brûlée", "recipes.example" }, { 2, "Creme", "other.example" } };
    auto model = LibraryListModel<Page>::make([&] { return pages; }, [] { return int64_t(0); },
        [](const Page& page, const std::vector<std::string>& terms) {
            return everyTermFound(terms, { page.title, page.host });
        },
        100);
    // A query of blanks has no terms and therefore matches everything. Every term has to be found,
    // so "creme nowhere" gives nothing although "creme" alone would match both pages.
    struct Case {
        const char* query;
        std::vector<int> ids;
    } cases[] = {
        { "   ", { 1, 2 } },
        { "BRULEE", { 1 } },
        { "CRÈME recipes", { 1 } },
        { "creme nowhere", {} },
    };
    for (auto& c : cases) {
        model->setQuery(c.query);
        model->refilter(true);
        std::vector<int> ids;
        for (auto& row : model->rows())
            ids.push_back(row.id);
        EXPECT_EQ(ids, c.ids) << c.query;
        EXPECT_EQ(model->highlighted(), c.ids.empty() ? std::nullopt : std::optional<int>(c.ids.front()));
    }
}

namespace {

// A source read a page at a time, with its pieces queued until the test
// runs them, each piece one step long.
struct PagedSource {
    std::vector<Row> rows;
    int64_t revision = 0;
    int reads = 0; // pages given
    // Looked at whenever a page is asked for, so a test can switch it on after a first load has
    // succeeded.
    bool failsAtSecondPage = false;
    std::vector<Action> queued;

    std::shared_ptr<LibraryListModel<Row>> model(size_t limit, size_t firstRows = 1000)
    {
        using Model = LibraryListModel<Row>;
        LibraryListPace pace;
        // Stores the work instead of scheduling it. The cancel function does nothing, so a piece
        // the model no longer wants stays queued and still runs; the model has to cope with that.
        pace.later = [this](Action action) {
            queued.push_back(std::move(action));
            return CancelFunction([] { });
        };
        // With no time to spend, a piece stops after its first step, which makes the number of
        // pieces predictable.
        pace.budget = Duration::zero();
        pace.firstRows = firstRows;
        return Model::make(
            [this]() -> Model::Reader {
                // Each reader keeps its own position, starting at 0, so a reload reads from the
                // top again. The lambda is mutable because that position moves with each page.
                return [this, given = size_t(0)](size_t count) mutable {
                    ++reads;
                    // The first page still succeeds because nothing has been given yet. The
                    // failure therefore comes when the model already holds some rows of this read.
                    if (failsAtSecondPage && given > 0)
                        return Model::Page { {}, true, true };
                    size_t end = std::min(rows.size(), given + count);
                    // The page that reaches the end is marked as the last, even when it is full. A
                    // thousand rows in pages of 100 thus take ten reads, with no empty eleventh,
                    // and an empty source is finished at its first page.
                    Model::Page page { { rows.begin() + ptrdiff_t(given), rows.begin() + ptrdiff_t(end) }, end == rows.size() };
                    given = end;
                    return page;
                };
            },
            [this] { return revision; }, [](const Row& row) { return std::vector<std::string> { row.title }; }, limit,
            pace);
    }

    // Runs the next piece; false when none was asked for.
    bool runPiece()
    {
        if (queued.empty())
            return false;
        // Taken out of the queue before it runs, because the piece may queue its successor. That
        // could move the stored elements while one of them was still executing.
        auto action = std::move(queued.front());
        queued.erase(queued.begin());
        action();
        return true;
    }

    // Also runs the pieces that other pieces add, so it returns once the model has no more work to
    // ask for. The result is the number run.
    int runPieces()
    {
        int pieces = 0;
        while (runPiece())
            ++pieces;
        return pieces;
    }
};

std::vector<Row> numberedRows(int count)
{
    std::vector<Row> rows;
    // Titles follow from the id: multiples of 3 say "Crème" and the others "trois", and multiples
    // of 7 add "sept". Row 21 is "Página 21 Crème sept", so tests can work out matches by
    // division.
    for (int id = 1; id <= count; ++id)
        rows.push_back({ id, "Página " + std::to_string(id) + (id % 3 ? " trois" : " Crème") + (id % 7 ? "" : " sept") });
    return rows;
}

std::vector<int> idsOf(const std::vector<Row>& rows)
{
    std::vector<int> ids;
    for (auto& row : rows)
        ids.push_back(row.id);
    return ids;
}

} // namespace

TEST(LibraryListModel, APagedSourceIsReadAndFilteredInPiecesThatLeaveTheLoopBetween)
{
    PagedSource source { numberedRows(1000) };
    auto model = source.model(300, 20);
    int completions = 0;
    model->completed.connect([&] { ++completions; });
    // The first piece read one page and showed its rows; the rest waits.
    EXPECT_EQ(source.reads, 1);
    EXPECT_EQ(model->rows().size(), LibraryListModel<Row>::rowsReadPerStep);
    EXPECT_EQ(model->highlighted(), 1);
    EXPECT_FALSE(model->isComplete());
    EXPECT_EQ(model->matchCount(), 0u) << "the count waits for the last row";
    EXPECT_EQ(source.queued.size(), 1u);

    // Each piece reads and filters one more page and asks for the next.
    EXPECT_TRUE(source.runPiece());
    EXPECT_EQ(source.reads, 2);
    EXPECT_EQ(model->rows().size(), 200u);
    EXPECT_EQ(source.queued.size(), 1u);
    // Two of the ten pages of 100 rows have been read, so eight pieces remain.
    EXPECT_EQ(source.runPieces(), 8);
    EXPECT_EQ(source.reads, 10);
    EXPECT_TRUE(model->isComplete());
    EXPECT_EQ(model->all().size(), 1000u);
    // The rows shown stop at the limit of 300, while all 1000 are kept and counted.
    EXPECT_EQ(model->rows().size(), 300u);
    EXPECT_EQ(model->matchCount(), 1000u);
    EXPECT_EQ(completions, 1);

    // A new query shows its first matches from the first piece on; the
    // highlight moved by a key stays while later pieces add rows.
    model->setQuery("creme");
    model->refilter(true);
    // Filtering rows already in memory is split into pieces as well. The key press below is only a
    // fair test while some of them are still to come.
    ASSERT_FALSE(model->isComplete());
    EXPECT_EQ(idsOf(model->rows()).front(), 3);
    model->handle(LibraryKey::down);
    EXPECT_EQ(model->highlighted(), 6);
    source.runPieces();
    EXPECT_EQ(model->highlighted(), 6);
    // There are 333 multiples of 3 up to 1000.
    EXPECT_EQ(model->matchCount(), 333u);
    EXPECT_EQ(completions, 2);
}

TEST(LibraryListModel, PiecesShowTheRowsOfOneWholeFilterNewestFirst)
{
    auto rows = numberedRows(1200);
    Source whole { rows };
    // The single-fetch model serves as the reference. Both get the same rows and the same limit of
    // 500, so any difference comes from working in pieces.
    auto reference = whole.model(500);
    PagedSource paged { rows };
    auto model = paged.model(500, 10);
    paged.runPieces();
    for (const char* query : { "", "CREME", "creme sept", "sept", "pagina 11", "trois 1", "nowhere", "  " }) {
        SCOPED_TRACE(query);
        reference->setQuery(query);
        reference->refilter(true);
        // Whatever a piece shows is the start of the rows of the whole filter.
        std::vector<std::vector<int>> shown;
        auto watch = model->rowsChanged.connect([&] { shown.push_back(idsOf(model->rows())); });
        model->setQuery(query);
        model->refilter(true);
        paged.runPieces();
        // The callback writes to a list that lives for one round of the loop, so it must be
        // disconnected before that list goes away.
        watch.disconnect();
        EXPECT_EQ(model->rows(), reference->rows());
        EXPECT_EQ(model->matchCount(), reference->matchCount());
        EXPECT_EQ(model->highlighted(), reference->highlighted());
        auto final = idsOf(reference->rows());
        for (auto& ids : shown) {
            // Has to stop the test on failure: the comparison below reads as many ids from the
            // final list as the piece showed, and would run past its end.
            ASSERT_LE(ids.size(), final.size());
            EXPECT_TRUE(std::equal(ids.begin(), ids.end(), final.begin()));
        }
    }
}

TEST(LibraryListModel, AReloadShowsTheRowsBeforeUntilItsReadIsDone)
{
    PagedSource source { numberedRows(450) };
    auto model = source.model(1000, 10);
    source.runPieces();
    model->setQuery("trois");
    model->refilter(true);
    source.runPieces();
    model->highlight(2);
    auto before = model->rows();

    source.rows.erase(source.rows.begin() + 1); // row 2
    ++source.revision;
    model->reloadIfNeeded();
    // The second call comes while the read for the same revision is still under way, and must
    // neither show anything early nor spoil the result.
    model->reloadIfNeeded();
    EXPECT_EQ(model->rows(), before) << "nothing moves while the new read goes on";
    EXPECT_EQ(model->all().size(), 450u);
    source.runPieces();
    EXPECT_EQ(model->all().size(), 449u);
    EXPECT_EQ(model->rows().size(), before.size() - 1);
    // Row 3 says "Crème" and is not in the filtered list, so the neighbour of row 2 is row 4.
    EXPECT_EQ(model->highlighted(), 4) << "the row after the removed one";

    // A read that fails on its way leaves no rows.
    source.failsAtSecondPage = true;
    ++source.revision;
    model->reloadIfNeeded();
    // The first page of this read succeeds and the second fails. The rows already read are dropped
    // with the old ones, so no partial list is left.
    source.runPieces();
    EXPECT_TRUE(model->all().empty());
    EXPECT_TRUE(model->rows().empty());
    EXPECT_EQ(model->matchCount(), 0u);
    EXPECT_FALSE(model->highlighted());
}

TEST(LibraryListModel, AKeyPressedBeforeANewQueryFoundRowsActsOnItsFirstMatch)
{
    using Action = LibraryListAction<Row>;
    PagedSource source { numberedRows(900) };
    auto model = source.model(1000);
    source.runPieces();
    model->setQuery("pagina 12");
    model->refilter(true);
    auto before = model->rows();
    // Only an old row matches: the first piece finds nothing and the rows of
    // the query before stay.
    model->setQuery("Página 637");
    model->refilter(true);
    ASSERT_FALSE(model->isComplete());
    EXPECT_EQ(model->rows(), before);
    // No queued piece is run here, so the key itself must finish the filter before acting.
    // Otherwise it would open a row of the previous query, which is still on show.
    EXPECT_EQ(model->handle(LibraryKey::open), (Action { Action::Kind::open, { 637, "Página 637 trois sept" }, false }));
    EXPECT_TRUE(model->isComplete());
    EXPECT_EQ(model->matchCount(), 1u);
}

TEST(LibraryListLayout, SpansAndRevealOffsets)
{
    using Layout = LibraryListLayout<char>;
    using Item = Layout::Item;
    // Rows are 40 tall with 2 between them, and a header starts 8 below whatever comes before it.
    // The span of 'A' is 70 long: its own 40 plus 30 for the header above, so revealing the first
    // row of a section brings its heading along.
    Layout layout { { Item::header(), Item::rowItem('A'), Item::rowItem('B'), Item::header(), Item::rowItem('C') } };
    EXPECT_EQ(layout.span('A'), (std::pair { 8.0, 78.0 })) << "revealed with its header";
    EXPECT_EQ(layout.span('B'), (std::pair { 80.0, 120.0 }));
    EXPECT_EQ(layout.span('C'), (std::pair { 128.0, 198.0 }));
    EXPECT_FALSE(layout.span('Z'));

    // Rows without headers, 42 apart from 8: row i spans 8 + 42 i … +40.
    Layout rows;
    for (char id = 0; id < 20; ++id)
        rows.items.push_back(Item::rowItem(id));
    // The scroll values are the current offset, the view's height and the content's height. Row 9
    // spans 386 to 426, so showing its bottom with a margin of 18 needs 426 - 300 + 18 = 144. Row
    // 19 ends at 846 and would need 564, but content of 850 in a view of 300 scrolls no further
    // than 550. No offset means that no scrolling is needed or that the row is not in the list.
    struct Case {
        char row; // spans 8 + 42 row
        ListScroll scroll;
        std::optional<double> offset;
    } cases[] = {
        { 2, { 0, 300, 1000 }, std::nullopt }, // 92 … 132 shows
        { 9, { 0, 300, 1000 }, 8 + 42 * 9 + 40 - 300 + 18.0 }, // below: bottom with the margin
        { 1, { 200, 300, 1000 }, 50 - 18.0 }, // above: top with the margin
        { 0, { 100, 300, 1000 }, 0.0 }, // clamped at the start
        { 19, { 0, 300, 850 }, 550.0 }, // clamped at the end
        { 0, { 0.3, 300, 1000 }, std::nullopt }, // less than half a point away
        { 30, { 0, 300, 1000 }, std::nullopt },
    };
    for (auto& c : cases)
        EXPECT_EQ(rows.revealOffset(c.row, c.scroll), c.offset) << int(c.row);
    // Row 5 spans 218 … 258, taller than a view of 20.
    EXPECT_EQ(rows.revealOffset(5, { 5, 20, 1000 }), 200.0) << "a row taller than the view shows its top";
}
