// The settings window over real widgets: opening it writes nothing, it is
// one window that follows the navigation, the Privacy pane shows the real
// blocking state and the real outcome of a clearing, Remove All reaches the
// answers the live pages read, and the General and Appearance panes write
// only what the person picks.
#include "SettingsFixture.h"
#include "support/RenderedWindow.h"

#include "deepsearch/LocalModelServer.h"
#include "design/TavroSwitch.h"
#include "settings/AcknowledgementsSheet.h"
#include "library/ClearDataConfirmation.h"
#include "settings/AppearanceSettings.h"
#include "settings/ArchiveChoice.h"
#include "settings/GeneralSettings.h"
#include "settings/PrivacySettings.h"
#include "settings/PrivacySettingsModel.h"
#include "settings/ProgramCredits.h"
#include "settings/SettingsRow.h"
#include "settings/SidebarSidePicker.h"
#include "settings/WebsiteSettings.h"
#include "settings/WebsiteSettingsModel.h"
#include "settings/WindowPicture.h"
#include "settings/WindowStyleTiles.h"
#include "site/SitePermissionStore.h"
#include "store/AppearancePreferences.h"
#include "store/HistoryEntry.h"
#include "store/LibraryVisit.h"
#include "store/WebsiteDataClearing.h"

#include <gtkmm/button.h>
#include <gtkmm/dropdown.h>

using namespace tavro;
using namespace tavro::testing;
using namespace std::chrono_literals;

namespace {

// Drives the settings window through its real widgets, then reads the result back from the stored
// settings, the navigation, the models and the live pages' answers. A test usually opens the
// window, shows a pane through the navigation, presses a button and answers the confirmation that
// comes up, letting the main loop settle between steps because widgets and tasks catch up there.
// The SettingsRulesTest cases need no window: they check the rules for choices, sentences and
// sizes directly. Tests that change GTK's shared settings put them back at the end.
class SettingsWindowTest : public SettingsFixture {
protected:
    // Goes through the navigation, not the pane's widget, and settles so that the pane has taken
    // up its state before a test reads it.
    void showPane(SettingsNavigation::Pane pane)
    {
        navigation->setPane(pane);
        settle();
    }

    // Answers the confirmation that is up as the person would by clicking.
    void answer(const char* response)
    {
        // The settings window must be open, as current() is used unchecked. A missing dialog fails
        // the test, but ASSERT_TRUE returns from this helper alone and the caller goes on.
        auto* dialog = SettingsWindow::current()->confirmationDialog();
        ASSERT_TRUE(dialog);
        adw_message_dialog_response(dialog, response);
        settle();
    }
};

// What a click does: the button's own handler, then its observers.
void press(Gtk::Widget& button)
{
    // The signal goes out even if the button is insensitive, so a test that cares about
    // sensitivity has to check it separately.
    g_signal_emit_by_name(button.gobj(), "clicked");
}

// Stands in for the engine's part of a clearing: it removes nothing and answers with the flag,
// which is read when the task runs, so a test sets it before confirming.
class EngineClearing : public WebsiteDataClearing {
public:
    bool succeeds = true;
    Task<bool> removeData(Date, std::vector<std::string>) override { co_return succeeds; }
};

} // namespace

TEST_F(SettingsWindowTest, OpeningEveryPaneAndClosingLeavesTheSettingsFilesByteIdentical)
{
    // Values the panes show differently from what is stored: an engine of
    // an older version, hours between two choices, blocking off.
    standard->set("searchEngine", "altavista");
    standard->set("archiveAfterHours", 18);
    standard->set("contentBlockingEnabled", false);
    standard->set("mac.windowStyle", "solid");
    standard->set("blockingAllowlist", nlohmann::json::array({ "news.example" }));
    // A model address another machine would answer: shown as refused, left stored.
    standard->set(LocalModelServer::addressKey, "http://192.168.1.5:8080");
    livePages->sitePermissions().setDecision(true, SitePermissions::Kind::camera, "call.example");
    // Taken after the last deliberate change. fileOf flushes first, so these are the complete
    // files that opening and closing must leave alone.
    auto standardBefore = fileOf(*standard);
    auto answersBefore = fileOf(*answers);
    // Without these checks two missing files would compare as equal and the test would pass on
    // nothing.
    ASSERT_NE(standardBefore, "(no file)");
    ASSERT_NE(answersBefore, "(no file)");

    auto& window = openSettings();
    // Filling a picker changes its selection just as a person's pick does, so the pane has to tell
    // the two apart. If it wrote back what it shows, 18 hours would become 12 and the comparison
    // at the end would fail.
    EXPECT_EQ(window.general().enginePicker().get_selected(), 0u) << "an unknown engine shows as Google";
    EXPECT_EQ(window.general().archivePicker().get_selected(), 1u) << "18 hours shows as 12 Hours";
    for (auto pane : SettingsNavigation::allPanes)
        showPane(pane);
    EXPECT_FALSE(window.privacy().blockingSwitch().isOn());
    window.general().showAcknowledgements();
    settle();
    GList* toplevels = gtk_window_list_toplevels();
    for (auto* item = toplevels; item; item = item->next) {
        if (gtk_widget_has_css_class(GTK_WIDGET(item->data), "acknowledgements-sheet"))
            gtk_window_close(GTK_WINDOW(item->data));
    }
    g_list_free(toplevels);
    settle();
    gtk_window_destroy(window.toplevel());
    settle();

    // The flush inside fileOf brings out a write that was still waiting when the window closed.
    EXPECT_EQ(fileOf(*standard), standardBefore);
    EXPECT_EQ(fileOf(*answers), answersBefore);
    // Showing the login switch must not create the autostart entry either.
    EXPECT_FALSE(std::filesystem::exists(loginItem->entryFile()));
}

TEST_F(SettingsWindowTest, OpeningAgainRaisesTheOneWindowOnThePlaceAskedFor)
{
    auto& window = openSettings();
    auto* toplevel = window.toplevel();
    showPane(SettingsNavigation::Pane::appearance);
    // From here the first window's reference and pointer are dead; the checks below use the
    // reopened one.
    gtk_window_destroy(toplevel);
    settle();

    // The pane last shown is kept for the run.
    auto& reopened = openSettings();
    // The navigation belongs to the fixture and outlives the window, which is how the pane
    // survives the closing.
    EXPECT_EQ(navigation->pane(), SettingsNavigation::Pane::appearance);
    EXPECT_TRUE(reopened.appearance().get_mapped());

    // "Clear History…" while it shows another pane: the same window, on
    // Privacy, with the clearing confirmation up.
    navigation->showClearData();
    auto& again = openSettings();
    // Comparing addresses shows that the same object was raised, not an equal one built in its
    // place.
    EXPECT_EQ(&again, &reopened);
    EXPECT_EQ(settingsWindowCount(), 1);
    EXPECT_TRUE(again.privacy().get_mapped());
    ASSERT_TRUE(again.confirmationDialog());
    EXPECT_TRUE(gtk_widget_has_css_class(GTK_WIDGET(again.confirmationDialog()), "clear-data-confirmation"));

    // Choosing a pane in the window is what the navigation remembers.
    answer("cancel");
    EXPECT_EQ(navigation->confirmation(), std::nullopt);
    // Switches the stack that holds the panes directly, leaving the navigation out. This tests the
    // opposite direction from showPane: the window has to report the change to the navigation.
    adw_view_stack_set_visible_child_name(
        ADW_VIEW_STACK(gtk_widget_get_parent(GTK_WIDGET(again.websites().gobj()))), "websites");
    EXPECT_EQ(navigation->pane(), SettingsNavigation::Pane::websites);
}

TEST_F(SettingsWindowTest, TheWindowKeepsOneSizeOnEveryPane)
{
    // A second space and a stored site give the lists some content, so that panes of differing
    // content are compared.
    store->createSpace("Work", SpaceTheme::fromText("ocean+violet@60"), "briefcase");
    livePages->sitePermissions().setDecision(true, SitePermissions::Kind::camera, "call.example");
    auto& window = openSettings();
    auto* toplevel = GTK_WIDGET(window.toplevel());
    std::optional<std::pair<int, int>> first;
    // Each pane twice, in both directions: the size may not depend on the
    // pane shown before.
    auto panes = std::vector(SettingsNavigation::allPanes.begin(), SettingsNavigation::allPanes.end());
    // With panes A, B and C the walk is A B C C B A, so a pane is reached from either neighbour,
    // and the last one also from itself.
    panes.insert(panes.end(), SettingsNavigation::allPanes.rbegin(), SettingsNavigation::allPanes.rend());
    for (auto pane : panes) {
        showPane(pane);
        settle();
        std::pair size { gtk_widget_get_width(toplevel), gtk_widget_get_height(toplevel) };
        if (!first)
            first = size;
        // Compared with the first size and not the previous one, so a slow drift would show too.
        EXPECT_EQ(size, *first) << "on pane " << int(pane);
    }
}

TEST_F(SettingsWindowTest, ThePrivacySwitchShowsTheStoredStateEvenAfterAnotherWindowChangedIt)
{
    auto& window = openSettings();
    showPane(SettingsNavigation::Pane::privacy);
    // The reference is kept across pane changes, so the checks below are about one switch that
    // refreshes and not about a rebuilt one.
    auto& blocking = window.privacy().blockingSwitch();
    EXPECT_TRUE(blocking.isOn());

    // Another window's setup turns blocking off while the pane is away.
    showPane(SettingsNavigation::Pane::general);
    // Writes the stored setting behind the pane's back; the pane takes it up when it is shown
    // again.
    blocker->setEnabled(false);
    showPane(SettingsNavigation::Pane::privacy);
    EXPECT_FALSE(blocking.isOn());
    // With blocking off there is nothing to update the lists for, so the button is insensitive.
    EXPECT_FALSE(window.privacy().updateButton().get_sensitive());

    // Turned on by the person: written and prepared again.
    press(blocking);
    // The press starts work that finishes on the main loop, so the stored value is waited for.
    ASSERT_TRUE(runMainLoopUntil([&] { return blocker->isEnabled(); }));
    EXPECT_TRUE(blocking.isOn());
    // The fake counts calls to reload and not calls to setEnabled, so the direct change above does
    // not add to it.
    EXPECT_EQ(blocker->reloads, 1);

    // Shown on while another window turned it off, then switched off by the
    // person: nothing to write or prepare, but the switch shows off.
    blocker->setEnabled(false);
    press(blocking);
    settle();
    EXPECT_FALSE(blocking.isOn());
    // The model must agree with the switch, or the pane would show one state and act on another.
    EXPECT_FALSE(window.privacyModel()->isBlocking());
    EXPECT_EQ(blocker->reloads, 1);
}

TEST_F(SettingsWindowTest, AClearingReportsWhatItRemoved)
{
    auto engine = std::make_shared<EngineClearing>();
    // Has to be in place before the first clearing, which asks the store for the website data's
    // part.
    store->setWebsiteData(engine);
    auto& window = openSettings();
    showPane(SettingsNavigation::Pane::privacy);
    EXPECT_FALSE(window.privacy().clearRow().detailLabel().get_visible()) << "no clearing yet, no detail";

    // One clearing per row: what fails, the range picked, then the sentence, alert and history
    // expected. In the second row the engine would succeed, yet nothing is removed, because the
    // store goes first and its failed save ends the clearing.
    struct Row {
        bool engineSucceeds;
        bool saveFails;
        ClearRange range;
        const char* note;
        // The alert that tells of a failure, or none.
        const char* alert;
        bool historyRemoved;
    } rows[] = {
        // The store removes its part first: an engine that fails after it
        // leaves the history removed, and the words say so.
        { false, false, ClearRange::lastHour, "History cleared, but some website data couldn’t be removed.",
            "History was cleared, but some website data couldn’t be removed. Try again, or quit and open Tavro again.",
            true },
        { true, true, ClearRange::today, "Couldn’t clear. Nothing was removed.",
            "Nothing was removed. Try again, or quit and open Tavro again.", false },
        { true, false, ClearRange::today, "History and website data from today cleared.", nullptr, true },
        { true, false, ClearRange::allTime, "All history and website data cleared.", nullptr, true },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.note);
        // One minute old, so it lies inside the last hour, the first range tried. The second
        // round's failed save leaves its entry behind, and the third round has to remove that one
        // along with its own.
        store->modelContext()->insert(std::make_shared<HistoryEntry>(*Url::parse("https://recent.example/"), "Page", clock - 1min));
        ASSERT_TRUE(store->save());
        engine->succeeds = row.engineSucceeds;
        // Set after the entry is saved, since that save would fail too, and switched off again
        // below before the next round saves.
        store->modelContext()->setSaveFailureForTesting(row.saveFails);
        // Forgets the previous round's outcome; otherwise the wait below would end at once on the
        // old result.
        window.privacyModel()->setLastClear(std::nullopt);
        press(window.privacy().clearButton());
        settle();
        ASSERT_EQ(navigation->confirmation(), SettingsNavigation::Confirmation::clearData);
        auto* dialog = window.confirmationDialog();
        ASSERT_TRUE(dialog);
        // The range has to be chosen before the answer, which starts the clearing with whatever is
        // chosen then.
        ClearDataConfirmation::choose(dialog, row.range);
        answer("clear");
        EXPECT_EQ(navigation->confirmation(), std::nullopt) << "the sheet closes before the clearing runs";
        ASSERT_TRUE(runMainLoopUntil([&] { return window.privacyModel()->lastClear().has_value(); }));
        store->modelContext()->setSaveFailureForTesting(false);
        EXPECT_EQ(window.privacy().clearRow().detailLabel().get_text(), row.note);
        EXPECT_EQ(store->visitRows(10).empty(), row.historyRemoved);
        // The failure's own alert says the same, and goes with the test's answer.
        std::vector<std::string> alerts;
        // Collects the failure alerts by style class and destroys them, so that the next round
        // counts its own alerts and no leftovers.
        GList* toplevels = gtk_window_list_toplevels();
        for (auto* item = toplevels; item; item = item->next) {
            if (!gtk_widget_has_css_class(GTK_WIDGET(item->data), "clear-data-failure"))
                continue;
            alerts.emplace_back(adw_message_dialog_get_body(ADW_MESSAGE_DIALOG(item->data)));
            gtk_window_destroy(GTK_WINDOW(item->data));
        }
        g_list_free(toplevels);
        // Comparing whole lists also catches a second alert, or one after a clearing that
        // succeeded.
        EXPECT_EQ(alerts, row.alert ? std::vector<std::string> { row.alert } : std::vector<std::string> {});
        settle();
    }
}

TEST_F(SettingsWindowTest, RemoveAllForgetsTheAnswersTheLivePagesReadAndPutsEverySiteUnderBlocking)
{
    // This is the store the live pages ask, not a copy, so the checks after the removal see what a
    // page would be told.
    auto& permissions = livePages->sitePermissions();
    permissions.setDecision(true, SitePermissions::Kind::camera, "call.example");
    permissions.setDecision(false, SitePermissions::Kind::downloads, "files.example");
    blocker->setAllowlist({ "news.example" });
    auto& window = openSettings();
    showPane(SettingsNavigation::Pane::websites);
    auto& model = *window.websitesModel();
    std::vector<std::string> hosts;
    for (auto& site : model.sites())
        hosts.push_back(site.host);
    // The list joins two sources: the first two hosts come from the stored answers and the third
    // from the blocking allow list.
    EXPECT_EQ(hosts, (std::vector<std::string> { "call.example", "files.example", "news.example" }));
    EXPECT_TRUE(window.websites().removeAllButton().get_sensitive());

    // Cancel changes nothing.
    press(window.websites().removeAllButton());
    settle();
    answer("cancel");
    EXPECT_EQ(model.sites().size(), 3u);
    // Still true, so cancelling kept the answer itself and not just the row in the list.
    EXPECT_EQ(permissions.decision(SitePermissions::Kind::camera, "call.example"), true);

    press(window.websites().removeAllButton());
    settle();
    answer("remove");
    // The store every live page asks has forgotten at once.
    EXPECT_EQ(permissions.decision(SitePermissions::Kind::camera, "call.example"), std::nullopt);
    // A refusal is stored as false; nullopt means that no answer is left, so the site is not
    // simply refused from now on.
    EXPECT_EQ(permissions.decision(SitePermissions::Kind::downloads, "files.example"), std::nullopt);
    // The key itself is gone, not left behind holding an empty value.
    EXPECT_EQ(answers->find(SitePermissionStore::defaultsKey), nullptr);
    // With the allow list empty, no site is exempt from blocking.
    EXPECT_TRUE(blocker->allowlist().empty());
    EXPECT_TRUE(model.sites().empty());
    EXPECT_FALSE(window.websites().removeAllButton().get_sensitive());
    // An empty list keeps a height of 80, twice that of a list with one site.
    EXPECT_EQ(WebsiteSettings::listHeight(0), 80);
}

TEST_F(SettingsWindowTest, TheGeneralPaneWritesThePersonsPicksAndTurnsOpenAtLogin)
{
    auto& window = openSettings();
    auto& general = window.general();
    // Setting the selection on the dropdown counts as a pick, so it is written without a click.
    // Index 2 is stored as bing and index 3 as 168 hours.
    general.enginePicker().set_selected(2);
    general.archivePicker().set_selected(3);
    EXPECT_EQ(standard->stringForKey("searchEngine"), "bing");
    // The type matters as well as the number: seven days must be stored as the integer 168 (7
    // times 24), not as a text or a fraction.
    auto stored = standard->object("archiveAfterHours");
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->is_number_integer());
    EXPECT_EQ(*stored, 168);

    press(general.loginSwitch());
    // The entry goes to the fixture's scratch autostart folder, so the real login items stay
    // untouched.
    EXPECT_TRUE(std::filesystem::exists(loginItem->entryFile()));
    EXPECT_TRUE(general.loginSwitch().isOn());
    // Removed behind the program's back: the switch shows it when the
    // pane appears again.
    std::filesystem::remove(loginItem->entryFile());
    showPane(SettingsNavigation::Pane::appearance);
    showPane(SettingsNavigation::Pane::general);
    EXPECT_FALSE(general.loginSwitch().isOn());
}

// The Appearance pane says where this desktop puts the window buttons, as
// its decoration layout says, and follows a change of it; it names the
// menu item that edits a space as the main menu has it.
TEST_F(SettingsWindowTest, TheAppearanceWordsFitThisDesktop)
{
    auto* settings = gtk_settings_get_default();
    gchar* before = nullptr;
    // Returns a copy that this test has to free. The setting is shared by the whole process, so
    // the old layout is put back after the rows.
    g_object_get(settings, "gtk-decoration-layout", &before, nullptr);
    auto& window = openSettings();
    showPane(SettingsNavigation::Pane::appearance);
    auto texts = [&] {
        std::vector<std::string> shown;
        // A std::function because the visitor calls itself for the children.
        std::function<void(GtkWidget*)> visit = [&](GtkWidget* widget) {
            // Looks at the label's own visible flag and not its parents', so a label in a hidden
            // box would still be listed.
            if (GTK_IS_LABEL(widget) && gtk_widget_get_visible(widget))
                shown.emplace_back(gtk_label_get_text(GTK_LABEL(widget)));
            for (auto* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
                visit(child);
        };
        visit(GTK_WIDGET(window.appearance().gobj()));
        return shown;
    };
    // The return type is spelled out because one path returns a string and the other a literal. A
    // hidden or missing sentence gives "(none)".
    auto buttonsSentence = [&]() -> std::string {
        for (auto& text : texts())
            if (text.starts_with("The window buttons"))
                return text;
        return "(none)";
    };
    // The colon parts the left side from the right, and close, minimize and maximize are what
    // count as window buttons. So "close:menu" is left, since a menu is no window button,
    // "close:maximize" is both sides, and "icon:appmenu" has none and shows no sentence.
    struct Row {
        const char* layout;
        const char* sentence;
    } rows[] = {
        { "appmenu:minimize,maximize,close", "The window buttons stay at the top right." },
        { ":close", "The window buttons stay at the top right." },
        { "close,minimize,maximize:", "The window buttons stay at the top left." },
        { "close:menu", "The window buttons stay at the top left." },
        { "close:maximize", "The window buttons stay at the top left and right." },
        { "icon:appmenu", "(none)" },
    };
    for (auto& row : rows) {
        g_object_set(settings, "gtk-decoration-layout", row.layout, nullptr);
        settle();
        EXPECT_EQ(buttonsSentence(), row.sentence) << row.layout;
    }
    g_object_set(settings, "gtk-decoration-layout", before, nullptr);
    g_free(before);

    // Read again after the layout is restored, so these are the words for the desktop's own
    // layout.
    auto shown = texts();
    EXPECT_NE(std::find(shown.begin(), shown.end(),
                  "Each space has its own colours. Change them here, or choose Edit Space… in the main menu."),
        shown.end());
    // No label may send the person to a File menu, as the sentence above names the main menu.
    for (auto& text : shown)
        EXPECT_EQ(text.find("File ›"), std::string::npos) << text;
}

TEST_F(SettingsWindowTest, TheAppearancePaneChoosesStyleAndSideAndRunsTheSetupAgainWithoutAWindow)
{
    auto& window = openSettings();
    showPane(SettingsNavigation::Pane::appearance);
    // The registry's live preferences and the stored text are both checked, as a pick has to reach
    // each of them.
    auto appearance = settingsRegistry->appearance();
    press(window.appearance().tiles().tile(WindowStyle::seeThrough));
    EXPECT_EQ(appearance->windowStyle(), WindowStyle::seeThrough);
    EXPECT_EQ(standard->stringForKey("mac.windowStyle"), "seeThrough");
    press(window.appearance().sidePicker().segment(SidebarSide::right));
    EXPECT_EQ(appearance->sidebarSide(), SidebarSide::right);
    EXPECT_TRUE(window.appearance().sidePicker().segment(SidebarSide::right).get_active());
    EXPECT_FALSE(window.appearance().sidePicker().segment(SidebarSide::left).get_active());

    // No browser window: the next one made starts the setup, one is asked
    // for, and the settings close.
    int requested = 0;
    // Takes the place of opening a browser window: the request is counted and no window appears.
    settingsRegistry->requestWindow = [&] { ++requested; };
    GtkWidget* button = nullptr;
    // Searches depth first by widget name and stops at the first match, as the loop ends once a
    // button is found.
    std::function<void(GtkWidget*)> find = [&](GtkWidget* widget) {
        if (g_strcmp0(gtk_widget_get_name(widget), "show-setup-again") == 0)
            button = widget;
        for (auto* child = gtk_widget_get_first_child(widget); child && !button; child = gtk_widget_get_next_sibling(child))
            find(child);
    };
    find(GTK_WIDGET(window.appearance().gobj()));
    ASSERT_TRUE(button);
    g_signal_emit_by_name(button, "clicked");
    EXPECT_TRUE(settingsRegistry->owesSetupAgain);
    EXPECT_EQ(requested, 1);
    // The closing may take a few turns of the main loop, so it is waited for.
    EXPECT_TRUE(runMainLoopUntil([] { return SettingsWindow::current() == nullptr; }));
}

TEST_F(SettingsWindowTest, TheAcknowledgementsNameTheLibrariesAndUnfoldLicencesByName)
{
    std::vector<std::string> names;
    for (auto& credit : ProgramCredits::all())
        names.push_back(credit.name);
    // The filter lists' credit comes first in the list.
    EXPECT_EQ(names.front(), Acknowledgement::filterLists().name);
    for (auto* library : { "WebKitGTK", "GTK", "libadwaita", "GLib", "libsoup", "SQLite", "ICU", "JSON for Modern C++", "{fmt}" })
        EXPECT_NE(std::find(names.begin(), names.end(), library), names.end()) << library;

    // Two entries share a name and have a notice, and the third has none. That covers both the
    // missing button and the unfolding by name.
    auto withNotice = Acknowledgement::filterLists();
    withNotice.notice = "the licence";
    auto* sheet = AcknowledgementsSheet::open(nullptr, { withNotice, withNotice, Acknowledgement::filterLists() });
    settle();
    // These pointers are kept across the toggle below, so the sheet has to relabel its buttons in
    // place and not rebuild them.
    auto toggles = withClass(*sheet, "licence-toggle");
    EXPECT_EQ(toggles.size(), 2u) << "an entry without a notice has no Show Licence button";
    // The name belongs to both entries, so one call unfolds both and both labels change.
    sheet->toggleNotice(withNotice.name);
    settle();
    for (auto* toggle : toggles)
        EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(toggle)), "Hide Licence");
    sheet->close();
    settle();
}

TEST(SettingsRulesTest, TheArchiveChoiceIsTheNearestWithTiesToTheShorter)
{
    auto defaults = UserDefaults::inMemory("ArchiveChoice." + Uuid::random().string());
    // The stored hours go to the nearest of 12, 24 and 168. 18 is 6 from both 12 and 24 and takes
    // 12; 96 is 72 from both 24 and 168 and takes 24; 97 is 73 from 24 but 71 from 168 and takes
    // 168. Zero, negatives and text that is no number mean never, while a missing value means 12
    // hours.
    struct Row {
        const char* name;
        std::optional<nlohmann::json> stored;
        ArchiveChoice shown;
    } rows[] = {
        { "nothing stored", std::nullopt, ArchiveChoice::twelveHours },
        { "zero", 0, ArchiveChoice::never },
        { "negative", -5, ArchiveChoice::never },
        { "not a number", "soon", ArchiveChoice::never },
        { "one hour", 1, ArchiveChoice::twelveHours },
        { "tie of 12 and 24", 18, ArchiveChoice::twelveHours },
        { "thirty", 30, ArchiveChoice::oneDay },
        { "tie of 24 and 168", 96, ArchiveChoice::oneDay },
        { "just past the tie", 97, ArchiveChoice::sevenDays },
        { "far beyond", 10000, ArchiveChoice::sevenDays },
        { "a number text", "30", ArchiveChoice::oneDay },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        // All rows share one suite, so a row without a value has to remove what the row before it
        // stored.
        if (row.stored)
            defaults->set(archiveAfterHoursKey, *row.stored);
        else
            defaults->remove(archiveAfterHoursKey);
        EXPECT_EQ(storedArchiveChoice(*defaults), row.shown);
    }
    // This conversion is exact and does not round: 48 is no choice of its own, although as stored
    // hours it would show as one day.
    EXPECT_EQ(archiveChoiceFromRawValue(168), ArchiveChoice::sevenDays);
    EXPECT_EQ(archiveChoiceFromRawValue(48), std::nullopt);
}

TEST(SettingsRulesTest, PrivacySentences)
{
    // A fixed moment, so the ages below do not depend on when the test runs.
    Date now = Date(std::chrono::seconds(1'800'000'000));
    // Ages are rounded down: 2 hours and 5 minutes read as 2 hours. Under a minute is "just now",
    // and so is a date in the future, which a changed clock can produce.
    struct Row {
        const char* name;
        std::optional<Date> updated;
        const char* status;
    } rows[] = {
        { "never", std::nullopt, "Filter lists not downloaded yet." },
        { "59 seconds", now - 59s, "Filter lists last updated just now." },
        { "in the future", now + 1h, "Filter lists last updated just now." },
        { "60 seconds", now - 60s, "Filter lists last updated 1 minute ago." },
        { "two hours", now - 2h - 5min, "Filter lists last updated 2 hours ago." },
        { "a day", now - 25h, "Filter lists last updated yesterday." },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(PrivacySettingsModel::filterListStatusText(row.updated, now), row.status);
    }

    // The note depends on the last outcome and the flag passed in, so the model needs neither of
    // its collaborators here.
    auto model = PrivacySettingsModel::make(nullptr, nullptr);
    EXPECT_EQ(model->clearNote(true), "");
    // An outcome given a range alone counts as a success.
    model->setLastClear(PrivacySettingsModel::ClearOutcome { ClearRange::lastTwoDays });
    EXPECT_EQ(model->clearNote(true), "History and website data from today and yesterday cleared.");
    model->setLastClear(PrivacySettingsModel::ClearOutcome { ClearRange::allTime, ClearResult::websiteDataLeft });
    EXPECT_EQ(model->clearNote(true), "History cleared, but some website data couldn’t be removed.");
    // The flag wins over the stored outcome: the last clearing is still set here, but the note
    // speaks of the unreadable tabs.
    EXPECT_EQ(model->clearNote(false),
        "Tavro could not read your saved tabs. Nothing can be cleared until you quit and open Tavro again.");
}

TEST(SettingsRulesTest, WindowPicturePlacesThePageCardBySideAndStyle)
{
    using Rect = WindowPicture::Rect;
    // At a width of 100 the card runs from 25 to 98, leaving a margin of 2, and its bottom edge is
    // at 2 + 58.5 = 60.5.
    auto glass = WindowPicture::layout(100, WindowStyle::glassControls, SidebarSide::left);
    EXPECT_EQ(glass.pageCard, (Rect { 25, 2, 73, 58.5 }));
    EXPECT_FALSE(glass.sidebarCard);
    // Here the sidebar is a card too: it runs from 2 to 25, a gap of 2 follows, and the page card
    // runs from 27 to 98. The sidebar's content is inset by 2.2 on both sides, so it starts at 4.2
    // and is 23 - 4.4 = 18.6 wide.
    auto sidebar = WindowPicture::layout(100, WindowStyle::glassSidebar, SidebarSide::left);
    EXPECT_EQ(sidebar.pageCard, (Rect { 27, 2, 71, 58.5 }));
    EXPECT_EQ(sidebar.sidebarCard, (Rect { 2, 2, 23, 58.5 }));
    EXPECT_NEAR(sidebar.sidebarContent.x, 4.2, 1e-9);
    EXPECT_NEAR(sidebar.sidebarContent.width, 18.6, 1e-9);
    EXPECT_NEAR(sidebar.sidebarContent.y, 8.5, 1e-9);
    // With the sidebar on the right the page card moves to the left margin and ends at 75. The
    // solid style starts it 5.5 lower, at 7.5, and its bottom edge stays at 60.5.
    auto solidRight = WindowPicture::layout(100, WindowStyle::solid, SidebarSide::right);
    EXPECT_EQ(solidRight.pageCard, (Rect { 2, 7.5, 73, 53 }));

    // Four tiles are split into rows. Fewer than one column counts as one, and 10 columns still
    // give a single row of four.
    struct Row {
        int columns;
        std::vector<size_t> rowSizes;
    } rows[] = { { 0, { 1, 1, 1, 1 } }, { -3, { 1, 1, 1, 1 } }, { 2, { 2, 2 } }, { 3, { 3, 1 } }, { 10, { 4 } } };
    for (auto& row : rows) {
        SCOPED_TRACE(row.columns);
        std::vector<size_t> sizes;
        for (auto& tiles : WindowStyleTiles::rows(row.columns))
            sizes.push_back(tiles.size());
        EXPECT_EQ(sizes, row.rowSizes);
    }
    // An empty list keeps 36. Six spaces give 221, which is six times 36 plus five gaps of 1, and
    // the height stops growing there.
    EXPECT_EQ(AppearanceSettings::spaceListHeight(0), 36);
    EXPECT_EQ(AppearanceSettings::spaceListHeight(6), 221);
    EXPECT_EQ(AppearanceSettings::spaceListHeight(9), 221);
    EXPECT_EQ(WebsiteSettings::listHeight(1), 40);
    // Seven sites give 7 times 40 plus six gaps of 1, or 286. Eight would need 327, so the limit
    // of 300 applies.
    EXPECT_EQ(WebsiteSettings::listHeight(7), 286);
    EXPECT_EQ(WebsiteSettings::listHeight(8), 300);
}

// The chosen tile's ring travels from the old tile to the new one, passing
// the places between; under Reduce Motion it never leaves either tile and the
// old ring fades as the new one appears.
TEST_F(SettingsWindowTest, TheStyleRingGlidesToTheChosenTileOrFadesAcrossUnderReduceMotion)
{
    // The second case starts from the tile where the first one ended.
    struct Case {
        bool animations;
        WindowStyle from, to;
    } cases[] = { { true, WindowStyle::glassControls, WindowStyle::solid },
        { false, WindowStyle::solid, WindowStyle::glassSidebar } };
    auto& window = openSettings();
    showPane(SettingsNavigation::Pane::appearance);
    auto& tiles = window.appearance().tiles();
    // Measured in the tiles' own coordinates, the ones the ring's frames are compared in below.
    auto frameOf = [&](WindowStyle style) {
        graphene_rect_t bounds {};
        EXPECT_TRUE(gtk_widget_compute_bounds(tiles.ringFrame(style).gobj(), GTK_WIDGET(tiles.gobj()), &bounds));
        return bounds;
    };
    for (auto& step : cases) {
        SCOPED_TRACE(step.animations);
        g_object_set(gtk_settings_get_default(), "gtk-enable-animations", gboolean(step.animations), nullptr);
        // Puts the ring on the starting tile and waits until it rests, so movement left from an
        // earlier choice is not taken for the one under test.
        press(tiles.tile(step.from));
        EXPECT_TRUE(runMainLoopUntil([&] { return !tiles.ring().isMoving(); }, 60s));
        graphene_rect_t old = frameOf(step.from), chosen = frameOf(step.to);
        // Tiles one above the other would leave no horizontal places between, and the check for
        // passing them would mean nothing.
        ASSERT_NE(old.origin.x, chosen.origin.x);

        press(tiles.tile(step.to));
        EXPECT_EQ(settingsRegistry->appearance()->windowStyle(), step.to);
        bool passedBetween = false, leftTheTiles = false;
        // The condition doubles as the observer: it looks at the rings on each turn of the loop,
        // gathers what it saw in the two flags, and ends once the ring rests.
        EXPECT_TRUE(runMainLoopUntil(
            [&] {
                for (auto& ring : tiles.ring().rings()) {
                    float x = ring.frame.origin.x;
                    bool onATile = graphene_rect_equal(&ring.frame, &old) || graphene_rect_equal(&ring.frame, &chosen);
                    leftTheTiles |= !onATile;
                    // Strictly between: with tiles at 0 and 200, a ring at 120 counts and one at 0
                    // or 200 does not.
                    passedBetween |= std::min(old.origin.x, chosen.origin.x) < x
                        && x < std::max(old.origin.x, chosen.origin.x);
                }
                return !tiles.ring().isMoving();
            },
            60s));
        // Gliding must set both flags. A fade keeps its rings on the two tiles, so both must stay
        // false.
        EXPECT_EQ(passedBetween, step.animations);
        EXPECT_EQ(leftTheTiles, step.animations);
        auto rest = tiles.ring().rings();
        // A ring that has faded out may still be listed with no opacity, so those are dropped
        // before counting; exactly one must remain.
        std::erase_if(rest, [](auto& ring) { return ring.opacity == 0; });
        ASSERT_EQ(rest.size(), 1u);
        EXPECT_TRUE(graphene_rect_equal(&rest[0].frame, &chosen));
        EXPECT_EQ(rest[0].opacity, 1.0);

        // Drawn: the stroke's middle shows the sunset colour on the chosen
        // tile's top edge and nothing of it on the one left.
        auto* shown = dynamic_cast<Gtk::Window*>(tiles.get_root());
        ASSERT_TRUE(shown);
        settle();
        auto rendered = renderWindow(*shown);
        ASSERT_TRUE(rendered);
        // Samples the middle of the top edge, 1 below the frame's top, where the ring's stroke
        // runs.
        auto onNew = rendered->at(tiles.ringFrame(step.to), chosen.size.width / 2, 1);
        auto onOld = rendered->at(tiles.ringFrame(step.from), old.size.width / 2, 1);
        ASSERT_TRUE(onNew && onOld);
        EXPECT_NEAR(onNew->red, 0.95, 0.06);
        EXPECT_NEAR(onNew->green, 0.68, 0.06);
        EXPECT_NEAR(onNew->blue, 0.53, 0.06);
        // The ring's red is about 0.95, so a value under 0.6 shows that no stroke is left on the
        // old tile.
        EXPECT_LT(onOld->red, 0.6);
    }
    // This setting is shared by the whole process too; left off, it would take the animations away
    // from later tests.
    g_object_set(gtk_settings_get_default(), "gtk-enable-animations", TRUE, nullptr);
}
