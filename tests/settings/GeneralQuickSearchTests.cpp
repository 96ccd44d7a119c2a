// The General pane's Quick Search and Deep Search rows in the settings
// window: the shortcut's status and the desktop command, the tray switch,
// and the model address that is taken only on this computer.
#include "SettingsFixture.h"

#include "deepsearch/LocalModelServer.h"
#include "design/TavroSwitch.h"
#include "settings/DesktopWords.h"
#include "settings/GeneralSettings.h"
#include "settings/SettingsRow.h"
#include "settings/ShortcutRecorder.h"

#include <gtkmm/entry.h>

using namespace tavro;
using namespace tavro::testing;

namespace {

using Result = GlobalHotKey::RegistrationResult;

// The settings window is opened by general() and not by SetUp, so a test can first change what the
// window is built from, as the one without Quick Search does.
class GeneralQuickSearchTest : public SettingsFixture {
protected:
    GeneralSettings& general() { return openSettings().general(); }

    static std::string detailOf(SettingsRow& row)
    {
        // A hidden label counts as no detail at all, whatever text it still holds. Comparing the
        // text alone would miss a label that was filled but never shown.
        return row.detailLabel().get_visible() ? std::string(row.detailLabel().get_text()) : std::string();
    }
};

} // namespace

TEST_F(GeneralQuickSearchTest, TheShortcutRowSaysWhenTheKeyIsTakenOrFailedAndAlwaysNamesTheCommand)
{
    auto& pane = general();
    ASSERT_TRUE(pane.shortcutRow());
    // With the key registered the detail is the command alone. The states below put a reason in
    // front of it, and the last one returns to this text.
    EXPECT_EQ(detailOf(*pane.shortcutRow()), DesktopWords::quickSearchCommand);
    EXPECT_NE(std::string(DesktopWords::quickSearchCommand).find("tavro --toggle-quick-search"), std::string::npos);

    // Alt+Space is the window menu of most desktops.
    auto space = QuickSearchShortcut::defaultShortcut();
    // The fixture's Quick Search refuses a pair of key and modifiers found in this set. Nothing
    // changes until updateRegistration tries the shortcut again.
    quickSearch->taken.insert({ space.keyCode, space.modifiers });
    quickSearch->updateRegistration();
    auto detail = detailOf(*pane.shortcutRow());
    EXPECT_TRUE(detail.starts_with("Another app is using this shortcut. Choose a different one.")) << detail;
    EXPECT_NE(detail.find("--toggle-quick-search"), std::string::npos) << detail;

    // The taken entry has to go first, so that the failure is the only reason left for the row to
    // give.
    quickSearch->taken.clear();
    quickSearch->failing.insert({ space.keyCode, space.modifiers });
    quickSearch->updateRegistration();
    EXPECT_TRUE(detailOf(*pane.shortcutRow()).starts_with("The X server refused the key.")) << detailOf(*pane.shortcutRow());

    // A reason that already names the command is not followed by it again.
    quickSearch->result = { Result::failed, "This desktop offers no global shortcuts; use tavro --toggle-quick-search." };
    // The result is set by hand and the signal sent by hand, because updateRegistration would work
    // out a new result in its place. The exact comparison below shows that nothing is added to the
    // reason.
    quickSearch->registrationChanged.emit();
    EXPECT_EQ(detailOf(*pane.shortcutRow()), quickSearch->result.reason);

    // Registering again with nothing in the way must clear the reason from the same open pane,
    // without the window being opened anew.
    quickSearch->failing.clear();
    quickSearch->updateRegistration();
    EXPECT_EQ(detailOf(*pane.shortcutRow()), DesktopWords::quickSearchCommand);
    EXPECT_EQ(pane.shortcutRecorder()->button().get_label(), "Alt+Space");
}

TEST_F(GeneralQuickSearchTest, TheTraySwitchWritesThePersonsChangeAndFollowsTheItemsRemoval)
{
    auto& pane = general();
    ASSERT_TRUE(pane.traySwitch());
    EXPECT_TRUE(pane.traySwitch()->isOn());
    // The switch is on while the key is absent, so on is the default, and building the pane must
    // not turn that default into a stored choice.
    EXPECT_FALSE(standard->object(QuickSearchPreferences::showsMenuBarIconKey)) << "showing writes nothing";

    // Sends the signal a click sends, so the switch's own handler runs. The setting is then stored
    // as an explicit false, not removed.
    g_signal_emit_by_name(pane.traySwitch()->gobj(), "clicked");
    EXPECT_FALSE(pane.traySwitch()->isOn());
    EXPECT_EQ(standard->object(QuickSearchPreferences::showsMenuBarIconKey), nlohmann::json(false));

    // The tray item taken away turns the setting on elsewhere: the switch follows.
    quickSearch->stored.setShowsMenuBarIcon(true);
    // No main loop runs between the change and this check, so the switch has to follow within the
    // setter's call.
    EXPECT_TRUE(pane.traySwitch()->isOn());
}

TEST_F(GeneralQuickSearchTest, WithoutQuickSearchThereAreNoShortcutRows)
{
    // Must come before general(): the pane decides on these rows from whether Quick Search is
    // there when the window is built.
    quickSearch.reset();
    auto& pane = general();
    EXPECT_FALSE(pane.shortcutRow());
    EXPECT_FALSE(pane.traySwitch());
}

TEST_F(GeneralQuickSearchTest, TheModelAddressIsStoredOnlyWhenItNamesThisComputer)
{
    auto& pane = general();
    auto& entry = pane.modelAddressEntry();
    EXPECT_EQ(entry.get_text(), "");
    EXPECT_EQ(detailOf(pane.modelAddressRow()), GeneralSettings::modelAddressDetail);

    struct Case {
        const char* typed;
        std::optional<std::string> stored; // after it, none: no key
        bool refused;
    } cases[] = {
        { "http://127.0.0.1:8080", "http://127.0.0.1:8080", false },
        { "  http://localhost:11434 ", "http://localhost:11434", false },
        { "http://example.com:8080", "http://localhost:11434", true },
        { "http://10.0.0.2:8080", "http://localhost:11434", true },
        { "http://127.0.0.1.example.net:8080", "http://localhost:11434", true },
        { "unix:/run/model.sock", "unix:/run/model.sock", false },
        { "http://[::1]:8080", "http://[::1]:8080", false },
        { "", std::nullopt, false },
    };
    for (auto& row : cases) {
        entry.set_text(row.typed);
        // The signal that Return sends from an entry.
        g_signal_emit_by_name(entry.gobj(), "activate");
        // An absent key reads as none. Clearing the field therefore has to remove the key, where
        // storing an empty string would fail the last row.
        EXPECT_EQ(standard->stringForKey(LocalModelServer::addressKey), row.stored) << row.typed;
        // The detail and the error mark are checked on every row, so the accepted socket address
        // after three refusals also shows that both are taken back.
        EXPECT_EQ(detailOf(pane.modelAddressRow()),
            row.refused ? GeneralSettings::refusedModelAddress : GeneralSettings::modelAddressDetail)
            << row.typed;
        EXPECT_EQ(entry.has_css_class("error"), row.refused) << row.typed;
    }
}

TEST_F(GeneralQuickSearchTest, AnAddressTypedBeforeTheWindowClosesIsKept)
{
    // With the keyboard in the field, closing moves it out; a window closed
    // while another is the active one moves no keyboard at all.
    for (bool focused : { true, false }) {
        SCOPED_TRACE(focused ? "the field has the keyboard" : "no keyboard moves");
        // Without this the second pass would find the address stored by the first and prove
        // nothing.
        standard->remove(LocalModelServer::addressKey);
        auto& window = openSettings();
        auto& entry = window.general().modelAddressEntry();
        if (focused)
            entry.grab_focus();
        settle();
        entry.set_text("http://127.0.0.1:8081");
        // Nothing has sent "activate", so the close itself has to store the text.
        gtk_window_destroy(window.toplevel());
        settle();
        EXPECT_EQ(standard->stringForKey(LocalModelServer::addressKey), "http://127.0.0.1:8081");
    }
}
