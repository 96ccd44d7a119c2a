// The settings window and the guide under real keys (xdotool): Ctrl+, opens
// the settings from a window of the application and, pressed again, brings
// the same window forward; in a confirmation Return does not confirm and
// Escape cancels; Ctrl+? opens the guide; Escape and Ctrl+W close either
// window, except while the shortcut recorder takes the keys.
#include "../settings/SettingsFixture.h"

#include "app/WindowActions.h"
#include "settings/GeneralSettings.h"
#include "settings/GuideWindow.h"
#include "settings/PrivacySettings.h"
#include "settings/PrivacySettingsModel.h"
#include "settings/WebsiteSettings.h"
#include "settings/ShortcutRecorder.h"
#include "settings/WebsiteSettingsModel.h"
#include "site/SitePermissionStore.h"
#include "store/WebsiteDataClearing.h"
#include "support/RealInput.h"

#include <gdk/x11/gdkx.h>
#include <gtkmm/button.h>

using namespace tavro;
using namespace tavro::testing;
using namespace std::chrono_literals;

namespace {

// Stands in for the real clearing: it deletes nothing, counts each removal whatever its range or
// kinds, and reports success. A confirmation that went through by mistake therefore shows up as a
// count above zero.
class CountedClearing : public WebsiteDataClearing {
public:
    int removals = 0;
    Task<bool> removeData(Date, std::vector<std::string>) override
    {
        ++removals;
        co_return true;
    }
};

// Runs the settings and the guide in an application of its own, with a plain host window to press
// their keys from. Keys go to whichever window has the X focus, so a test calls focus before key,
// then waits for the effect or settles.
class SettingsKeyboardTest : public SettingsFixture {
protected:
    // Owned by the fixture and released in TearDown. It stays null when SetUp skips before making
    // it.
    GtkApplication* application = nullptr;
    GtkWindow* host = nullptr;

    void SetUp() override
    {
        SettingsFixture::SetUp();
        // A skip in the base's SetUp returns only from that function, so it has to be checked
        // again here.
        if (IsSkipped())
            return;
        // The display must be an X11 one, since focus asks GDK for the X id of a window's surface.
        if (!realInputAvailable() || !GDK_IS_X11_DISPLAY(gdk_display_get_default()))
            GTEST_SKIP() << "needs an X display and xdotool";
        // An application of its own that needs no bus, with the program's
        // keys and the action they run.
        application = registeredApplication("com.tavro.SettingsKeyboardTest");
        auto* action = g_simple_action_new("settings", nullptr);
        // The signal needs a plain function, which the plus sign makes of a lambda without
        // captures. The fixture travels as the user data instead, so it must be alive whenever the
        // action runs.
        g_signal_connect(action, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer self) {
            auto* test = static_cast<SettingsKeyboardTest*>(self);
            SettingsWindow::present(test->application, test->collaborators());
        }), this);
        g_action_map_add_action(G_ACTION_MAP(application), G_ACTION(action));
        // The action map holds a reference of its own, so the one from the constructor is given up
        // here.
        g_object_unref(action);
        auto* guide = g_simple_action_new("guide", nullptr);
        g_signal_connect(guide, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer self) {
            GuideWindow::present(static_cast<SettingsKeyboardTest*>(self)->application, [] {
                return new GuideWindow(TavroGuide::load(TavroGuide::Edition::direct),
                    GuideShortcutGroup::all(WindowActions::acceleratorsOf, std::nullopt));
            });
        }), this);
        g_action_map_add_action(G_ACTION_MAP(application), G_ACTION(guide));
        g_object_unref(guide);
        WindowActions::setAccelerators(application);

        // An application window, because the application's accelerators work in its windows; a
        // bare window would not pass ctrl+comma on to the action.
        host = GTK_WINDOW(gtk_application_window_new(application));
        gtk_window_set_default_size(host, 400, 300);
        gtk_window_present(host);
        // The surface that focus takes the X id from has to exist before any test begins.
        ASSERT_TRUE(runMainLoopUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(host)); }));
        settle();
    }

    // The host goes first and the application last, after the base's teardown, since the windows
    // were opened for that application. Both are null after an early skip.
    void TearDown() override
    {
        if (host)
            gtk_window_destroy(host);
        SettingsFixture::TearDown();
        if (application)
            g_object_unref(application);
    }

    // Gives a realized window the keyboard. xdotool returns once the X server has moved the focus,
    // but GTK learns of it from an event, so the main loop runs until the window counts itself
    // active.
    static void focus(GtkWindow* window)
    {
        auto xid = gdk_x11_surface_get_xid(gtk_native_get_surface(GTK_NATIVE(window)));
        runWhileLooping("xdotool windowfocus --sync " + std::to_string(xid));
        runMainLoopUntil([&] { return gtk_window_is_active(window); });
    }

    // Keys that happen to be held are lifted for the press, so "Escape" arrives without a stray
    // Ctrl. This does not wait for the application to act on the key; the caller does.
    static void key(const char* keys) { runWhileLooping(std::string("xdotool key --clearmodifiers ") + keys); }

    // Waits until the settings window is mapped, as presenting it does not mean it can take input
    // yet. The reference holds only until that window closes. The check is an EXPECT because an
    // ASSERT cannot be used in a function that returns a value.
    SettingsWindow& openedWindow()
    {
        EXPECT_TRUE(runMainLoopUntil([] {
            auto* window = SettingsWindow::current();
            return window && gtk_widget_get_mapped(GTK_WIDGET(window->toplevel()));
        }));
        settle();
        return *SettingsWindow::current();
    }
};

} // namespace

TEST_F(SettingsKeyboardTest, ControlCommaTwiceBringsTheOneSettingsWindowForward)
{
    focus(host);
    key("ctrl+comma");
    auto& window = openedWindow();
    auto* toplevel = window.toplevel();
    EXPECT_EQ(settingsWindowCount(), 1);

    // Focus goes back to the host so that the second press starts there, and so that the settings
    // window becoming active can only come from that press.
    focus(host);
    key("ctrl+comma");
    ASSERT_TRUE(runMainLoopUntil([&] { return gtk_window_is_active(toplevel); }));
    EXPECT_EQ(SettingsWindow::current()->toplevel(), toplevel);
    EXPECT_EQ(settingsWindowCount(), 1);
}

TEST_F(SettingsKeyboardTest, InAConfirmationReturnDoesNotConfirmAndEscapeCancels)
{
    auto clearing = std::make_shared<CountedClearing>();
    store->setWebsiteData(clearing);
    // One stored decision gives the list of sites one entry, so a "remove all" that went through
    // would show at the end as a missing decision and an empty list.
    livePages->sitePermissions().setDecision(true, SitePermissions::Kind::camera, "call.example");
    SettingsWindow::present(application, collaborators());
    auto& window = openedWindow();

    struct Row {
        const char* key;
        SettingsNavigation::Confirmation confirmation;
    } rows[] = {
        { "Return", SettingsNavigation::Confirmation::clearData },
        { "Escape", SettingsNavigation::Confirmation::clearData },
        { "Return", SettingsNavigation::Confirmation::removeAllSites },
        { "Escape", SettingsNavigation::Confirmation::removeAllSites },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(std::string(row.key) + (row.confirmation == SettingsNavigation::Confirmation::clearData ? " clear" : " remove all"));
        navigation->setConfirmation(row.confirmation);
        settle();
        auto* dialog = window.confirmationDialog();
        ASSERT_TRUE(dialog);
        focus(GTK_WINDOW(dialog));
        key(row.key);
        settle();
        // Compared as a string view, since comparing the bare pointers would compare addresses and
        // not letters.
        if (std::string_view(row.key) == "Return") {
            // Return may only have opened the range picker, which has the
            // focus; the Escapes that close the picker and then the sheet
            // come after it, so whatever Return did has happened by then.
            for (int press = 0; press < 2 && window.confirmationDialog(); ++press) {
                // If Return opened the picker, the first press closes it and the second closes the
                // sheet. If Return did nothing, the first press closes the sheet and the loop
                // stops there, as a further Escape would reach the settings window and close it.
                key("Escape");
                settle();
            }
        }
        ASSERT_TRUE(runMainLoopUntil([&] { return !window.confirmationDialog(); }));
        EXPECT_EQ(navigation->confirmation(), std::nullopt);
        settle();
    }
    // Checked once after all four rounds: the count adds up over them, so a single removal in any
    // round fails here.
    EXPECT_EQ(clearing->removals, 0);
    EXPECT_FALSE(window.privacyModel()->lastClear());
    EXPECT_EQ(livePages->sitePermissions().decision(SitePermissions::Kind::camera, "call.example"), true);
    EXPECT_EQ(window.websitesModel()->sites().size(), 1u);
}

// Clear History from a browser window while the settings are open behind
// it: the sheet comes up with the window brought forward, and a click on its
// Cancel reaches the sheet, not the settings beneath (this display has no
// window manager to keep a sheet above its window).
TEST_F(SettingsKeyboardTest, ClearingAskedWhileTheSettingsAreOpenTakesTheClickOnItsButton)
{
    auto clearing = std::make_shared<CountedClearing>();
    store->setWebsiteData(clearing);
    SettingsWindow::present(application, collaborators());
    auto& window = openedWindow();
    // The host takes the focus so that the settings are open but not in front when the clearing is
    // asked for.
    focus(host);

    navigation->showClearData();
    SettingsWindow::present(application, collaborators());
    auto* dialog = window.confirmationDialog();
    ASSERT_TRUE(dialog);
    // The dialog exists as soon as present returns, but it can be clicked only once it is mapped.
    ASSERT_TRUE(runMainLoopUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(dialog)); }));
    settleRealInput();
    GtkWidget* cancel = nullptr;
    // Searches the dialog's children depth first and stops at the first button labelled Cancel. It
    // is a std::function because the lambda has to call itself by name.
    std::function<void(GtkWidget*)> find = [&](GtkWidget* widget) {
        for (auto* child = gtk_widget_get_first_child(widget); child && !cancel; child = gtk_widget_get_next_sibling(child)) {
            // The label is null for a button that holds a widget instead of text, and g_strcmp0
            // accepts null. A button that does not match is searched inside like any other widget.
            if (GTK_IS_BUTTON(child) && g_strcmp0(gtk_button_get_label(GTK_BUTTON(child)), "Cancel") == 0)
                cancel = child;
            else
                find(child);
        }
    };
    find(GTK_WIDGET(dialog));
    ASSERT_TRUE(cancel);
    // Its title holds a question mark, which the input tool reads as a pattern.
    nameWindowForInput(GTK_WINDOW(dialog));
    settleRealInput();
    // The centre is taken after settling, when the button has its final place and size.
    auto [x, y] = surfaceCentre(cancel);
    ASSERT_TRUE(clickInWindow(GTK_WINDOW(dialog), x, y));
    EXPECT_TRUE(runMainLoopUntil([&] { return !window.confirmationDialog(); })) << "the click reached the sheet";
    EXPECT_EQ(navigation->confirmation(), std::nullopt);
    EXPECT_EQ(clearing->removals, 0);
}

TEST_F(SettingsKeyboardTest, CtrlQuestionOpensTheGuideAndEscapeOrCtrlWClosesItAndTheSettings)
{
    // Both closing keys are tried on both windows, since each window has to answer to them.
    struct Row {
        const char* window;
        const char* key;
    } rows[] = { { "settings", "Escape" }, { "settings", "ctrl+w" }, { "guide", "Escape" }, { "guide", "ctrl+w" } };
    for (auto& row : rows) {
        SCOPED_TRACE(std::string(row.window) + " " + row.key);
        bool settings = std::string_view(row.window) == "settings";
        GtkWindow* toplevel = nullptr;
        if (settings) {
            SettingsWindow::present(application, collaborators());
            toplevel = openedWindow().toplevel();
        } else {
            // The guide's own key opens it, as its table says.
            focus(host);
            key("ctrl+question");
            ASSERT_TRUE(runMainLoopUntil([] { return GuideWindow::shown() && GuideWindow::shown()->get_mapped(); }));
            toplevel = GuideWindow::shown()->gobj();
            settle();
        }
        focus(toplevel);
        key(row.key);
        // Each window counts as closed when its static accessor returns null.
        EXPECT_TRUE(runMainLoopUntil([&] { return settings ? !SettingsWindow::current() : !GuideWindow::shown(); }));
        settle();
        // The key was meant for the window in front. A Ctrl+W that also reached the host would
        // have closed it.
        EXPECT_TRUE(gtk_widget_get_mapped(GTK_WIDGET(host))) << "the window behind stays";
    }
}

TEST_F(SettingsKeyboardTest, WhileTheRecorderTakesTheKeysEscapeStopsItAndTheWindowStays)
{
    SettingsWindow::present(application, collaborators());
    auto& window = openedWindow();
    auto* toplevel = window.toplevel();
    auto* recorder = window.general().shortcutRecorder();
    ASSERT_TRUE(recorder);
    focus(toplevel);
    recorder->startRecording();
    ASSERT_TRUE(recorder->isRecording());

    // In the test before, this key closes the settings. Here nothing is meant to change, so there
    // is no condition to wait for, and settling gives a wrong close the time to happen before the
    // checks.
    key("ctrl+w");
    settle();
    EXPECT_EQ(SettingsWindow::current(), &window) << "a key the program uses rings, and the window stays";
    EXPECT_TRUE(recorder->isRecording());
    key("Escape");
    ASSERT_TRUE(runMainLoopUntil([&] { return !recorder->isRecording(); }));
    settle();
    EXPECT_EQ(SettingsWindow::current(), &window);
    EXPECT_TRUE(gtk_widget_get_mapped(GTK_WIDGET(toplevel)));

    // With the recording over, the same key belongs to the window again and closes it, which shows
    // that the first Escape was taken by the recorder alone.
    key("Escape");
    EXPECT_TRUE(runMainLoopUntil([] { return !SettingsWindow::current(); }));
}
