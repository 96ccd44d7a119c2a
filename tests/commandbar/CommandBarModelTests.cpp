/*
 * Drives the bar's model the way its field does and reads back what the field and the list would
 * show. An edit sets the text, looks up a completion if it may complete, and rebuilds the rows;
 * the highlight then decides whether fieldText shows the completion's suffix. handleKey answers
 * with an outcome when the bar should close, a row to commit or a cancel, and with nullopt when it
 * stays open. Each step works on the state the last one left, so the order of edits, highlights
 * and keys matters.
 */
#include "CommandBarFixture.h"

using namespace tavro;
using namespace tavro::testing;
using namespace std::chrono_literals;

namespace {

// Both visited sites start with exa, and the tests expect example.com, the more recent one, as the
// completion.
class CommandBarModelTest : public CommandBarFixture {
protected:
    void SetUp() override
    {
        visit("https://www.example.com/", "Example", ago(1h));
        visit("https://exact.example/", "Exact", ago(2h));
    }

    static CompletingFieldText shown(const char* text, std::optional<CompletingFieldText::Selection> selection = std::nullopt)
    {
        return { text, selection };
    }
};

using Key = CommandBarFieldKey;
using Outcome = CommandBarModel::Outcome;

} // namespace

TEST_F(CommandBarModelTest, TypingAtTheEndCompletesAndReturnOpensTheStoredAddress)
{
    auto model = open();
    type(*model, "exa");
    EXPECT_EQ(model->fieldText(), shown("example.com", { { 3, 8 } }));
    EXPECT_TRUE(model->isEdited.get());
    ASSERT_EQ(model->results.get()[0].id, "top-hit");
    EXPECT_EQ(model->handleKey(Key::return_),
        Outcome::commit(model->results.get()[0]));
    EXPECT_EQ(model->results.get()[0].kind, CommandBarResult::Kind::go(url("https://www.example.com/")));
}

TEST_F(CommandBarModelTest, EscapeDropsTheSuffixThenCloses)
{
    auto model = open();
    type(*model, "exa");
    EXPECT_EQ(model->handleKey(Key::escape), std::nullopt);
    EXPECT_EQ(model->completion.get(), std::nullopt);
    EXPECT_EQ(model->fieldText(), shown("exa"));
    EXPECT_EQ(ids(*model)[0], "default") << "the row made from the typed text leads";
    EXPECT_EQ(model->handleKey(Key::escape), Outcome::cancel());

    // Away from the first row, Escape closes at once.
    type(*model, "m");
    // The completion is still held when Down leaves the first row, but its suffix is no longer
    // shown, so Escape has nothing to drop and one press is enough.
    ASSERT_TRUE(model->completion.get());
    model->handleKey(Key::down);
    EXPECT_EQ(model->handleKey(Key::escape), Outcome::cancel());
}

TEST_F(CommandBarModelTest, OnlyTypingAtTheEndOffersACompletion)
{
    auto model = open();
    type(*model, "exam");
    model->edit("exa", false); // a deletion
    EXPECT_EQ(model->completion.get(), std::nullopt);
    EXPECT_EQ(model->fieldText(), shown("exa"));
    model->edit("exa", true); // the same text reported again looks up anew
    EXPECT_TRUE(model->completion.get());
    model->edit("exa b", true);
    EXPECT_EQ(model->completion.get(), std::nullopt) << "no completion for text with blanks";
}

TEST_F(CommandBarModelTest, AnEditBarShowsNothingUntilEdited)
{
    auto model = open(CommandBarMode::editCurrent, "https://www.example.com/");
    EXPECT_EQ(model->results.get().size(), 0u);
    EXPECT_FALSE(model->isEdited.get());
    EXPECT_EQ(model->fieldText(), shown("https://www.example.com/"));
    EXPECT_EQ(model->handleKey(Key::return_), Outcome::cancel());

    // A file path gives no rows, so Return has nothing to commit. Unlike the untouched bar above,
    // this one must not close and lose what was typed.
    model->edit("/etc/passwd", false);
    EXPECT_TRUE(model->isEdited.get());
    EXPECT_EQ(model->results.get().size(), 0u);
    EXPECT_EQ(model->handleKey(Key::return_), std::nullopt) << "an edited bar stays open";
    // Edited once, it stays edited even with the first text back.
    model->edit("https://www.example.com/", false);
    EXPECT_TRUE(model->isEdited.get());
    EXPECT_FALSE(model->results.get().empty());
}

TEST_F(CommandBarModelTest, TheHighlightMovesWithinTheRowsWithoutWrapping)
{
    tab("https://one.example/", "One", ago(1min));
    tab("https://two.example/", "Two", ago(2min));
    auto model = open();
    ASSERT_EQ(model->results.get().size(), 2u);
    int notices = 0;
    model->highlightedIndex.changed.connect([&] { ++notices; });

    // From 0 the index goes 0, 1, 1, 0, 0: it changes at the first Down and at the first
    // Shift-Tab, which makes two notices for five keys.
    struct Step {
        Key key;
        int index;
    } steps[] = { { Key::up, 0 }, { Key::down, 1 }, { Key::down, 1 }, { Key::backtab, 0 }, { Key::backtab, 0 } };
    for (auto& step : steps) {
        EXPECT_EQ(model->handleKey(step.key), std::nullopt);
        EXPECT_EQ(model->highlightedIndex.get(), step.index);
    }
    EXPECT_EQ(notices, 2) << "a highlight that does not move tells no one";
    model->highlight(99);
    EXPECT_EQ(model->highlightedIndex.get(), 1);
    model->highlight(-5);
    EXPECT_EQ(model->highlightedIndex.get(), 0);

    model->edit("nothing matches this!", false);
    // A file path empties the list. The index is then held at 0 although no row has it, so
    // highlightedResult is what tells whether there is a row.
    model->edit("~/nothing", false);
    model->highlight(3);
    EXPECT_EQ(model->highlightedIndex.get(), 0);
    EXPECT_EQ(model->highlightedResult(), std::nullopt);
}

TEST_F(CommandBarModelTest, HoveringAnotherRowHidesTheSuffixUntilTheFirstIsBack)
{
    tab("https://other.example/", "Exa tab", ago(1min));
    auto model = open();
    type(*model, "exa");
    ASSERT_GE(model->results.get().size(), 3u);
    model->highlight(2);
    EXPECT_EQ(model->fieldText(), shown("exa"));
    EXPECT_TRUE(model->completion.get()) << "the completion is kept";
    model->highlight(0);
    EXPECT_EQ(model->fieldText(), shown("example.com", { { 3, 8 } }));
}

TEST_F(CommandBarModelTest, AcceptingTheCompletionKeepsItsTopHitFirst)
{
    auto model = open();
    type(*model, "EXA");
    // Accepting appends the suffix to the text as typed, so EXA keeps its capitals in front of
    // mple.com.
    model->acceptCompletion();
    EXPECT_EQ(model->text.get(), "EXAmple.com");
    EXPECT_EQ(model->fieldText(), shown("EXAmple.com"));
    EXPECT_EQ(ids(*model), (std::vector<std::string> { "top-hit" })) << "no Open row beside the whole completion";
    EXPECT_EQ(model->handleKey(Key::return_)->row->kind, CommandBarResult::Kind::go(url("https://www.example.com/")));

    // Nothing more to accept: nothing happens.
    int notices = 0;
    model->text.changed.connect([&] { ++notices; });
    model->acceptCompletion();
    EXPECT_EQ(notices, 0);
}

TEST_F(CommandBarModelTest, TabFillsTheFieldFromTheHighlightedRow)
{
    auto withAddress = tab("https://fill.example/tab#x", "Fill tab", ago(1min));
    auto withoutAddress = tab(nullptr, "Fill nothing", ago(2min));
    visit("https://fill.example/visited", "Fill visit", ago(3min));
    auto model = open();

    model->edit("  fill  ", false);
    EXPECT_EQ(ids(*model), (std::vector<std::string> { "default", tabID(withAddress), tabID(withoutAddress),
                               "history:https://fill.example/visited" }));
    model->handleKey(Key::tab);
    EXPECT_EQ(model->text.get(), "fill") << "the search row gives the trimmed text";

    struct Row {
        int index;
        const char* text;
    } rows[] = { { 1, "https://fill.example/tab#x" }, { 2, "Fill nothing" }, { 3, "https://fill.example/visited" } };
    for (auto& row : rows) {
        SCOPED_TRACE(row.text);
        // Tab replaced the text and the rows on the previous turn, so the edit brings the list
        // back before a row is highlighted.
        model->edit("fill", false);
        model->highlight(row.index);
        model->handleKey(Key::tab);
        EXPECT_EQ(model->text.get(), row.text);
        EXPECT_EQ(model->highlightedIndex.get(), 0);
        EXPECT_EQ(model->completion.get(), std::nullopt);
    }

    // A tab closed while the bar was open: Tab does nothing.
    model->edit("fill", false);
    model->highlight(1);
    // An edit rebuilds the rows, a change in the store does not, so the closed tab's row is still
    // highlighted here, with no tab behind it to take an address from.
    store->closeEntry(withAddress, false);
    model->handleKey(Key::tab);
    EXPECT_EQ(model->text.get(), "fill");

    // On the top hit, Tab takes the completion.
    model->edit("fill", false);
    // The edit before this was reported as not completing, so it offered nothing. The typed dot
    // makes 5 characters, and example adds the other 7.
    type(*model, ".");
    ASSERT_EQ(model->fieldText(), shown("fill.example", { { 5, 7 } }));
    model->handleKey(Key::tab);
    EXPECT_EQ(model->fieldText(), shown("fill.example"));
    EXPECT_EQ(ids(*model)[0], "top-hit");
}

TEST_F(CommandBarModelTest, UnchangedValuesTellNoOne)
{
    auto model = open();
    type(*model, "exa");
    int notices = 0;
    for (auto* signal : { &model->text.changed, &model->results.changed, &model->highlightedIndex.changed,
             &model->completion.changed, &model->isEdited.changed })
        signal->connect([&] { ++notices; });
    model->edit("exa", true);
    model->highlight(0);
    EXPECT_EQ(notices, 0);
    // The suffix shrinks from mple.com to ple.com, which makes the completion a different value
    // though it leads to the same site.
    model->edit("exam", true);
    EXPECT_EQ(notices, 3) << "text, completion and rows; the highlight and the edit mark stay";
}
