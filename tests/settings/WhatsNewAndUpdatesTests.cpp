// The What's New pane over real widgets (the notes in their order with the
// installed one marked, the could-not-read text, dates only when they name
// a real day, the update card following the model and installing), and the
// General pane's update switch, which writes only on the person's change.
#include "SettingsFixture.h"

#include "design/TavroSwitch.h"
#include "updates/UpdateEngine.h"
#include "updates/UpdateModel.h"
#include "settings/GeneralSettings.h"
#include "settings/SettingsRow.h"
#include "settings/WhatsNewSettings.h"

#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <clocale>

using namespace tavro;
using namespace tavro::testing;

namespace {

// An updater that does no work of its own and keeps count. UpdateModel reads and writes its
// setting here, while updates reach the model through the tests' own apply and receiveNotes calls.
class SwitchingEngine : public UpdateEngine {
public:
    bool running = true;
    bool automatic = true;
    int settings = 0;
    int installs = 0;
    void start() override { }
    void check() override { }
    void installNow() override { ++installs; }
    bool hasUpdater() const override { return running; }
    bool automaticallyChecksForUpdates() const override { return automatic; }
    void setAutomaticallyChecksForUpdates(bool on) override
    {
        // Counted before running is looked at: with no updater a write still raises the count but
        // leaves automatic as it was, so whoever reads it back sees the old value.
        ++settings;
        if (running)
            automatic = on;
    }
};

// Every label's text under a widget, in tree order.
void collectTexts(Gtk::Widget& widget, std::vector<std::string>& texts)
{
    // Asks for the label's own visible flag. A hidden child is skipped below with everything under
    // it, so the list leaves out text in hidden parts of the tree.
    if (auto* label = dynamic_cast<Gtk::Label*>(&widget); label && label->get_visible())
        texts.push_back(label->get_text());
    // A widget's own text comes first, then its children from first to last. The test of the
    // notes' order depends on this.
    for (auto* child = widget.get_first_child(); child; child = child->get_next_sibling()) {
        if (child->get_visible())
            collectTexts(*child, texts);
    }
}

std::vector<std::string> textsOf(Gtk::Widget& widget)
{
    std::vector<std::string> texts;
    collectTexts(widget, texts);
    return texts;
}

bool contains(const std::vector<std::string>& texts, const std::string& wanted)
{
    // Matches a label's whole text; a longer label that merely contains the words does not count.
    return std::find(texts.begin(), texts.end(), wanted) != texts.end();
}

// The build may be absent, which the pane shows as "next build". The date is left out unless a
// test is about dates.
ReleaseNote note(std::string version, std::optional<int> build, std::vector<ReleaseNote::Change> changes,
                 std::optional<std::string> date = std::nullopt)
{
    return ReleaseNote { std::move(version), build, std::move(date), "Summary of " + version, std::move(changes) };
}

void press(Gtk::Widget& button)
{
    g_signal_emit_by_name(button.gobj(), "clicked");
}

// Shows a WhatsNewSettings pane over a model that talks to the counting engine. One window is
// tracked at a time, so a test that shows several panes calls closePane between them.
class WhatsNewAndUpdatesTest : public SettingsFixture {
protected:
    // Every model made by modelOn shares this engine, so its counts add up over the whole test.
    std::shared_ptr<SwitchingEngine> engine = std::make_shared<SwitchingEngine>();

    std::shared_ptr<UpdateModel> modelOn(UpdateChannel channel)
    {
        // The model gets the fixture's scheduler function for its timing, so the test's scheduler
        // is in charge of it.
        return UpdateModel::make(channel, engine, scheduler.scheduleFunction());
    }

    // A pane shown in a window of its own.
    WhatsNewSettings& showPane(std::shared_ptr<UpdateModel> updates, std::vector<ReleaseNote> notes,
                               InstalledVersion installed)
    {
        // The window owns the pane, so the reference returned here is good only until closePane.
        auto* pane = Gtk::make_managed<WhatsNewSettings>(std::move(updates), std::move(notes), std::move(installed));
        host_ = GTK_WINDOW(gtk_window_new());
        gtk_window_set_child(host_, GTK_WIDGET(pane->gobj()));
        gtk_window_present(host_);
        // A window is mapped some time after it is presented. Waiting for it lets the tests read a
        // pane that is really on screen.
        EXPECT_TRUE(runMainLoopUntil([&] { return pane->get_mapped(); }));
        settle();
        return *pane;
    }

    void closePane()
    {
        if (host_)
            gtk_window_destroy(host_);
        // Cleared so that a second call does nothing: TearDown calls this again after tests that
        // closed their pane themselves.
        host_ = nullptr;
        settle();
    }

    void TearDown() override
    {
        // The pane and its window go first, while what the base fixture provides is still there.
        closePane();
        SettingsFixture::TearDown();
    }

private:
    GtkWindow* host_ = nullptr;
};

const ReleaseNote::Change everywhere { "Faster tabs", false };
// The true flag marks a change that concerns direct copies only, so a store copy must not list it.
const ReleaseNote::Change directOnly { "Updates download quietly", true };

} // namespace

TEST_F(WhatsNewAndUpdatesTest, ListsTheNotesInstalledFirstAndSaysWhatIsMissing)
{
    struct Case {
        const char* name;
        std::vector<ReleaseNote> notes;
        InstalledVersion installed;
        UpdateChannel channel;
        // The installed build comes first, then the rest from newest to oldest, a note without a
        // build counting as newest. Builds 118, 120 and none with 120 installed give "2.1 (120)",
        // "2.2, next build", "2.0 (118)".
        std::vector<std::string> titles; // in the order shown
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    // With build 121 running and notes only up to 120, no note can be marked, so a line names the
    // running version instead. In the store case note 2.1 holds nothing but a direct-only change;
    // dropping that empties the note, and only 2.0 is left.
    std::vector<Case> cases {
        { "installed build among the notes",
            { note("2.0", 118, { everywhere }), note("2.1", 120, { everywhere }), note("2.2", std::nullopt, { everywhere }) },
            { "2.1", 120 }, UpdateChannel::direct, { "2.1 (120)", "2.2, next build", "2.0 (118)" }, { "Installed" },
            { "You have Tavro 2.1 (120)." } },
        { "running build above every note",
            { note("2.0", 118, { everywhere }), note("2.1", 120, { everywhere }) }, { "2.2", 121 },
            UpdateChannel::direct, { "2.1 (120)", "2.0 (118)" }, { "You have Tavro 2.2 (121)." }, { "Installed" } },
        { "store copy drops direct-only changes and a note left empty",
            { note("2.0", 118, { everywhere, directOnly }), note("2.1", 120, { directOnly }) }, { "2.0", 118 },
            UpdateChannel::store, { "2.0 (118)" }, { "Faster tabs", "Installed" }, { "Updates download quietly" } },
        { "no notes", {}, { "2.1", 120 }, UpdateChannel::direct, {},
            { "Tavro couldn\u2019t read its release notes." }, { "You have Tavro 2.1 (120)." } },
    };
    for (auto& test : cases) {
        SCOPED_TRACE(test.name);
        auto& pane = showPane(modelOn(test.channel), test.notes, test.installed);
        std::vector<std::string> titles;
        // The entries give the order the pane decided on; the label texts further down show that
        // it was also drawn that way.
        for (auto& entry : pane.entries())
            titles.push_back(entry.title());
        EXPECT_EQ(titles, test.titles);
        auto texts = textsOf(pane);
        // The titles are drawn in the same order.
        auto at = texts.begin();
        for (auto& title : test.titles) {
            // Each search starts where the last title was found, so a title drawn too early is
            // missed and fails the check.
            at = std::find(at, texts.end(), title);
            EXPECT_NE(at, texts.end()) << title;
        }
        for (auto& text : test.present)
            EXPECT_TRUE(contains(texts, text)) << text;
        for (auto& text : test.absent)
            EXPECT_FALSE(contains(texts, text)) << text;
        EXPECT_EQ(pane.updateCard(), nullptr);
        closePane();
    }
}

TEST_F(WhatsNewAndUpdatesTest, ShowsADateOnlyWhenItNamesARealDay)
{
    // A null locale only asks for the current one. The answer is copied because the next setlocale
    // call may overwrite it.
    const char* previous = std::setlocale(LC_TIME, nullptr);
    std::string saved = previous ? previous : "C";
    // Month names follow LC_TIME, so "February" can be expected only under a fixed locale.
    std::setlocale(LC_TIME, "C");
    EXPECT_EQ(WhatsNewSettings::dateText("2026-2-3"), "3 February 2026");
    // Three well-formed numbers are not enough: February has no 30th, so the text is empty. The
    // date above shows that leading zeros are not required.
    EXPECT_EQ(WhatsNewSettings::dateText("2026-02-30"), "");
    EXPECT_EQ(WhatsNewSettings::dateText("March 2026"), "");

    // The pane also works with no update model at all. One note has a real date and one an
    // impossible date, so a single date may appear.
    auto& pane = showPane(nullptr, { note("2.0", 118, { everywhere }, "2026-2-3"), note("1.9", 117, { everywhere }, "2026-02-30") },
        { "2.0", 118 });
    auto texts = textsOf(pane);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "3 February 2026"), 1);
    EXPECT_FALSE(contains(texts, "2026-02-30"));
    // The locale belongs to the whole process and later tests share it. The checks above are
    // EXPECTs, which carry on after a failure, so this line is still reached.
    std::setlocale(LC_TIME, saved.c_str());
}

TEST_F(WhatsNewAndUpdatesTest, TheUpdateCardFollowsTheModelAndInstalls)
{
    auto updates = modelOn(UpdateChannel::direct);
    auto& pane = showPane(updates, { note("2.1", 120, { everywhere }) }, { "2.1", 120 });
    EXPECT_EQ(pane.updateCard(), nullptr);

    // Ready with the notes of another version: the card says where they are.
    updates->receiveNotes({ { "2.2", "125" }, std::string("Older notes") });
    // Build 130 is staged while the notes in hand are for build 125. They must not pass for its
    // own, so the card shows a placeholder.
    updates->apply(UpdateEvent::staged({ "2.3", "130" }));
    settle();
    // The card is used through this pointer next, so a missing one has to end the test here.
    ASSERT_NE(pane.updateCard(), nullptr);
    auto texts = textsOf(*pane.updateCard());
    EXPECT_TRUE(contains(texts, "Available: 2.3 (130)"));
    EXPECT_TRUE(contains(texts, "This update came without notes. They are on tavro.app."));
    EXPECT_FALSE(contains(texts, "Older notes"));
    ASSERT_NE(pane.updateNowButton(), nullptr);
    press(*pane.updateNowButton());
    // The press travels from the card through the model to the engine, and a single press installs
    // once.
    EXPECT_EQ(engine->installs, 1);

    // The notes for this very version replace the placeholder.
    updates->receiveNotes({ { "2.3", "130" }, std::string("Tabs sleep sooner.") });
    settle();
    // The card is asked for again after each change and not kept, so the test does not rely on the
    // same widget surviving an update.
    ASSERT_NE(pane.updateCard(), nullptr);
    EXPECT_TRUE(contains(textsOf(*pane.updateCard()), "Tabs sleep sooner."));

    // Withdrawn: the card goes.
    updates->apply(UpdateEvent::of(UpdateEvent::Kind::withdrawn));
    settle();
    EXPECT_EQ(pane.updateCard(), nullptr);
}

TEST_F(WhatsNewAndUpdatesTest, NoCardForAnUpdateNoNewerThanTheRunningBuildOrOnTheStoreChannel)
{
    // Each pair has its own reason for no card: on the direct channel build 120 equals the running
    // 120, and on the store channel 130 is newer but the channel rules it out. The version is 2.1
    // in both, so it cannot be what decides the first.
    for (auto [channel, build] : { std::pair { UpdateChannel::direct, "120" }, std::pair { UpdateChannel::store, "130" } }) {
        auto updates = modelOn(channel);
        auto& pane = showPane(updates, { note("2.1", 120, { everywhere }) }, { "2.1", 120 });
        // Sent while the pane is already showing, so the pane has to turn the update down as it
        // arrives.
        updates->apply(UpdateEvent::staged({ "2.1", build }));
        settle();
        EXPECT_EQ(pane.updateCard(), nullptr) << build;
        closePane();
    }
}

TEST_F(WhatsNewAndUpdatesTest, TheSettingsWindowShowsTheShippedNotes)
{
    auto& window = openSettings();
    navigation->setPane(SettingsNavigation::Pane::whatsNew);
    settle();
    auto shipped = ReleaseNotes::load();
    // Only whether there are entries is compared, against notes loaded the same way, so the
    // shipped text can change without touching this test.
    EXPECT_EQ(window.whatsNew().entries().empty(), ReleaseNotes::entries(shipped, InstalledVersion::current(), UpdateChannel::store).empty());
    EXPECT_TRUE(window.whatsNew().get_mapped());
}

TEST_F(WhatsNewAndUpdatesTest, TheUpdateSwitchReadsTheModelAndWritesOnlyThePersonsChange)
{
    auto updates = modelOn(UpdateChannel::direct);
    // Replaces the registry before the settings window is opened, because the window must be built
    // with this model.
    settingsRegistry = WindowRegistry::make(store, livePages, standard, false, updates, registryEnvironment());
    auto& general = openSettings().general();
    ASSERT_NE(general.updateSwitch(), nullptr);
    EXPECT_TRUE(general.updateSwitch()->isOn());
    EXPECT_EQ(general.updateRow()->detailLabel().get_text(),
        "Tavro looks for a new version every hour, downloads it quietly, and installs it when you press Update Now or quit.");
    // Setting the switch from the model must not come back as a write, or just looking at the pane
    // would count as the person's choice.
    EXPECT_EQ(engine->settings, 0) << "opening the pane writes nothing";

    press(*general.updateSwitch());
    // One press makes one write; the engine, the switch and the text under it must then agree on
    // off.
    EXPECT_EQ(engine->settings, 1);
    EXPECT_FALSE(engine->automatic);
    EXPECT_FALSE(general.updateSwitch()->isOn());
    EXPECT_EQ(general.updateRow()->detailLabel().get_text(),
        "Tavro looks for a new version only when you choose Check for Updates.");

    // Without a running updater the change has no effect and the switch
    // shows so.
    engine->running = false;
    press(*general.updateSwitch());
    EXPECT_FALSE(general.updateSwitch()->isOn());
    EXPECT_EQ(general.updateRow()->detailLabel().get_text(),
        "Tavro looks for a new version only when you choose Check for Updates.");
}

TEST_F(WhatsNewAndUpdatesTest, AStoreCopyHasNoUpdateGroup)
{
    // A model is passed here too, so it is the store channel and not a missing model that removes
    // the group.
    settingsRegistry = WindowRegistry::make(store, livePages, standard, false, modelOn(UpdateChannel::store),
        registryEnvironment());
    auto& general = openSettings().general();
    // A null switch is the normal answer on this channel, so code that uses updateSwitch has to
    // check for it.
    EXPECT_EQ(general.updateSwitch(), nullptr);
    EXPECT_FALSE(contains(textsOf(general), "Keep Tavro up to date"));
}
