// The Quick Search field between the card and the text widget: which keys
// become the card's, when a caret move accepts a shown completion, what an
// edit reports, when it takes the focus; and typing that completes from the
// history of a seeded store.
#include "QuickSearchWidgetTesting.h"

#include "quicksearch/QuickSearchField.h"
#include "quicksearch/QuickSearchModel.h"
#include "store/HistoryEntry.h"
#include "store/StoreFixture.h"
#include "support/MainLoop.h"

#include <gdk/gdkkeysyms.h>
#include <glibmm/main.h>
#include <gtkmm/box.h>
#include <gtkmm/window.h>
#include <gtest/gtest.h>

namespace tavro::testing {
namespace {

using Key = QuickSearchField::Key;
using Handling = QuickSearchField::Handling;
using Modifier = Gdk::ModifierType;

// This table calls the static handlingFor directly, so it needs neither a widget nor a display and
// sits outside the fixture below. An empty {} is a default KeyHandling, the result for a key the
// field leaves to the text or the window.
TEST(QuickSearchFieldKeys, ReturnCtrlReturnAndEscapeAreTheCardsUpAndDownStayInTheField)
{
    struct Row {
        const char* name;
        guint keyval;
        // Shift makes no difference to a plain Return. Alt or Super turns it into {}, and so does
        // a second modifier next to Ctrl: only Ctrl by itself gives deepSearch.
        Modifier state;
        // True while an input method has unfinished text. It outranks the key and its modifiers:
        // Return, Escape and Ctrl-Return all give {}, because the input method needs them to
        // finish or drop its text.
        bool composing;
        QuickSearchField::KeyHandling handling;
    } rows[] = {
        { "Return", GDK_KEY_Return, Modifier(0), false, { Handling::key, Key::return_ } },
        { "keypad Enter", GDK_KEY_KP_Enter, Modifier(0), false, { Handling::key, Key::return_ } },
        { "Shift-Return", GDK_KEY_Return, Modifier::SHIFT_MASK, false, { Handling::key, Key::return_ } },
        { "Escape", GDK_KEY_Escape, Modifier(0), false, { Handling::key, Key::escape } },
        { "Up", GDK_KEY_Up, Modifier(0), false, { Handling::keep, std::nullopt } },
        { "Down", GDK_KEY_Down, Modifier(0), false, { Handling::keep, std::nullopt } },
        { "keypad Down", GDK_KEY_KP_Down, Modifier(0), false, { Handling::keep, std::nullopt } },
        { "Return while composing", GDK_KEY_Return, Modifier(0), true, {} },
        { "Escape while composing", GDK_KEY_Escape, Modifier(0), true, {} },
        { "Ctrl-Return", GDK_KEY_Return, Modifier::CONTROL_MASK, false, { Handling::key, Key::deepSearch } },
        { "Ctrl and the keypad's Enter", GDK_KEY_KP_Enter, Modifier::CONTROL_MASK, false,
            { Handling::key, Key::deepSearch } },
        { "Ctrl-Return while composing", GDK_KEY_Return, Modifier::CONTROL_MASK, true, {} },
        { "Ctrl-Alt-Return is the window's", GDK_KEY_Return, Modifier::CONTROL_MASK | Modifier::ALT_MASK, false, {} },
        { "Ctrl-Shift-Return is the window's", GDK_KEY_Return, Modifier::CONTROL_MASK | Modifier::SHIFT_MASK, false,
            {} },
        { "Super-Return is the desktop's", GDK_KEY_Return, Modifier::SUPER_MASK, false, {} },
        { "Alt-Return", GDK_KEY_Return, Modifier::ALT_MASK, false, {} },
        { "Tab is the text's", GDK_KEY_Tab, Modifier(0), false, {} },
        { "Right is the text's", GDK_KEY_Right, Modifier(0), false, {} },
        { "a letter", GDK_KEY_a, Modifier(0), false, {} },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(QuickSearchField::handlingFor(row.keyval, row.state, row.composing), row.handling);
    }
}

// Builds on StoreFixture for the history test, which takes its store and clock from there. The
// other tests use the recorders below, filled by the callbacks that value() installs.
class QuickSearchFieldTests : public StoreFixture {
protected:
    void SetUp() override
    {
        // A skip raised in SetUp keeps the test body from running, so no widget is created without
        // a display.
        if (!prepareQuickSearchWidgets())
            GTEST_SKIP() << "no display";
    }

    // One entry per reported edit: the whole text after the edit, and whether a completion may be
    // offered for it.
    std::vector<std::pair<std::string, bool>> edits;
    int accepted = 0;
    std::vector<Key> keys;

    // Makes what a card would hand the field, with callbacks that only record. Nothing is sent
    // back in response, so what the field shows after an event is its own doing until a test calls
    // update. The callbacks hold this, so a field must not outlive the fixture. A test that leaves
    // focusRequest at 0 repeats the same request with each update.
    QuickSearchField::Value value(CompletingFieldText shown, int focusRequest = 0)
    {
        QuickSearchField::Value made;
        made.shown = std::move(shown);
        made.focusRequest = focusRequest;
        made.onEdit = [this](const std::string& text, bool allows) { edits.emplace_back(text, allows); };
        made.onAcceptCompletion = [this] { ++accepted; };
        made.onKey = [this](Key key) { keys.push_back(key); };
        return made;
    }

    static void settle()
    {
        bool turned = false;
        // A low-priority idle runs only once no source of higher priority is ready. An edit report
        // already queued at a higher priority has therefore arrived by the time settle returns,
        // which lets a test claim that nothing was reported.
        Glib::signal_idle().connect_once([&] { turned = true; }, Glib::PRIORITY_LOW);
        ASSERT_TRUE(runMainLoopUntil([&] { return turned; }));
    }

    // Returns start and end offsets in characters. Without a selection both are the caret, so {
    // 10, 10 } means a caret after the tenth character with nothing selected.
    static std::pair<int, int> selection(QuickSearchField& field)
    {
        int start = 0, end = 0;
        if (!field.get_selection_bounds(start, end))
            return { field.get_position(), field.get_position() };
        return { start, end };
    }

    // A typed character as the text enters it: over the selection, if any;
    // the edit is reported on the next turn of the main loop.
    static void typeCharacter(QuickSearchField& field, const char* character, int& editsSeen, const int& editsNow)
    {
        // The offered suffix is selected and has to go before the insertion. With
        // "weather.example.com" shown for "w", the range 1 to 19 is deleted and "i" then makes
        // "wi"; otherwise the old suffix would stay in the reported text.
        field.delete_selection();
        g_signal_emit_by_name(field.gobj(), "insert-at-cursor", character);
        // editsNow grows in the caller's onEdit while the loop runs. Comparing it with the last
        // count seen waits for this character's report, and catching up afterwards readies the
        // next call.
        ASSERT_TRUE(runMainLoopUntil([&] { return editsNow > editsSeen; }));
        editsSeen = editsNow;
    }
};

TEST_F(QuickSearchFieldTests, ReturnCtrlReturnAndEscapeGoToTheCardAsHandledKeys)
{
    QuickSearchField field(value({ "rain", std::nullopt }));
    // pressKey tells whether the key was handled, which is what stops GTK from passing it on.
    EXPECT_TRUE(pressKey(GTK_WIDGET(field.gobj()), GDK_KEY_Return));
    EXPECT_TRUE(pressKey(GTK_WIDGET(field.gobj()), GDK_KEY_KP_Enter));
    // Handled, so the window's own Escape does not run as well.
    EXPECT_TRUE(pressKey(GTK_WIDGET(field.gobj()), GDK_KEY_Escape));
    // Handled once, so the text does not act on it too.
    EXPECT_TRUE(pressKey(GTK_WIDGET(field.gobj()), GDK_KEY_Return, GDK_CONTROL_MASK));
    // Refused, and so absent from the list of keys below: four handled presses, four entries.
    EXPECT_FALSE(pressKey(GTK_WIDGET(field.gobj()), GDK_KEY_Return, GdkModifierType(GDK_CONTROL_MASK | GDK_ALT_MASK)));
    EXPECT_EQ(keys, (std::vector { Key::return_, Key::return_, Key::escape, Key::deepSearch }));

    // An input method that composes keeps them all.
    g_signal_emit_by_name(field.gobj(), "preedit-changed", "\u304b");
    // Composing began with the non-empty preedit above, so the same keys that were handled before
    // now go through.
    EXPECT_FALSE(pressKey(GTK_WIDGET(field.gobj()), GDK_KEY_Return));
    EXPECT_FALSE(pressKey(GTK_WIDGET(field.gobj()), GDK_KEY_Return, GDK_CONTROL_MASK));
    EXPECT_FALSE(pressKey(GTK_WIDGET(field.gobj()), GDK_KEY_Escape));
    // An empty preedit ends the composing. The count is still the four from before, so none of the
    // three presses reached onKey.
    g_signal_emit_by_name(field.gobj(), "preedit-changed", "");
    EXPECT_EQ(keys.size(), 4u);
}

TEST_F(QuickSearchFieldTests, ACaretMoveAcceptsAShownCompletionAndUpLeavesItSelected)
{
    QuickSearchField field(value({ "goo", std::nullopt }));
    // The model's selection is a start and a length, GTK's a start and an end: { 3, 7 } on the ten
    // characters of "google.com" becomes 3 to 10, all that follows the typed "goo".
    field.update(value({ "google.com", CompletingFieldText::Selection { 3, 7 } }));
    EXPECT_EQ(selection(field), (std::pair { 3, 10 }));

    // Up and Down count as handled even though the card gets no key. Left to the text, they could
    // move the caret, and a caret move accepts the completion.
    EXPECT_TRUE(pressKey(GTK_WIDGET(field.gobj()), GDK_KEY_Up));
    EXPECT_TRUE(pressKey(GTK_WIDGET(field.gobj()), GDK_KEY_Down));
    EXPECT_EQ(accepted, 0);
    EXPECT_EQ(selection(field), (std::pair { 3, 10 })) << "still offered, still selected";

    // Right: the completion becomes typed text and the caret goes to the end.
    g_signal_emit_by_name(field.gobj(), "move-cursor", GTK_MOVEMENT_VISUAL_POSITIONS, 1, FALSE);
    // The callback only counts and no update follows, so the field itself has put the caret at 10.
    EXPECT_EQ(accepted, 1);
    EXPECT_EQ(selection(field), (std::pair { 10, 10 }));

    // Without a completion on screen a move accepts nothing.
    field.update(value({ "google.com", std::nullopt }));
    // A step of -1 by buffer ends goes to the start of the text. The caret moves to 0 as usual,
    // and the count stays at 1.
    g_signal_emit_by_name(field.gobj(), "move-cursor", GTK_MOVEMENT_BUFFER_ENDS, -1, FALSE);
    EXPECT_EQ(accepted, 1);
    EXPECT_EQ(field.get_position(), 0);
}

TEST_F(QuickSearchFieldTests, EditsReportWhetherACompletionMayFollow)
{
    QuickSearchField field(value({ "", std::nullopt }));
    g_signal_emit_by_name(field.gobj(), "insert-at-cursor", "g");
    // The report comes on a later turn of the main loop, so the test has to wait for it.
    ASSERT_TRUE(runMainLoopUntil([&] { return edits.size() == 1; }));
    EXPECT_EQ(edits.back(), std::pair(std::string("g"), true));

    // The card shows a completion; Backspace removes it and may not offer one.
    field.update(value({ "google.com", CompletingFieldText::Selection { 1, 9 } }));
    // Gives a mistaken report of the applied text time to arrive; checking the count straight
    // after update would prove nothing.
    settle();
    EXPECT_EQ(edits.size(), 1u) << "applied text is never the person's edit";
    // Backspace deletes the selected range 1 to 10 and leaves "g", the same text as the first
    // edit. Only the flag differs, and it keeps the model from offering again what was just
    // removed.
    g_signal_emit_by_name(field.gobj(), "backspace");
    ASSERT_TRUE(runMainLoopUntil([&] { return edits.size() == 2; }));
    EXPECT_EQ(edits.back(), std::pair(std::string("g"), false));

    // Typing before the end offers nothing either.
    field.update(value({ "gle", std::nullopt }));
    // With the caret at 1 in "gle", the "o" makes "gole" and ends up before the last characters,
    // where a suffix could not follow it.
    field.set_position(1);
    g_signal_emit_by_name(field.gobj(), "insert-at-cursor", "o");
    ASSERT_TRUE(runMainLoopUntil([&] { return edits.size() == 3; }));
    EXPECT_EQ(edits.back(), std::pair(std::string("gole"), false));
}

TEST_F(QuickSearchFieldTests, TakesTheFocusWithItsTextSelectedOnEnteringAndOncePerNewRequest)
{
    Gtk::Window window;
    Gtk::Box box;
    Gtk::Text other;
    window.set_child(box);
    box.append(other);
    window.present();
    // The box owns the managed field, so the bare pointer is good for as long as the box holds it.
    // Request 7 is already set when the field is created.
    auto* field = Gtk::make_managed<QuickSearchField>(value({ "last search", std::nullopt }, 7));
    box.append(*field);
    // Entering the window is enough to take the focus, and all 11 characters of "last search" are
    // selected so that typing replaces them.
    ASSERT_TRUE(runMainLoopUntil([&] { return window.get_focus() == field && selection(*field) == std::pair(0, 11); }));

    other.grab_focus();
    // The number is still 7. If each update took the focus, any redraw of the card would pull it
    // away from another widget.
    field->update(value({ "last search", std::nullopt }, 7));
    settle();
    EXPECT_EQ(window.get_focus(), &other) << "the request at creation is not new";

    // A number that differs from the last one is a new request, and the text is selected again.
    field->update(value({ "last search", std::nullopt }, 8));
    ASSERT_TRUE(runMainLoopUntil([&] { return window.get_focus() == field; }));
    EXPECT_EQ(selection(*field), (std::pair { 0, 11 }));
    window.destroy();
}

TEST_F(QuickSearchFieldTests, TypingCompletesFromTheHistory)
{
    auto store = makeStore();
    for (auto [address, title, age] : { std::tuple("https://www.wikipedia.org/", "Wikipedia", 2),
             std::tuple("https://weather.example.com/today", "Weather", 1),
             std::tuple("https://news.example.org/", "News", 3) })
        store->modelContext()->insert(std::make_shared<HistoryEntry>(url(address), title, clock - std::chrono::hours(age)));
    QuickSearchModel model({ [] { return SearchEngine(SearchEngine::google); }, [this] { return clock; },
        [this, store] { return InlineCompletionIndex::fromStore(*store, clock); } });

    // The card's wiring: each edit goes to the model, and the field shows
    // what the model makes of it.
    std::unique_ptr<QuickSearchField> field;
    int editsNow = 0;
    // A std::function, because the callbacks call wired again to build the next Value. An edit
    // goes through model.edit, comes back as model.fieldText() and reaches the field by update,
    // with the same callbacks attached. onKey stays empty, as this test presses no keys.
    std::function<QuickSearchField::Value()> wired = [&] {
        QuickSearchField::Value made;
        made.shown = model.fieldText();
        made.onEdit = [&](const std::string& text, bool allows) {
            // Counted in the same callback that updates the field, so once typeCharacter's wait
            // sees the new count, the model's answer is already shown.
            ++editsNow;
            model.edit(text, allows);
            field->update(wired());
        };
        made.onAcceptCompletion = [&] {
            model.acceptCompletion();
            field->update(wired());
        };
        return made;
    };
    // The callbacks reach the field through this pointer, so it must be set before the first edit.
    field = std::make_unique<QuickSearchField>(wired());

    int editsSeen = 0;
    typeCharacter(*field, "w", editsSeen, editsNow);
    EXPECT_EQ(field->get_text(), "weather.example.com");
    // "weather.example.com" has 19 characters and one was typed. The page's path, /today, is not
    // part of the offer.
    EXPECT_EQ(selection(*field), (std::pair { 1, 19 })) << "the completed part is selected";

    typeCharacter(*field, "i", editsSeen, editsNow);
    EXPECT_EQ(field->get_text(), "wikipedia.org");
    EXPECT_EQ(selection(*field), (std::pair { 2, 13 }));

    // Typing on over the selection keeps completing.
    typeCharacter(*field, "k", editsSeen, editsNow);
    EXPECT_EQ(field->get_text(), "wikipedia.org");
    EXPECT_EQ(selection(*field), (std::pair { 3, 13 }));

    // End takes the offer; Return then opens it.
    g_signal_emit_by_name(field->gobj(), "move-cursor", GTK_MOVEMENT_DISPLAY_LINE_ENDS, 1, FALSE);
    // Accepting has moved the suffix into the model's own text, which until now held only the
    // typed "wik".
    EXPECT_EQ(model.text.get(), "wikipedia.org");
    EXPECT_EQ(selection(*field), (std::pair { 13, 13 }));
    EXPECT_EQ(model.submit(), QuickSearchModel::SubmitOutcome::openInTab(url("https://www.wikipedia.org/")));
}

} // namespace
} // namespace tavro::testing
