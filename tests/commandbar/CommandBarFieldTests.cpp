// The command bar field between its owner and the text widget: which keys
// become the model's, when a caret move accepts a completion, what an update
// applies, and when it takes the focus.
#include "CommandBarWidgetTesting.h"

#include "commandbar/CommandBarField.h"
#include "support/GtkTestEnvironment.h"
#include "support/MainLoop.h"

#include <gdk/gdkkeysyms.h>
#include <glibmm/main.h>
#include <gtkmm/window.h>
#include <gtest/gtest.h>
#include <gtkmm/box.h>

namespace tavro::testing {
namespace {

using Key = CommandBarField::Key;
using Modifier = Gdk::ModifierType;

// keyFor turns a key value, its modifiers and the composing flag into one of the model's keys, or
// nullopt to leave the key alone. Shift does not change Return but turns Tab into backtab; a
// Shift-Tab can come as ISO_Left_Tab or as Tab with the shift mask, so both have a row. Composing
// overrides a key that would otherwise map.
TEST(CommandBarFieldKeys, SixKeysGoToTheModel)
{
    struct Row {
        const char* name;
        guint keyval;
        Modifier state;
        bool composing;
        std::optional<Key> key;
    } rows[] = {
        { "Up", GDK_KEY_Up, Modifier(0), false, Key::up },
        { "Down", GDK_KEY_Down, Modifier(0), false, Key::down },
        { "Return", GDK_KEY_Return, Modifier(0), false, Key::return_ },
        { "keypad Enter", GDK_KEY_KP_Enter, Modifier(0), false, Key::return_ },
        { "Shift-Return", GDK_KEY_Return, Modifier::SHIFT_MASK, false, Key::return_ },
        { "Escape", GDK_KEY_Escape, Modifier(0), false, Key::escape },
        { "Tab", GDK_KEY_Tab, Modifier(0), false, Key::tab },
        { "Shift-Tab", GDK_KEY_ISO_Left_Tab, Modifier::SHIFT_MASK, false, Key::backtab },
        { "Shift-Tab without the left tab", GDK_KEY_Tab, Modifier::SHIFT_MASK, false, Key::backtab },
        { "Return while composing", GDK_KEY_Return, Modifier(0), true, std::nullopt },
        { "Escape while composing", GDK_KEY_Escape, Modifier(0), true, std::nullopt },
        { "Down while composing", GDK_KEY_Down, Modifier(0), true, std::nullopt },
        { "Ctrl-Return belongs to the window", GDK_KEY_Return, Modifier::CONTROL_MASK, false, std::nullopt },
        { "Alt-Down", GDK_KEY_Down, Modifier::ALT_MASK, false, std::nullopt },
        { "Right is the text's", GDK_KEY_Right, Modifier(0), false, std::nullopt },
        { "a letter", GDK_KEY_a, Modifier(0), false, std::nullopt },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(CommandBarField::keyFor(row.keyval, row.state, row.composing), row.key);
    }
}

// Records what the field reports through its callbacks, for a test to compare after driving the
// widget. The callbacks capture this fixture, so a field must be gone before the fixture is; the
// tests keep theirs in their own bodies or in a local window.
class CommandBarFieldTests : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!prepareWidgets())
            GTEST_SKIP() << "no display";
    }

    std::vector<std::pair<std::string, bool>> edits;
    int accepted = 0;
    std::vector<Key> keys;

    CommandBarField::Value value(CompletingFieldText shown, int focusRequest = 0, bool selectsAll = false)
    {
        CommandBarField::Value made;
        made.shown = std::move(shown);
        made.selectsAll = selectsAll;
        made.focusRequest = focusRequest;
        made.onEdit = [this](const std::string& text, bool mayComplete) { edits.emplace_back(text, mayComplete); };
        made.onAcceptCompletion = [this] { ++accepted; };
        made.onKey = [this](Key key) { keys.push_back(key); };
        return made;
    }

    // Lets the work already queued on the main loop run. GLib dispatches a source when no source
    // of a higher priority is ready, so this low-priority idle comes after idle work queued at the
    // default priority, and a test can then check that something did not happen.
    static void settle()
    {
        bool turned = false;
        Glib::signal_idle().connect_once([&] { turned = true; }, Glib::PRIORITY_LOW);
        ASSERT_TRUE(runMainLoopUntil([&] { return turned; }));
    }

    // Emits the signal that GTK's own key bindings emit for caret moves, so the field's handling
    // runs without a key event. A negative count moves back.
    static void moveCaret(CommandBarField& field, GtkMovementStep step, int count, bool extend)
    {
        g_signal_emit_by_name(field.gobj(), "move-cursor", step, count, gboolean(extend));
    }
};

TEST_F(CommandBarFieldTests, ACaretMoveAcceptsAShownCompletionOnce)
{
    CommandBarField field(value({ "goo", std::nullopt }));
    g_signal_emit_by_name(field.gobj(), "insert-at-cursor", "g");
    field.update(value({ "goog", std::nullopt }));
    moveCaret(field, GTK_MOVEMENT_VISUAL_POSITIONS, 1, false);
    EXPECT_EQ(accepted, 0) << "nothing is shown selected";

    field.update(value({ "google.com", CompletingFieldText::Selection { 4, 6 } }));
    struct Row {
        const char* name;
        GtkMovementStep step;
        int count;
        bool extend;
        bool accepts;
    } rows[] = {
        { "Right", GTK_MOVEMENT_VISUAL_POSITIONS, 1, false, true },
        { "Left", GTK_MOVEMENT_VISUAL_POSITIONS, -1, false, true },
        { "Shift-Right", GTK_MOVEMENT_VISUAL_POSITIONS, 1, true, true },
        { "Ctrl-Right", GTK_MOVEMENT_WORDS, 1, false, true },
        { "End", GTK_MOVEMENT_DISPLAY_LINE_ENDS, 1, false, true },
        { "Ctrl-End", GTK_MOVEMENT_BUFFER_ENDS, 1, false, true },
        { "a line down is not a caret move", GTK_MOVEMENT_DISPLAY_LINES, 1, false, false },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        accepted = 0;
        // Each row starts over from the same shown suffix and a zero count, or an acceptance or a
        // moved caret would carry into the next row. The update takes a location and a length,
        // select_region a start and an end: 4 and 6 become 4 and 10, the le.com after goog.
        field.update(value({ "google.com", CompletingFieldText::Selection { 4, 6 } }));
        field.select_region(4, 10);
        moveCaret(field, row.step, row.count, row.extend);
        EXPECT_EQ(accepted, row.accepts ? 1 : 0);
    }

    // The field still performs the move: Right leaves the caret at the end.
    field.select_region(4, 10);
    // Without extending, Right drops the selection and lands on its far edge, 10, which is the
    // length of google.com. A field that reported the acceptance but swallowed the move would
    // leave 4 to 10 selected.
    moveCaret(field, GTK_MOVEMENT_VISUAL_POSITIONS, 1, false);
    int start = 0, end = 0;
    EXPECT_FALSE(field.get_selection_bounds(start, end));
    EXPECT_EQ(field.get_position(), 10);
}

TEST_F(CommandBarFieldTests, UpdatesApplyTheModelsTextWithoutReportingIt)
{
    CommandBarField field(value({ "https://example.com/a", CompletingFieldText::Selection { 0, 5 } }));
    // The first value's selection waits for the focus step.
    int start = 0, end = 0;
    EXPECT_FALSE(field.get_selection_bounds(start, end));

    g_signal_emit_by_name(field.gobj(), "insert-at-cursor", "b");
    // The edit's report is waited for in the main loop, not expected at once. The b goes in at the
    // end of the text, so the edit may complete.
    ASSERT_TRUE(runMainLoopUntil([&] { return !edits.empty(); }));
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0], std::pair(std::string("https://example.com/ab"), true));

    field.update(value({ "https://example.com/abc", CompletingFieldText::Selection { 22, 1 } }));
    EXPECT_EQ(field.get_text(), "https://example.com/abc");
    // A report caused by the update could still be queued, so the loop turns before the count is
    // read again. It stays at the one insertion.
    settle();
    EXPECT_EQ(edits.size(), 1u);

    // Same text, no selection: the caret stays where the person put it.
    field.set_position(3);
    field.update(value({ "https://example.com/abc", std::nullopt }));
    EXPECT_EQ(field.get_position(), 3);
    EXPECT_EQ(edits.size(), 1u);
}

// A request is new when its number differs from the last one the field was given: 4 at creation, 4
// again moves nothing, 5 takes the focus.
TEST_F(CommandBarFieldTests, TakesTheFocusOncePerNewRequest)
{
    Gtk::Window window;
    Gtk::Box box;
    Gtk::Text other;
    window.set_child(box);
    box.append(other);
    window.present();
    auto* field = Gtk::make_managed<CommandBarField>(value({ "example.com", std::nullopt }, 4, true));
    box.append(*field);
    // Entering the window takes the focus by itself.
    ASSERT_TRUE(runMainLoopUntil([&] { return window.get_focus() == field; }));

    other.grab_focus();
    field->update(value({ "example.com", std::nullopt }, 4, true));
    // Idle work the update may have queued runs before this later turn.
    settle();
    EXPECT_EQ(window.get_focus(), &other) << "the request at creation is not new";

    field->update(value({ "example.com", std::nullopt }, 5, true));
    ASSERT_TRUE(runMainLoopUntil([&] { return window.get_focus() == field; }));
    // The new request also selects the whole text, as selectsAll is set: example.com has 11
    // characters, so the bounds are 0 and 11.
    int start = 0, end = 0;
    ASSERT_TRUE(field->get_selection_bounds(start, end));
    EXPECT_EQ(std::pair(start, end), std::pair(0, 11));
}

} // namespace
} // namespace tavro::testing
