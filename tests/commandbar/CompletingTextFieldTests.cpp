// The completing text field's own rules, driven through the text widget's
// signals (the same ones its key bindings emit): what counts as typing,
// what `apply` changes and never reports, and how it takes the focus.
#include "CommandBarWidgetTesting.h"

#include "commandbar/CompletingTextField.h"
#include "support/GtkTestEnvironment.h"
#include "support/MainLoop.h"
#include "support/PrivateDisplay.h"

#include <glibmm/main.h>
#include <gtkmm/window.h>
#include <gtest/gtest.h>
#include <gtkmm/box.h>

namespace tavro::testing {
namespace {

TEST(CompletingTextFieldUnits, SelectionsConvertBetweenUTF16AndCharacters)
{
    // "a", "é", a character outside the basic plane (two UTF-16 units), "b".
    const std::string text = "a\u00e9\U0001F600b";
    struct Row {
        std::size_t utf16;
        int characters;
    } rows[] = { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 4, 3 }, { 5, 4 } };
    for (auto& row : rows) {
        SCOPED_TRACE(row.utf16);
        EXPECT_EQ(CompletingTextField::characterOffset(text, row.utf16), row.characters);
        EXPECT_EQ(CompletingTextField::utf16Offset(text, row.characters), row.utf16);
    }
    EXPECT_EQ(CompletingTextField::characterOffset(text, 99), 4); // past the end: the end
}

TEST(CompletingTextFieldUnits, CaretMovesAreTheOnesThatStayOnTheLine)
{
    using Step = Gtk::MovementStep;
    for (Step step : { Step::LOGICAL_POSITIONS, Step::VISUAL_POSITIONS, Step::WORDS, Step::DISPLAY_LINE_ENDS,
             Step::PARAGRAPH_ENDS, Step::BUFFER_ENDS })
        EXPECT_TRUE(CompletingTextField::isCaretMove(step)) << int(step);
    for (Step step : { Step::DISPLAY_LINES, Step::PARAGRAPHS, Step::PAGES, Step::HORIZONTAL_PAGES })
        EXPECT_FALSE(CompletingTextField::isCaretMove(step)) << int(step);
}

class CompletingTextFieldTests : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!prepareWidgets())
            GTEST_SKIP() << "no display";
        field = std::make_unique<CompletingTextField>();
        field->edited.connect([this] { ++edits; });
    }

    // Made once GTK is up.
    std::unique_ptr<CompletingTextField> field;
    int edits = 0;

    // What the key bindings do for a typed character and for Backspace; the
    // edit is announced on the next turn of the main loop.
    void type(const char* text) { announced([&] { g_signal_emit_by_name(field->gobj(), "insert-at-cursor", text); }); }
    void backspace() { announced([&] { g_signal_emit_by_name(field->gobj(), "backspace"); }); }
    template <typename Change>
    void announced(Change change)
    {
        int before = edits;
        change();
        ASSERT_TRUE(runMainLoopUntil([&] { return edits > before; }));
    }
    // Runs the main loop until everything queued so far has run.
    static void settle()
    {
        bool turned = false;
        Glib::signal_idle().connect_once([&] { turned = true; }, Glib::PRIORITY_LOW);
        ASSERT_TRUE(runMainLoopUntil([&] { return turned; }));
    }

    std::pair<int, int> selection()
    {
        int start = 0, end = 0;
        if (!field->get_selection_bounds(start, end))
            return { field->get_position(), field->get_position() };
        return { start, end };
    }
};

TEST_F(CompletingTextFieldTests, OnlyTypingAtTheEndMayComplete)
{
    type("g");
    EXPECT_EQ(edits, 1);
    EXPECT_EQ(field->typedText(), (CompletingTextField::TypedText { "g", true }));

    backspace();
    EXPECT_EQ(edits, 2);
    EXPECT_EQ(field->typedText(), (CompletingTextField::TypedText { "", false }));

    type("go");
    field->set_position(1);
    EXPECT_FALSE(field->typedText().mayComplete) << "caret inside the text";
    field->select_region(0, 2);
    EXPECT_FALSE(field->typedText().mayComplete) << "text selected";
    field->set_position(-1);
    EXPECT_TRUE(field->typedText().mayComplete);

    g_signal_emit_by_name(field->gobj(), "preedit-changed", "\u304b");
    EXPECT_TRUE(field->isComposing());
    EXPECT_FALSE(field->typedText().mayComplete) << "an input method is composing";
    g_signal_emit_by_name(field->gobj(), "preedit-changed", "");
    EXPECT_TRUE(field->typedText().mayComplete);
}

TEST_F(CompletingTextFieldTests, AppliedTextIsNeverThePersonsEdit)
{
    type("goo");
    int before = edits;
    field->apply({ "google.com", CompletingFieldText::Selection { 3, 7 } });
    settle();
    EXPECT_EQ(edits, before);
    EXPECT_EQ(field->get_text(), "google.com");
    EXPECT_EQ(selection(), (std::pair { 3, 10 }));
    // The person's last change is still the typing.
    EXPECT_TRUE(field->lastChangeInserted());

    // Deleting the selected completion is the person's edit, and not typing.
    backspace();
    EXPECT_EQ(edits, before + 1);
    EXPECT_EQ(field->typedText(), (CompletingTextField::TypedText { "goo", false }));

    // A field set only from outside offers no completion.
    CompletingTextField fresh;
    fresh.apply({ "example.com", std::nullopt });
    EXPECT_FALSE(fresh.typedText().mayComplete);
}

TEST_F(CompletingTextFieldTests, SelectionsAreAppliedInCharacters)
{
    // "😀" is two UTF-16 units: the suffix after it starts at unit 2.
    field->apply({ "\U0001F600abc", CompletingFieldText::Selection { 2, 3 } });
    EXPECT_EQ(selection(), (std::pair { 1, 4 }));
    field->apply({ "\U0001F600abc", std::nullopt });
    EXPECT_EQ(selection(), (std::pair { 4, 4 }));
}

TEST_F(CompletingTextFieldTests, ShouldApplyOnlyWhatChanges)
{
    using Selection = CompletingFieldText::Selection;
    field->apply({ "goo", std::nullopt });
    struct Row {
        const char* name;
        CompletingFieldText next;
        std::optional<CompletingFieldText> previous;
        bool applies;
    } rows[] = {
        { "other text", { "google.com", Selection { 3, 7 } }, CompletingFieldText { "goo", std::nullopt }, true },
        { "same text, no selection: the caret stays", { "goo", std::nullopt }, CompletingFieldText { "goo", Selection { 0, 3 } }, false },
        { "first value with a selection", { "goo", Selection { 1, 2 } }, std::nullopt, true },
        { "same selection as before", { "goo", Selection { 1, 2 } }, CompletingFieldText { "goo", Selection { 1, 2 } }, false },
        { "another selection", { "goo", Selection { 0, 3 } }, CompletingFieldText { "goo", Selection { 1, 2 } }, true },
        { "before without a selection", { "goo", Selection { 1, 2 } }, CompletingFieldText { "goo", std::nullopt }, true },
        { "before with other text", { "goo", Selection { 1, 2 } }, CompletingFieldText { "go", Selection { 1, 2 } }, true },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(field->shouldApply(row.next, row.previous), row.applies);
    }
}

TEST_F(CompletingTextFieldTests, TakesTheFocusWhenItEntersAWindow)
{
    // Where the text cursor goes follows the window's keyboard focus, which
    // any other test's window on the shared display may take.
    TAVRO_ON_PRIVATE_DISPLAY();
    for (bool selectsAll : { true, false }) {
        SCOPED_TRACE(selectsAll);
        Gtk::Window window;
        auto* focusing = Gtk::make_managed<CompletingTextField>();
        focusing->apply({ "example.com", std::nullopt });
        focusing->setSelectsAllOnFocus(selectsAll);
        focusing->set_position(0);
        window.set_child(*focusing);
        window.present();
        // The window's own first focus selects everything; the field's focus
        // step comes after it and has the last word.
        auto placed = [&] {
            int start = 0, end = 0;
            bool selected = focusing->get_selection_bounds(start, end);
            return selectsAll ? selected && start == 0 && end == 11 : !selected && focusing->get_position() == 11;
        };
        EXPECT_TRUE(runMainLoopUntil([&] { return window.get_focus() == focusing && placed(); }));
    }
}

TEST_F(CompletingTextFieldTests, AFieldThatLeavesBeforeItsTurnIsNotFocused)
{
    Gtk::Window window;
    Gtk::Box box;
    window.set_child(box);
    window.present();
    {
        CompletingTextField leaving;
        box.append(leaving);
        box.remove(leaving);
    }
    auto* staying = Gtk::make_managed<CompletingTextField>();
    box.append(*staying);
    // The staying field's turn comes after the one the dead field asked for.
    ASSERT_TRUE(runMainLoopUntil([&] { return window.get_focus() == staying; }));
}

} // namespace
} // namespace tavro::testing
