// The shortcut recorder with real key presses on a display of its own: what
// it takes, what it refuses with the bell, a combination another program
// holds, Escape, and the switch that turns Quick Search off.
#include "../browser/UiFixture.h"
#include "QuickSearchFakes.h"

#include "design/TavroSwitch.h"
#include "settings/ShortcutRecorder.h"
#include "support/PrivateDisplay.h"
#include "support/RealInput.h"

#include <X11/keysym.h>
#include <gdk/x11/gdkx.h>

using namespace tavro;
using namespace tavro::testing;

namespace {

using Combination = ShortcutRecorder::KeyCombination;
constexpr uint64_t ctrl = QuickSearchShortcut::control;
constexpr uint64_t alt = QuickSearchShortcut::alt;
constexpr uint64_t shift = QuickSearchShortcut::shift;

// Runs the recorder against a fake registration. A test calls showRecorder first, click to start
// recording, then typeRefused or typeEnding for a real key press, and reads the outcome from the
// controller: held is the hot key in force (empty while recording), stored and defaults are what
// was saved.
class ShortcutRecorderTest : public UiFixture {
protected:
    // Shared with the recorder through QuickSearchSettings, so a test sees what the recorder
    // registers and can set in advance which combinations will fail.
    std::shared_ptr<FakeQuickSearchRegistration> controller = std::make_shared<FakeQuickSearchRegistration>();
    // Null until showRecorder has run, and every helper below that touches it relies on that. The
    // window owns the widget; this is only a pointer to it.
    ShortcutRecorder* recorder = nullptr;
    Gtk::Window* window = nullptr;
    int beeps = 0;
    // Its address is handed to the shortcut callbacks as their data, so it has to stay in place
    // while the window can still receive keys.
    int menuKeyPresses = 0;

    // The recorder alone in a window that has the keyboard; false when
    // nothing gives windows the focus on this display.
    bool showRecorder()
    {
        // The function supplies the menus' accelerators, which the recorder must refuse. The first
        // test presses ctrl+shift+t and ctrl+l from this list.
        recorder = Gtk::make_managed<ShortcutRecorder>(QuickSearchSettings { controller },
            [] { return std::vector<std::string> { "<Control><Shift>t", "<Control>l", "F10" }; });
        recorder->beeped.connect([this] { ++beeps; });
        window = &show(*recorder, 300, 80);
        window->set_title("shortcut-recorder-test");
        // The program's menu keys, as the application gives every window
        // of its own: they must not act on a key being recorded.
        GtkEventController* menuKeys = gtk_shortcut_controller_new();
        // Capture phase runs from the window down to the focused widget, so these shortcuts are
        // offered a key early. A recorder that merely listened on its own button could lose the
        // key to them.
        gtk_event_controller_set_propagation_phase(menuKeys, GTK_PHASE_CAPTURE);
        gtk_shortcut_controller_set_scope(GTK_SHORTCUT_CONTROLLER(menuKeys), GTK_SHORTCUT_SCOPE_GLOBAL);
        // One key the recorder refuses and one it accepts, so a leak on either path raises the
        // count.
        for (auto* accelerator : { "<Control>q", "<Control><Alt>k" }) {
            gtk_shortcut_controller_add_shortcut(GTK_SHORTCUT_CONTROLLER(menuKeys),
                gtk_shortcut_new(gtk_shortcut_trigger_parse_string(accelerator),
                    gtk_callback_action_new(
                        [](GtkWidget*, GVariant*, gpointer data) {
                            ++*static_cast<int*>(data);
                            // TRUE tells GTK that the key was handled and goes no further.
                            return gboolean(TRUE);
                        },
                        &menuKeyPresses, nullptr)));
        }
        // The window takes ownership of the controller, so it is not released here.
        gtk_widget_add_controller(GTK_WIDGET(window->gobj()), menuKeys);
        // Real key presses go to the window with the focus. Without it nothing would arrive, so
        // the tests skip when this is false.
        return runMainLoopUntil([&] { return window->is_active(); });
    }

    // Presses a key as xdotool names it ("ctrl+alt+k") in the window and
    // waits until the recorder has shown what it made of it.
    void type(const char* key, std::function<bool()> handled)
    {
        // A failed ASSERT leaves only this helper, not the test that called it. The option
        // --clearmodifiers lifts modifiers already down, so just the named ones count.
        ASSERT_TRUE(xdotool({ "key", "--clearmodifiers", key }));
        // The key comes back through the X server some time after xdotool returns, hence the wait
        // for a visible effect and not a check straight away.
        EXPECT_TRUE(runMainLoopUntil(handled)) << key;
        settle();
    }
    // A key the recorder refuses: the bell, and recording goes on.
    void typeRefused(const char* key)
    {
        // Waits for a rise over the count so far, so the helper works however many bells came
        // before.
        int before = beeps;
        type(key, [&] { return beeps > before; });
        EXPECT_TRUE(recorder->isRecording()) << key;
    }
    // A key that ends the recording.
    void typeEnding(const char* key)
    {
        // True for an accepted key, a failed registration and Escape alike; the caller checks
        // which of them it was.
        type(key, [&] { return !recorder->isRecording(); });
    }

    static uint32_t keyCode(KeySym symbol)
    {
        // Shortcuts are stored by key code, and the code for a symbol depends on the keyboard
        // layout. It is asked of the running display, which must be an X11 one, and not written as
        // a number.
        return XKeysymToKeycode(gdk_x11_display_get_xdisplay(gdk_display_get_default()), symbol);
    }

    void click()
    {
        // Emits the signal directly, without a pointer. The same button starts a recording and
        // ends one.
        g_signal_emit_by_name(recorder->button().gobj(), "clicked");
        settle();
    }
};

} // namespace

TEST(ShortcutRecorderRules, MenuAcceleratorsBecomeCombinations)
{
    if (!initialiseGtkOnce())
        GTEST_SKIP() << "no display";
    // A Combination holds a key symbol, not a key code. Shift stays a separate bit:
    // "<Control><Shift>t" gives ctrl | shift with the small t. Modifiers with no key, or text that
    // does not parse, give no combination.
    struct Case {
        const char* accelerator;
        std::optional<Combination> expected;
    } cases[] = {
        { "<Control>comma", Combination { ctrl, GDK_KEY_comma } },
        { "<Primary>w", Combination { ctrl, GDK_KEY_w } },
        { "<Control><Shift>t", Combination { ctrl | shift, GDK_KEY_t } },
        { "<Control><Shift>Tab", Combination { ctrl | shift, GDK_KEY_Tab } },
        { "<Alt>Left", Combination { alt, GDK_KEY_Left } },
        { "F10", Combination { 0, GDK_KEY_F10 } },
        { "<Control>", std::nullopt },
        { "not an accelerator<", std::nullopt },
    };
    for (auto& row : cases)
        EXPECT_EQ(ShortcutRecorder::combination(row.accelerator), row.expected) << row.accelerator;
    EXPECT_TRUE(ShortcutRecorder::standardReserved().count({ ctrl, GDK_KEY_q }));
    EXPECT_TRUE(ShortcutRecorder::standardReserved().count({ ctrl, GDK_KEY_comma }));
    // Pins the size of the list, so adding or removing a reserved key means changing this number
    // too.
    EXPECT_EQ(ShortcutRecorder::standardReserved().size(), 12u);
    // Caps Lock is dropped: Control, Alt and Lock together give just ctrl | alt, so a shortcut
    // records the same with the lock on.
    EXPECT_EQ(ShortcutRecorder::modifierBits(GdkModifierType(GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_LOCK_MASK)), ctrl | alt);
    for (guint modifier : { GDK_KEY_Control_L, GDK_KEY_Alt_R, GDK_KEY_Super_L, GDK_KEY_ISO_Level3_Shift, GDK_KEY_Shift_L })
        EXPECT_TRUE(ShortcutRecorder::isModifierKey(modifier)) << modifier;
    EXPECT_FALSE(ShortcutRecorder::isModifierKey(GDK_KEY_space));
}

TEST_F(ShortcutRecorderTest, RecordsACombinationAndRingsForKeysItCannotTake)
{
    TAVRO_ON_PRIVATE_DISPLAY();
    if (!showRecorder())
        GTEST_SKIP() << "nothing gives the windows the focus on this display";
    EXPECT_EQ(recorder->button().get_label(), "Alt+Space");
    // Stops here if nothing was held at the start, since the release checked after the click would
    // then prove nothing.
    ASSERT_TRUE(controller->held);

    click();
    EXPECT_TRUE(recorder->isRecording());
    EXPECT_EQ(recorder->button().get_label(), "Type a Shortcut");
    EXPECT_FALSE(controller->held) << "the hot key is released while recording";

    // A key alone, with Shift only, the desktop's and the menus' own keys:
    // the bell, and recording goes on.
    for (auto* key : { "k", "shift+k", "ctrl+q", "ctrl+comma", "ctrl+shift+t", "ctrl+l" })
        typeRefused(key);
    // Six keys, one bell each. typeRefused only waits for a rise, so this total is what catches a
    // key that rings twice.
    EXPECT_EQ(beeps, 6);
    EXPECT_TRUE(recorder->isRecording());
    EXPECT_EQ(controller->stored.shortcut(), QuickSearchShortcut::defaultShortcut());

    typeEnding("ctrl+alt+k");
    QuickSearchShortcut recorded { keyCode(XK_k), ctrl | alt };
    EXPECT_EQ(controller->stored.shortcut(), recorded);
    // Compared after decoding, so the test does not depend on how the text is written.
    EXPECT_EQ(QuickSearchShortcut::decoded(controller->defaults->stringForKey(QuickSearchPreferences::shortcutKey).value_or("")), recorded);
    EXPECT_EQ(controller->held, recorded);
    EXPECT_EQ(recorder->button().get_label(), "Ctrl+Alt+K");
    EXPECT_EQ(beeps, 6);
    EXPECT_EQ(menuKeyPresses, 0) << "no key reached the window's shortcuts while recording";
    // Shows that the shortcuts do work on this window; otherwise the zero above could also come
    // from a controller that never fired.
    ASSERT_TRUE(xdotool({ "key", "--clearmodifiers", "ctrl+q" }));
    EXPECT_TRUE(runMainLoopUntil([&] { return menuKeyPresses == 1; })) << "they act again after it";

    // The current shortcut pressed while recording is recorded again, not
    // taken by the hot key.
    click();
    typeEnding("ctrl+alt+k");
    EXPECT_EQ(controller->held, recorded);
}

TEST_F(ShortcutRecorderTest, EscapeEndsWithoutAChangeButCtrlEscapeIsACandidate)
{
    TAVRO_ON_PRIVATE_DISPLAY();
    if (!showRecorder())
        GTEST_SKIP() << "nothing gives the windows the focus on this display";
    // Shift does not make Escape a shortcut, so both forms cancel. The second round also shows
    // that recording can start again after a cancel.
    for (auto* escape : { "Escape", "shift+Escape" }) {
        click();
        ASSERT_TRUE(recorder->isRecording());
        typeEnding(escape);
        EXPECT_EQ(controller->held, QuickSearchShortcut::defaultShortcut()) << "registered again after " << escape;
    }
    EXPECT_EQ(beeps, 0);
    EXPECT_EQ(controller->stored.shortcut(), QuickSearchShortcut::defaultShortcut());

    click();
    // With Control held, Escape is a key like the others and gets stored.
    typeEnding("ctrl+Escape");
    EXPECT_EQ(controller->stored.shortcut(), (QuickSearchShortcut { keyCode(XK_Escape), ctrl }));
    EXPECT_EQ(recorder->button().get_label(), "Ctrl+Escape");

    // A second click ends the recording as Escape does.
    click();
    click();
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(controller->held, (QuickSearchShortcut { keyCode(XK_Escape), ctrl }));
}

TEST_F(ShortcutRecorderTest, ACombinationAnotherProgramHoldsIsShownRefusedAndTheOldOneStays)
{
    TAVRO_ON_PRIVATE_DISPLAY();
    if (!showRecorder())
        GTEST_SKIP() << "nothing gives the windows the focus on this display";
    // Two different failures: Ctrl+Alt+J is held elsewhere and stays on the button as refused,
    // without a bell; Ctrl+Alt+F fails to register, rings and puts the old label back.
    controller->taken = { { keyCode(XK_j), ctrl | alt } };
    controller->failing = { { keyCode(XK_f), ctrl | alt } };

    click();
    typeEnding("ctrl+alt+j");
    EXPECT_EQ(recorder->refused(), (QuickSearchShortcut { keyCode(XK_j), ctrl | alt }));
    // The button shows the refused combination while the stored shortcut is still the default, so
    // the label alone does not tell what is in use.
    EXPECT_EQ(recorder->button().get_label(), "Ctrl+Alt+J");
    EXPECT_EQ(controller->registration().kind, GlobalHotKey::RegistrationResult::taken);
    EXPECT_EQ(controller->stored.shortcut(), QuickSearchShortcut::defaultShortcut());
    EXPECT_EQ(QuickSearchShortcut::decoded(controller->defaults->stringForKey(QuickSearchPreferences::shortcutKey).value_or("")),
        QuickSearchShortcut::defaultShortcut())
        << "the shortcut in use is stored again";
    EXPECT_EQ(beeps, 0);

    // A failed registration rings and changes nothing.
    click();
    EXPECT_FALSE(recorder->refused()) << "a new recording clears the refused one";
    typeEnding("ctrl+alt+f");
    // The first bell of this test, as the taken combination rang none.
    EXPECT_EQ(beeps, 1);
    EXPECT_FALSE(recorder->refused());
    EXPECT_EQ(controller->stored.shortcut(), QuickSearchShortcut::defaultShortcut());
    EXPECT_EQ(recorder->button().get_label(), "Alt+Space");

    // Refused again, then the control goes away: the shortcut in use is
    // registered again and the refusal forgotten.
    click();
    typeEnding("ctrl+alt+j");
    ASSERT_TRUE(recorder->refused());
    // Hiding the window stands for the control going away. Without this clean-up the default would
    // stay unregistered after the refusal.
    window->set_visible(false);
    settle();
    EXPECT_FALSE(recorder->refused());
    EXPECT_EQ(controller->registration().kind, GlobalHotKey::RegistrationResult::registered);
    EXPECT_EQ(controller->held, QuickSearchShortcut::defaultShortcut());
}

TEST_F(ShortcutRecorderTest, SuperCountsAndLeavingTheWindowEndsTheRecording)
{
    TAVRO_ON_PRIVATE_DISPLAY();
    if (!showRecorder())
        GTEST_SKIP() << "nothing gives the windows the focus on this display";
    click();
    // Shift with a key was refused in the first test, so Super is what makes this one acceptable.
    // It is pressed as super+shift but labelled Shift+Super: the label has an order of its own.
    typeEnding("super+shift+k");
    EXPECT_EQ(controller->stored.shortcut(), (QuickSearchShortcut { keyCode(XK_k), QuickSearchShortcut::super | shift }));
    EXPECT_EQ(recorder->button().get_label(), "Shift+Super+K");

    // Another window takes the keyboard: nothing is saved and the hot key
    // is back.
    click();
    ASSERT_FALSE(controller->held);
    auto* other = Gtk::make_managed<Gtk::Box>();
    auto& otherWindow = show(*other, 200, 100);
    // Waited for separately, so that a display which never moves the focus fails here and is not
    // blamed on the recorder.
    ASSERT_TRUE(runMainLoopUntil([&] { return otherWindow.is_active(); }));
    EXPECT_TRUE(runMainLoopUntil([&] { return !recorder->isRecording(); }));
    // What returns is the shortcut recorded above, not the default.
    EXPECT_EQ(controller->held, (QuickSearchShortcut { keyCode(XK_k), QuickSearchShortcut::super | shift }));
}

TEST_F(ShortcutRecorderTest, TurningQuickSearchOffDisablesTheButtonAndReleasesTheHotKey)
{
    TAVRO_ON_PRIVATE_DISPLAY();
    if (!showRecorder())
        GTEST_SKIP() << "nothing gives the windows the focus on this display";
    click();
    // Switching off in the middle of a recording is the harder case: other endings register the
    // hot key again, and here it must stay released.
    ASSERT_TRUE(recorder->isRecording());
    g_signal_emit_by_name(recorder->enabledSwitch().gobj(), "clicked");
    settle();
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_FALSE(controller->stored.isEnabled());
    // An explicit false is written; the key is not just removed.
    EXPECT_EQ(controller->defaults->object(QuickSearchPreferences::enabledKey), nlohmann::json(false));
    EXPECT_FALSE(recorder->button().get_sensitive());
    EXPECT_FALSE(controller->held);

    g_signal_emit_by_name(recorder->enabledSwitch().gobj(), "clicked");
    settle();
    EXPECT_TRUE(recorder->button().get_sensitive());
    // No recording was completed, so switching on brings back the default.
    EXPECT_EQ(controller->held, QuickSearchShortcut::defaultShortcut());
}
