// The window-wide keys: which presses each rule takes, held keys, and where
// the focus is when Escape comes.
#include "UiFixture.h"

#include "browser/KeyMonitors.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <webkit/webkit.h>

using namespace tavro;
using namespace tavro::testing;
using Rule = KeyMonitors::Rule;

// Tests the window-wide keys at two levels. The first test puts key values, modifiers and a held
// flag to the static rule and needs no window. The others build a KeyMonitors on a shown window
// and send it presses and releases by hand, so what the callbacks saw is the evidence: a count of
// toggles, a list of step directions, or the focus Escape was told of. A press stays held until
// its keycode is released, so a test that presses the same key again has to release it first to
// get a fresh press.
TEST(KeyMonitors, EachKeyNeedsExactlyItsModifiers)
{
    auto none = GdkModifierType(0);
    // Shift, Ctrl and Alt have to match exactly, while Caps Lock and a held mouse button are left
    // out of the comparison: Ctrl with button 1 down still toggles, but Ctrl with Alt does not.
    struct Row {
        const char* name;
        guint keyval;
        GdkModifierType modifiers;
        Rule expected;
    } rows[] = {
        { "Escape", GDK_KEY_Escape, none, Rule::escape },
        { "Escape with Caps Lock", GDK_KEY_Escape, GDK_LOCK_MASK, Rule::escape },
        { "Shift-Escape", GDK_KEY_Escape, GDK_SHIFT_MASK, Rule::passOn },
        { "Ctrl-Escape", GDK_KEY_Escape, GDK_CONTROL_MASK, Rule::passOn },
        { "Ctrl-S", GDK_KEY_s, GDK_CONTROL_MASK, Rule::toggleSidebar },
        { "Ctrl-S with a button held", GDK_KEY_s, GdkModifierType(GDK_CONTROL_MASK | GDK_BUTTON1_MASK), Rule::toggleSidebar },
        { "Ctrl-Shift-S", GDK_KEY_S, GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK), Rule::passOn },
        { "Ctrl-Alt-S", GDK_KEY_s, GdkModifierType(GDK_CONTROL_MASK | GDK_ALT_MASK), Rule::passOn },
        { "S alone", GDK_KEY_s, none, Rule::passOn },
        { "Ctrl-Alt-Down", GDK_KEY_Down, GdkModifierType(GDK_CONTROL_MASK | GDK_ALT_MASK), Rule::stepForward },
        { "Ctrl-Alt-Up", GDK_KEY_Up, GdkModifierType(GDK_CONTROL_MASK | GDK_ALT_MASK), Rule::stepBackward },
        { "Ctrl-Alt-Shift-Down", GDK_KEY_Down, GdkModifierType(GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SHIFT_MASK),
            Rule::passOn },
        { "Alt-Down", GDK_KEY_Down, GDK_ALT_MASK, Rule::passOn },
    };
    for (auto& row : rows)
        EXPECT_EQ(KeyMonitors::ruleFor(row.keyval, row.modifiers, false), row.expected) << row.name;
    // The same Ctrl-S that toggles above gives swallowRepeat once the key is already held.
    EXPECT_EQ(KeyMonitors::ruleFor(GDK_KEY_s, GDK_CONTROL_MASK, true), Rule::swallowRepeat);
}

TEST_F(UiFixture, HoldingCtrlSTogglesOnceAndSwallowsTheRepeats)
{
    auto* content = Gtk::make_managed<Gtk::Box>();
    auto& window = show(*content, 300, 200);
    KeyMonitors monitors(window.gobj());
    int toggles = 0;
    std::vector<bool> steps;
    monitors.onToggle = [&] { ++toggles; };
    monitors.onStep = [&](bool forward) { steps.push_back(forward); };

    // The hardware keycode is all that a release carries, so the press has to be sent with the
    // same one for the two to be paired.
    const guint sKey = 39;
    EXPECT_TRUE(monitors.handleKeyPress(GDK_KEY_s, sKey, GDK_CONTROL_MASK));
    EXPECT_TRUE(monitors.handleKeyPress(GDK_KEY_s, sKey, GDK_CONTROL_MASK)) << "a repeat is swallowed";
    EXPECT_EQ(toggles, 1);
    // Without this release the third press would count as one more repeat and the toggles would
    // stay at 1.
    monitors.handleKeyRelease(sKey);
    EXPECT_TRUE(monitors.handleKeyPress(GDK_KEY_s, sKey, GDK_CONTROL_MASK));
    EXPECT_EQ(toggles, 2);

    auto ctrlAlt = GdkModifierType(GDK_CONTROL_MASK | GDK_ALT_MASK);
    EXPECT_TRUE(monitors.handleKeyPress(GDK_KEY_Down, 116, ctrlAlt));
    EXPECT_TRUE(monitors.handleKeyPress(GDK_KEY_Up, 111, ctrlAlt));
    // Down reports true and Up false, in the order they were pressed.
    EXPECT_EQ(steps, (std::vector<bool> { true, false }));
    EXPECT_FALSE(monitors.handleKeyPress(GDK_KEY_a, 38, GDK_CONTROL_MASK)) << "other keys pass on";
}

TEST_F(UiFixture, EscapeIsToldWhereTheFocusIs)
{
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
    auto* entry = Gtk::make_managed<Gtk::Entry>();
    auto* search = Gtk::make_managed<Gtk::Entry>();
    // The style class is what sets this entry apart from the plain one above it.
    search->add_css_class(KeyMonitors::librarySearchClass);
    auto* button = Gtk::make_managed<Gtk::Button>("Button");
    auto* page = GTK_WIDGET(webkit_web_view_new());
    content->append(*entry);
    content->append(*search);
    content->append(*button);
    gtk_box_append(content->gobj(), page);
    gtk_widget_set_size_request(page, 100, 100);
    auto& window = show(*content, 400, 400);
    KeyMonitors monitors(window.gobj());
    std::optional<EscapeFocus> told;
    // The callback's answer. It is captured by reference, so setting it to true further down
    // changes what the same callback returns.
    bool uses = false;
    monitors.onEscape = [&](const EscapeFocus& focus) {
        told = focus;
        return uses;
    };

    // Moves the focus to a widget, presses and releases Escape there, and gives back what the
    // callback was told. It also checks that the press is swallowed just when the callback says it
    // used the key.
    auto escapeAt = [&](GtkWidget* widget) {
        gtk_widget_grab_focus(widget);
        settle();
        // Forgets the previous widget's answer, so that it can't be taken for this one's.
        told.reset();
        bool swallowed = monitors.handleKeyPress(GDK_KEY_Escape, 9, GdkModifierType(0));
        monitors.handleKeyRelease(9);
        EXPECT_EQ(swallowed, uses);
        // If the callback never ran, each flag reads as true, which trips the checks below that
        // expect a flag to be false.
        return told.value_or(EscapeFocus { true, true, true, true });
    };
    auto atEntry = escapeAt(GTK_WIDGET(entry->gobj()));
    EXPECT_TRUE(atEntry.textField);
    EXPECT_FALSE(atEntry.page || atEntry.librarySearch || atEntry.composing);
    auto atSearch = escapeAt(GTK_WIDGET(search->gobj()));
    EXPECT_TRUE(atSearch.librarySearch);
    auto atButton = escapeAt(GTK_WIDGET(button->gobj()));
    EXPECT_FALSE(atButton.textField || atButton.page);
    uses = true;
    auto atPage = escapeAt(page);
    EXPECT_TRUE(atPage.page);
    EXPECT_FALSE(atPage.textField);

    // An input method composing in the field: Escape belongs to it.
    gtk_widget_grab_focus(GTK_WIDGET(entry->gobj()));
    settle();
    // A GtkEntry hands the keyboard to the GtkText inside it, so the window's focus is that inner
    // widget, and it is the one that emits preedit-changed.
    auto* text = gtk_root_get_focus(GTK_ROOT(window.gobj()));
    ASSERT_TRUE(GTK_IS_TEXT(text));
    g_signal_emit_by_name(text, "preedit-changed", "ka");
    monitors.handleKeyPress(GDK_KEY_Escape, 9, GdkModifierType(0));
    ASSERT_TRUE(told);
    EXPECT_TRUE(told->composing);
    // An empty preedit text ends the composing. The release that follows makes the next Escape a
    // fresh press, which must then find the flag cleared.
    g_signal_emit_by_name(text, "preedit-changed", "");
    monitors.handleKeyRelease(9);
    monitors.handleKeyPress(GDK_KEY_Escape, 9, GdkModifierType(0));
    EXPECT_FALSE(told->composing);
}
