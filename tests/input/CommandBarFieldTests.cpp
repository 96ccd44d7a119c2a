// The command bar field under real keys: typing offers the completion as a
// selected suffix, Backspace takes it away, Right accepts it once, Return
// while an input method composes does nothing to the bar, and text the model
// sets is never taken for the person's typing.
#include "CommandBarInput.h"

namespace tavro::testing {
namespace {

class CommandBarFieldInputTests : public CommandBarInputFixture {
protected:
    void SetUp() override
    {
        CommandBarInputFixture::SetUp();
        if (IsSkipped())
            return;
        visit("https://example.com/", "Example");
        visit("https://example.org/", "Example Org");
        show();
        openBar();
    }

    bool completed() { return model().completion.get().has_value() && text().size() > model().text.get().size(); }
    // The model has taken the typed text and the field shows its completion.
    bool completed(const char* typed) { return model().text.get() == typed && completed(); }
};

TEST_F(CommandBarFieldInputTests, TypingCompletesAndBackspaceTakesTheCompletionAway)
{
    type("exa", [&] { return completed("exa"); });
    std::string shown = text();
    EXPECT_TRUE(shown.starts_with("example.")) << shown;
    EXPECT_EQ(selection(), std::pair(3, int(shown.size())));

    keys("BackSpace", [&] { return text() == "exa" && !model().completion.get(); });
    EXPECT_EQ(model().text.get(), "exa");
    EXPECT_FALSE(model().completion.get());
    EXPECT_EQ(selection(), std::pair(3, 3));

    // Typing again at the end offers it again.
    type("m", [&] { return completed("exam"); });
}

TEST_F(CommandBarFieldInputTests, RightArrowAcceptsTheCompletionOnce)
{
    type("exa", [&] { return completed("exa"); });
    std::string full = text();
    int textChanges = 0;
    Connection counting = model().text.changed.connect([&] { ++textChanges; });

    keys("Right", [&] { return model().text.get() == full; });
    EXPECT_EQ(textChanges, 1);
    EXPECT_EQ(selection(), std::pair(int(full.size()), int(full.size())));

    keys("Right Left", [&] { return field().get_position() == int(full.size()) - 1; });
    EXPECT_EQ(textChanges, 1) << "without a shown completion a move accepts nothing";
}

TEST_F(CommandBarFieldInputTests, ReturnWhileComposingLeavesTheBarOpen)
{
    keys("ctrl+shift+u 4 1", [&] { return field().isComposing(); });
    keys("Return", [&] { return !field().isComposing(); });
    settle();
    EXPECT_EQ(text(), "A") << "the input method took Return to finish the character";
    EXPECT_EQ(window->commandBar.get(), CommandBarMode::newTab);

    // Not composing, Return commits.
    keys("Return", [&] { return !window->commandBar.get(); });
}

TEST_F(CommandBarFieldInputTests, TextTheModelSetsIsNotThePersonsEdit)
{
    type("exa", [&] { return completed("exa"); });
    ASSERT_GE(model().results.get().size(), 2u);

    // Down leaves the top hit: the field goes back to the typed text. Were
    // that change taken for an edit, the model would start over at row 0.
    keys("Down", [&] { return model().highlightedIndex.get() == 1; });
    settle();
    EXPECT_EQ(text(), "exa");
    EXPECT_EQ(model().highlightedIndex.get(), 1);

    keys("Up", [&] { return model().highlightedIndex.get() == 0; });
    settle();
    EXPECT_TRUE(completed()) << "back on the top hit the completion shows again";
    EXPECT_EQ(model().highlightedIndex.get(), 0);
    EXPECT_EQ(frame->get_focus(), &field()) << "the arrows never leave the field";
}

TEST_F(CommandBarFieldInputTests, EscapeTakesTheCompletionAwayThenClosesTheBar)
{
    type("exa", [&] { return completed("exa"); });
    keys("Escape", [&] { return !model().completion.get(); });
    EXPECT_EQ(text(), "exa");
    EXPECT_TRUE(window->commandBar.get());
    keys("Escape", [&] { return !window->commandBar.get(); });
}

} // namespace
} // namespace tavro::testing
