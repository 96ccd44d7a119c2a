/*
 * Drives SetupFlow directly, with no widgets, and checks what each step leaves in the store, the
 * preferences and the flow's own observable state. The fixture marks the setup as pending before a
 * test starts, makeFlow builds a flow around one themed space and records its preview calls, and
 * goTo advances it to a given screen. Some changes wait for a particular step: starter spaces are
 * made or deleted when the flow advances past the spaces screen, and a tried theme is saved only
 * when the flow leaves the screen or ends. Tests that loop over cases share one store, so they put
 * back what the next round relies on.
 */
#include "../store/StoreFixture.h"

#include "settings/SetupFlow.h"
#include "store/AppearancePreferences.h"
#include "store/SidebarDestination.h"
#include "store/Space.h"

#include <gtest/gtest.h>

namespace tavro::testing {
namespace {

using Screen = SetupFlow::Screen;
using Ending = SetupFlow::Ending;

// Differs from the standard theme in both colours and strength (55 against 80), so a saved,
// unsaved or previewed theme can be told apart by comparing values.
const SpaceTheme tealSky { { SpaceColor::teal, SpaceColor::sky }, 55 };

class SetupFlowTest : public StoreFixture {
protected:
    // These initialisers run when the fixture is constructed, after the StoreFixture base and
    // before SetUp, so SetUp can already use the preferences.
    std::shared_ptr<BrowserStore> store = makeStore();
    std::shared_ptr<AppearancePreferences> appearance = std::make_shared<AppearancePreferences>(defaults);
    // Every theme sent to the preview callback, in order; an empty entry means the preview was
    // taken away. Flows made in the same test share this list, so a test clears it before the
    // calls it wants to count.
    std::vector<std::optional<SpaceTheme>> previews;

    // Starts the flag as true so that an ending which clears it can be seen.
    void SetUp() override { appearance->setSetupPending(true); }

    std::unique_ptr<SetupFlow> makeFlow(SetupFlow::Mode mode = SetupFlow::Mode::firstRun, std::shared_ptr<Space> themed = {})
    {
        // Without a given space the flow themes the first one in the store. That is the default
        // "Personal" space unless a test has renamed or replaced it.
        if (!themed)
            themed = store->spaces().front();
        auto flow = std::make_unique<SetupFlow>(store, appearance, mode, themed->id());
        // The callback captures the fixture and writes to its list, so a flow must not outlive the
        // test that made it.
        flow->showThemePreview = [this](const Uuid&, const std::optional<SpaceTheme>& theme) { previews.push_back(theme); };
        return flow;
    }

    void goTo(SetupFlow& flow, Screen screen)
    {
        // Only moves forward. Asked for a screen already passed, it would advance off the last
        // screen, which finishes the flow, and the isRunning check then stops the loop. Going
        // beyond the spaces screen also creates the chosen starter spaces.
        while (flow.screen.get() != screen && flow.isRunning())
            flow.advance();
    }

    std::vector<std::string> spaceNames() const
    {
        std::vector<std::string> names;
        for (auto& space : store->spaces())
            names.push_back(space->name());
        return names;
    }
};

TEST_F(SetupFlowTest, AFirstLaunchThemesTheDefaultSpaceAndChoosesPersonal)
{
    ASSERT_EQ(spaceNames(), (std::vector<std::string> { "Personal" }));
    auto flow = makeFlow();
    EXPECT_EQ(flow->screen.get(), Screen::welcome);
    EXPECT_EQ(flow->chosen.get(), (std::set<std::string> { "Personal" }));
    EXPECT_EQ(flow->storedTheme.get(), SpaceTheme::fromText(store->spaces().front()->colorName()));
    EXPECT_FALSE(flow->triedTheme.get());
    EXPECT_TRUE(flow->isRunning());
}

TEST_F(SetupFlowTest, WithNoStarterSpaceAFirstRunStillMakesPersonal)
{
    auto home = store->spaces().front();
    // Once renamed, the only space matches no starter, which leaves the flow with nothing to pick
    // from the store. It falls back to "Personal".
    home->setName("Home");
    auto flow = makeFlow();
    EXPECT_EQ(flow->chosen.get(), (std::set<std::string> { "Personal" }));
    // Reaching privacy means advancing past the spaces screen, and that step creates the chosen
    // "Personal". "Home" is no starter name, so it stays, and the new space goes to the end of the
    // list.
    goTo(*flow, Screen::privacy);
    ASSERT_EQ(spaceNames(), (std::vector<std::string> { "Home", "Personal" }));
    auto personal = store->spaces().back();
    EXPECT_EQ(personal->symbol(), "house");
    EXPECT_EQ(personal->colorName(), "sunset+rose@80");

    EXPECT_EQ(makeFlow(SetupFlow::Mode::again, home)->chosen.get(), (std::set<std::string> { "Personal" }));
}

TEST_F(SetupFlowTest, StarterNamesMatchTrimmedAndCaseFolded)
{
    // Space around the name and letter case are ignored, so "\tWoRk" becomes "work" and matches.
    // Inner text and accents count, so "Work space" and "Wörk" are names of their own.
    struct Case {
        const char* spaceName;
        bool matches;
    } cases[] = { { " work ", true }, { "WORK\n", true }, { "\tWoRk", true }, { "Work space", false }, { "Wörk", false } };
    for (auto& c : cases) {
        SCOPED_TRACE(c.spaceName);
        auto space = store->createSpace("placeholder", SpaceTheme::standard(), "star");
        space->setName(c.spaceName);
        auto flow = makeFlow();
        // Compares identity with the expected result: the lookup must return this very space for a
        // match, and something else otherwise.
        EXPECT_EQ(flow->spaceNamed("Work") == space, c.matches);
        EXPECT_EQ(flow->chosen.get().contains("Work"), c.matches);
        // On through the spaces screen: no second "Work" when one matched.
        if (!c.matches)
            flow->toggleStarter("Work");
        goTo(*flow, Screen::privacy);
        // Counts spaces named exactly "Work" plus the case's own space, whatever its spelling. "
        // work " gives 1, as it serves as the starter itself; "Wörk" gives 2, itself and the newly
        // made "Work".
        int works = 0;
        for (auto& held : store->spaces())
            works += held->name() == "Work" || held.get() == space.get();
        EXPECT_EQ(works, c.matches ? 1 : 2);
        // Walks a copy of the list, because deleteSpace changes the one the store holds. Only
        // "Personal" is left, so each case starts from the same store.
        for (auto& held : std::vector(store->spaces()))
            if (held->name() != "Personal")
                store->deleteSpace(held);
    }
}

TEST_F(SetupFlowTest, EveryOperationIsInertAfterTheEnd)
{
    // Both "Personal" and "Work" are chosen by the time these run, so either toggle would remove
    // one if it still had an effect.
    struct Case {
        const char* name;
        std::function<void(SetupFlow&)> operation;
    } operations[] = {
        { "advance", [](SetupFlow& flow) { flow.advance(); } },
        { "goBack", [](SetupFlow& flow) { flow.goBack(); } },
        { "tryTheme", [](SetupFlow& flow) { flow.tryTheme(tealSky); } },
        { "toggleStarter on", [](SetupFlow& flow) { flow.toggleStarter("Work"); } },
        { "toggleStarter off", [](SetupFlow& flow) { flow.toggleStarter("Personal"); } },
        { "end skipped", [](SetupFlow& flow) { flow.end(Ending::skipped); } },
        { "end finished", [](SetupFlow& flow) { flow.end(Ending::finished); } },
    };
    // Three endings times seven operations gives 21 flows. Each ends on the colours screen, before
    // the step that creates spaces, so the shared store stays unchanged between rounds.
    for (auto ending : { Ending::skipped, Ending::finished, Ending::interrupted }) {
        for (auto& operation : operations) {
            SCOPED_TRACE(std::string(operation.name) + " after ending " + std::to_string(int(ending)));
            appearance->setSetupPending(true);
            auto flow = makeFlow();
            flow->toggleStarter("Work");
            flow->advance(); // on the colours screen
            flow->end(ending);
            // The ending has just cleared the flag. Raising it again lets the last check notice a
            // second end that would clear it once more.
            appearance->setSetupPending(true);
            auto spaces = spaceNames();
            auto colour = store->spaces().front()->colorName();
            previews.clear();

            operation.operation(*flow);
            EXPECT_EQ(flow->ending.get(), ending);
            EXPECT_EQ(flow->screen.get(), Screen::colours);
            EXPECT_EQ(flow->chosen.get(), (std::set<std::string> { "Personal", "Work" }));
            EXPECT_FALSE(flow->triedTheme.get());
            EXPECT_TRUE(previews.empty());
            EXPECT_EQ(spaceNames(), spaces);
            EXPECT_EQ(store->spaces().front()->colorName(), colour);
            EXPECT_TRUE(appearance->isSetupPending()) << "a second end changed the pending flag";
        }
    }
}

TEST_F(SetupFlowTest, ATriedThemeIsKeptByEveryEnding)
{
    // The first three cases end the flow themselves. The last two only leave the window screen,
    // which must save the theme while the flow goes on running.
    struct Case {
        const char* name;
        Screen at;
        std::function<void(SetupFlow&)> ending;
        Ending expected;
    } cases[] = {
        { "skip", Screen::colours, [](SetupFlow& flow) { flow.end(Ending::skipped); }, Ending::skipped },
        { "interruption", Screen::colours, [](SetupFlow& flow) { flow.end(Ending::interrupted); }, Ending::interrupted },
        { "finishing", Screen::allSet, [](SetupFlow& flow) { flow.advance(); }, Ending::finished },
        { "back", Screen::window, [](SetupFlow& flow) { flow.goBack(); }, Ending::skipped },
        { "advance", Screen::window, [](SetupFlow& flow) { flow.advance(); }, Ending::skipped },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto flow = makeFlow();
        goTo(*flow, c.at);
        previews.clear();
        flow->tryTheme(tealSky);
        EXPECT_EQ(flow->shownTheme(), tealSky);
        // Holds in every round because the previous case finished by writing the standard theme
        // back.
        EXPECT_EQ(store->spaces().front()->colorName(), SpaceTheme::standard().text()) << "trying saves nothing";
        c.ending(*flow);
        // After "back" and "advance" the flow still runs, so it is skipped here; this is why those
        // two cases expect a skipped ending.
        if (flow->isRunning())
            flow->end(Ending::skipped);
        EXPECT_EQ(flow->ending.get(), c.expected);
        EXPECT_EQ(store->spaces().front()->colorName(), tealSky.text());
        EXPECT_EQ(flow->storedTheme.get(), tealSky);
        EXPECT_FALSE(flow->triedTheme.get());
        // Exactly two calls: one shows the tried theme, one removes it when it is kept. The extra
        // end after "back" or "advance" must add no third.
        EXPECT_EQ(previews, (std::vector<std::optional<SpaceTheme>> { tealSky, std::nullopt }));
        flow->keepTheme(SpaceTheme::standard()); // still writes after the end
        EXPECT_EQ(store->spaces().front()->colorName(), SpaceTheme::standard().text());
    }
}

TEST_F(SetupFlowTest, OnlyAnInterruptionOnTheWelcomeScreenLeavesTheSetupPending)
{
    struct Case {
        Screen at;
        Ending ending;
        bool pending;
    } cases[] = {
        { Screen::welcome, Ending::interrupted, true },
        { Screen::welcome, Ending::skipped, false },
        { Screen::colours, Ending::interrupted, false },
        { Screen::privacy, Ending::skipped, false },
        { Screen::allSet, Ending::finished, false },
    };
    for (auto& c : cases) {
        // Packs the case into one number for the failure message: the screen in the tens, the
        // ending in the units.
        SCOPED_TRACE(int(c.at) * 10 + int(c.ending));
        appearance->setSetupPending(true);
        auto flow = makeFlow();
        goTo(*flow, c.at);
        flow->end(c.ending);
        EXPECT_EQ(appearance->isSetupPending(), c.pending);
        // Reads the stored key as well, so the change must have reached the defaults that the next
        // launch reads.
        EXPECT_EQ(defaults->boolForKey("mac.setupPending"), c.pending);
    }
}

TEST_F(SetupFlowTest, ClosingTheWindowEndsNothing)
{
    // The window goes with its flow: no ending, a tried theme unsaved, the
    // setup still pending for the next launch.
    auto flow = makeFlow();
    goTo(*flow, Screen::colours);
    flow->tryTheme(tealSky);
    // Destroying a flow that still runs must not count as an ending, or the tried theme would be
    // saved and the flag cleared.
    flow.reset();
    EXPECT_TRUE(appearance->isSetupPending());
    EXPECT_EQ(store->spaces().front()->colorName(), SpaceTheme::standard().text());
}

TEST_F(SetupFlowTest, AtLeastOneStarterStaysChosen)
{
    auto flow = makeFlow();
    // "Personal" is the only one chosen, so this toggle is refused. Once "Play" has joined it, the
    // same toggle goes through.
    flow->toggleStarter("Personal");
    EXPECT_EQ(flow->chosen.get(), (std::set<std::string> { "Personal" }));
    flow->toggleStarter("Play");
    flow->toggleStarter("Personal");
    EXPECT_EQ(flow->chosen.get(), (std::set<std::string> { "Play" }));
    flow->toggleStarter("Travel");
    ASSERT_EQ(flow->chosenStarters().size(), 2u);
    EXPECT_EQ(flow->chosenStarters()[0].name, "Travel") << "table order, not the order picked";
    EXPECT_EQ(flow->chosenStarters()[1].symbol, "gamecontroller");
}

TEST_F(SetupFlowTest, AFirstRunDeletesOnlyEmptyUnchosenStarterSpaces)
{
    // One space for each reason to keep or delete: "Personal" and "Travel" are empty starters,
    // "Work" holds a tab, "Study" holds a folder, and "Mine" is not a starter name.
    auto personal = store->spaces().front();
    auto work = store->createSpace("Work", SpaceTheme::standard(), "briefcase");
    store->openNewTab(url("https://work.example/"), work->id());
    auto study = store->createSpace("Study", SpaceTheme::standard(), "graduationcap");
    store->createFolder("Notes", study->id(), true);
    auto travel = store->createSpace("Travel", SpaceTheme::standard(), "airplane");
    auto mine = store->createSpace("Mine", SpaceTheme::standard(), "star");

    auto flow = makeFlow();
    EXPECT_EQ(flow->chosen.get(), (std::set<std::string> { "Personal", "Work", "Study", "Travel" }));
    goTo(*flow, Screen::colours);
    // Saved to "Personal", the themed space, which the next step deletes; the theme then has to
    // move to another space.
    flow->keepTheme(tealSky);
    goTo(*flow, Screen::spaces);
    // "Shopping" is picked first because the last chosen starter cannot be unpicked. With it in
    // place the other four can all go, leaving it alone; at the end of the list, "Travel" would
    // have refused to go.
    for (auto* name : { "Shopping", "Personal", "Work", "Study", "Travel" })
        flow->toggleStarter(name);
    flow->advance();

    EXPECT_EQ(spaceNames(), (std::vector<std::string> { "Work", "Study", "Mine", "Shopping" }))
        << "the empty default and Travel go; a tab, a folder or a name of one's own keeps a space";
    EXPECT_FALSE(store->hasSpace(*personal));
    EXPECT_FALSE(store->hasSpace(*travel));
    EXPECT_TRUE(store->hasSpace(*mine));
    // The theme moved with the deleted themed space to the first chosen one.
    auto shopping = store->spaces().back();
    EXPECT_EQ(flow->themedSpaceID.get(), shopping->id());
    EXPECT_EQ(shopping->colorName(), tealSky.text());
    EXPECT_EQ(shopping->symbol(), "cart");

    // Back and on again: no copies, and a chip unpicked in between goes.
    flow->goBack();
    flow->toggleStarter("Personal");
    flow->advance();
    EXPECT_EQ(spaceNames(), (std::vector<std::string> { "Work", "Study", "Mine", "Shopping", "Personal" }));
    flow->goBack();
    // This "Personal" was made by the flow a moment ago and is still empty, so unpicking it and
    // advancing deletes it again.
    flow->toggleStarter("Personal");
    flow->advance();
    EXPECT_EQ(spaceNames(), (std::vector<std::string> { "Work", "Study", "Mine", "Shopping" }));
}

TEST_F(SetupFlowTest, RunningAgainNeverDeletesAndKeepsExistingChipsPicked)
{
    auto personal = store->spaces().front();
    auto flow = makeFlow(SetupFlow::Mode::again, personal);
    EXPECT_EQ(flow->chosen.get(), (std::set<std::string> { "Personal" }));
    flow->toggleStarter("Work");
    // Refused although "Work" is chosen too, so the rule at work is not the one about a last
    // starter: in this mode a starter that already has a space cannot be unpicked. "Work" has none
    // yet, so it can be dropped again below.
    flow->toggleStarter("Personal");
    EXPECT_EQ(flow->chosen.get(), (std::set<std::string> { "Personal", "Work" })) << "an existing space stays picked";
    flow->toggleStarter("Work");
    goTo(*flow, Screen::privacy);
    EXPECT_EQ(spaceNames(), (std::vector<std::string> { "Personal" }));
    // The last screen has the raw value 5, so 6 is the first value out of range and gives an empty
    // result.
    EXPECT_FALSE(SetupFlow::screenFromRaw(6));
    EXPECT_EQ(SetupFlow::screenFromRaw(5), Screen::allSet);
}

} // namespace
} // namespace tavro::testing
