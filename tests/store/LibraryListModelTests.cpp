#include "store/LibraryListModel.h"

#include <gtest/gtest.h>

using namespace tavro;

namespace {

struct Row {
    int id;
    std::string title;
    bool operator==(const Row&) const = default;
};

struct Source {
    std::vector<Row> rows;
    int64_t revision = 0;

    std::shared_ptr<LibraryListModel<Row>> model(size_t limit)
    {
        return LibraryListModel<Row>::make([this] { return rows; }, [this] { return revision; },
            [](const Row& row, const std::vector<std::string>& terms) { return everyTermFound(terms, { row.title }); },
            limit);
    }
};

} // namespace

TEST(LibraryListModel, ShowsMatchesUpToItsLimitAndCountsThemAll)
{
    Source source { { { 1, "Alpha" }, { 2, "Beta" }, { 3, "Alphabet" }, { 4, "Gamma" } }, 7 };
    auto model = source.model(2);
    EXPECT_EQ(model->loadedRevision(), 7);
    EXPECT_EQ(model->rows().size(), 2u);
    EXPECT_EQ(model->matchCount(), 4u);
    EXPECT_EQ(model->highlighted(), 1);

    int rowsTold = 0;
    model->rowsChanged.connect([&] { ++rowsTold; });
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
    const char* names[] = { "", "one", "two", "three", "four" };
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
        model->setQuery(names[c.highlighted]);
        model->refilter(true);
        model->setQuery("");
        model->refilter(false);
        ASSERT_EQ(model->highlighted(), c.highlighted);

        model->setQuery(c.query);
        model->refilter(false);
        EXPECT_EQ(model->highlighted(), c.expected);
    }
}
