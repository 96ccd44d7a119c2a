// The Appearance pane's space themes: "Edit…" opens the space editor for
// that space only, its unsaved theme shows on the browser window links go to,
// and every way the editor goes (another space, Cancel, Save, the settings
// closing) leaves no preview behind.
#include "SettingsFixture.h"

#include "settings/AppearanceSettings.h"
#include "settings/AppearanceSettingsModel.h"
#include "settings/SetupFlow.h"
#include "sidebar/ScrollEdgeFade.h"
#include "sidebar/SpaceDraft.h"
#include "sidebar/SpaceEditor.h"
#include "store/Space.h"
#include "window/WindowState.h"

#include <gtkmm/adjustment.h>

using namespace tavro;
using namespace tavro::testing;

namespace {

// Tests open the pane with openPane(), press a space's edit button and drive the editor directly.
// They then compare three places: the model's editingSpaceID, the browser window's themePreview
// for what is unsaved, and the space's colorName in the store for what is saved.
class AppearanceSettingsTest : public SettingsFixture {
protected:
    std::shared_ptr<Space> work = addSpace("Work");
    // Taken before any editor opens, so that a later comparison shows whether the first space was
    // written to.
    std::string firstColours = store->space(space)->colorName();
    std::shared_ptr<WindowState> browserWindow;

    AppearanceSettings& openPane()
    {
        // The browser window is made before the settings so that a preview has somewhere to show.
        // The test without a browser window opens the pane itself for that reason.
        browserWindow = settingsRegistry->makeWindow(WindowState::SceneSelection { space, std::nullopt });
        auto& window = openSettings();
        navigation->setPane(SettingsNavigation::Pane::appearance);
        settle();
        return keepEditorsOpen(window.appearance());
    }

    // Other tests' windows take the focus from this one, and an editor that
    // hides as its window is left would close under the test.
    static AppearanceSettings& keepEditorsOpen(AppearanceSettings& pane)
    {
        pane.setEditorAutohide(false);
        return pane;
    }

    void pressEdit(AppearanceSettings& pane, const Uuid& spaceID)
    {
        auto* button = pane.editButton(spaceID);
        // A failed assertion leaves only this helper and the calling test runs on, so callers
        // check pane.editor() before they use it.
        ASSERT_TRUE(button);
        g_signal_emit_by_name(button->gobj(), "clicked");
        settle();
    }

    static const SpaceTheme::Preset& preset(const char* name)
    {
        for (auto& candidate : SpaceTheme::presets()) {
            if (candidate.name == name)
                return candidate;
        }
        // A misspelt name ends the test here with an exception, as there is no preset to return a
        // reference to.
        throw std::logic_error("no such preset");
    }

    std::optional<Uuid> previewedSpace() const
    {
        // Needs a browserWindow. Nothing is returned both when there is no preview and when a
        // preview names no space, so tests that expect no preview look at themePreview itself.
        auto& preview = browserWindow->themePreview.get();
        return preview ? preview->spaceID : std::nullopt;
    }
};

TEST_F(AppearanceSettingsTest, EditOpensTheEditorOfThatSpaceAndAnotherSpaceClearsTheFirstPreview)
{
    auto& pane = openPane();
    auto& model = pane.model();
    ASSERT_TRUE(pane.editButton(space));
    EXPECT_FALSE(pane.editor());

    pressEdit(pane, space);
    EXPECT_EQ(model.editingSpaceID(), space);
    ASSERT_TRUE(pane.editor());
    EXPECT_EQ(pane.editor()->draft()->space()->id(), space);
    // The editor object exists before it is on the screen, so being mapped is waited for.
    EXPECT_TRUE(runMainLoopUntil([&] { return pane.editor()->get_mapped(); }));

    pane.editor()->choosePreset(preset("Dusk"));
    ASSERT_TRUE(browserWindow->themePreview.get());
    EXPECT_EQ(previewedSpace(), space);
    EXPECT_EQ(browserWindow->themePreview.get()->theme.colors, preset("Dusk").colors);

    // The second space's editor replaces the first, whose preview goes first.
    pressEdit(pane, work->id());
    EXPECT_EQ(model.editingSpaceID(), work->id());
    EXPECT_FALSE(browserWindow->themePreview.get());
    ASSERT_TRUE(pane.editor());
    EXPECT_EQ(pane.editor()->draft()->space()->id(), work->id());
    // pressEdit() has let the main loop settle, so the first editor's closing has been dealt with
    // by now. Had it cleared editingSpaceID, the second space's editing would have ended too.
    EXPECT_EQ(model.editingSpaceID(), work->id()) << "the replaced editor's end closes nothing";
    EXPECT_EQ(store->space(space)->colorName(), firstColours) << "nothing saved";

    pane.editor()->choosePreset(preset("Meadow"));
    EXPECT_EQ(previewedSpace(), work->id());
    pane.editor()->cancel();
    settle();
    EXPECT_FALSE(model.editingSpaceID());
    EXPECT_FALSE(pane.editor());
    EXPECT_FALSE(browserWindow->themePreview.get());
}

TEST_F(AppearanceSettingsTest, SavingWritesOnlyThatSpaceAndTheListShowsItsNewTheme)
{
    auto& pane = openPane();
    // The other space's text is kept to show that the save leaves it as it was.
    auto before = work->colorName();
    pressEdit(pane, space);
    ASSERT_TRUE(pane.editor());
    pane.editor()->choosePreset(preset("Lagoon"));
    pane.editor()->chooseStrength(40);
    pane.editor()->confirm();
    settle();

    // colorName holds the whole theme as text, so it is read back into a SpaceTheme before the
    // colours and the strength of 40 are compared.
    auto saved = SpaceTheme::fromText(store->space(space)->colorName());
    EXPECT_EQ(saved.colors, preset("Lagoon").colors);
    EXPECT_EQ(saved.strength, 40);
    EXPECT_EQ(work->colorName(), before);
    EXPECT_FALSE(pane.model().editingSpaceID());
    EXPECT_FALSE(pane.editor());
    EXPECT_FALSE(browserWindow->themePreview.get());
    // The rows are made again, with a working button for the next edit.
    pressEdit(pane, space);
    ASSERT_TRUE(pane.editor());
    // A new draft starts from the saved theme, which shows that the remade row leads to the space
    // as it now is in the store.
    EXPECT_EQ(pane.editor()->draft()->theme.get(), saved);
}

TEST_F(AppearanceSettingsTest, ClosingTheSettingsOrDeletingTheSpaceEndsTheEditingWithoutAPreview)
{
    auto& pane = openPane();
    pressEdit(pane, work->id());
    ASSERT_TRUE(pane.editor());
    pane.editor()->choosePreset(preset("Orchid"));
    ASSERT_EQ(previewedSpace(), work->id());
    // The space is deleted while its editor is open with an unsaved theme, so the editing has to
    // end without Cancel or Save.
    store->deleteSpace(work);
    settle();
    EXPECT_FALSE(pane.model().editingSpaceID());
    EXPECT_FALSE(pane.editor());
    EXPECT_FALSE(browserWindow->themePreview.get());

    pressEdit(pane, space);
    ASSERT_TRUE(pane.editor());
    pane.editor()->choosePreset(preset("Ember"));
    ASSERT_EQ(previewedSpace(), space);
    // The settings window goes with its editor still open. The checks after this use only
    // browserWindow and the store, since pane belonged to that window.
    gtk_window_destroy(SettingsWindow::current()->toplevel());
    settle();
    EXPECT_FALSE(browserWindow->themePreview.get()) << "the unsaved theme leaves with the settings";
    EXPECT_EQ(store->space(space)->colorName(), firstColours);
}

TEST_F(AppearanceSettingsTest, PreviewingWithoutABrowserWindowChangesNothing)
{
    auto& pane = keepEditorsOpen(openSettings().appearance());
    navigation->setPane(SettingsNavigation::Pane::appearance);
    settle();
    pressEdit(pane, space);
    ASSERT_TRUE(pane.editor());
    // There is no window to show the preview on, and the choice stays in the editor's draft.
    pane.editor()->choosePreset(preset("Graphite"));
    // A window opened afterwards gets the next preview, not the earlier one.
    browserWindow = settingsRegistry->makeWindow(WindowState::SceneSelection { space, std::nullopt });
    EXPECT_FALSE(browserWindow->themePreview.get());
    // Any further change sends the draft out again, and this time the new window is found.
    pane.editor()->chooseStrength(30);
    EXPECT_EQ(previewedSpace(), space);
    EXPECT_EQ(store->space(space)->colorName(), firstColours);
}

TEST_F(AppearanceSettingsTest, SevenSpacesScrollAndOnlyTheCutOffEndFades)
{
    // Five more beside the first space and "Work" make seven, one more than the six rows that fit.
    for (auto* name : { "Study", "Travel", "Play", "Shopping", "Reading" })
        addSpace(name);
    auto& pane = openPane();
    auto& scroller = pane.spaceScroller();
    EXPECT_EQ(scroller.get_height(), 221) << "six rows are shown";
    auto scrolled = scroller.get_vadjustment();
    // The first value stands for rows hidden above and the second for rows hidden below. At the
    // top only the end is cut off, and this is known only after layout, hence the wait.
    EXPECT_TRUE(runMainLoopUntil([&] { return pane.spaceFade().overflow() == ScrollOverflow { false, true }; }));

    // The upper bound less the page size is the furthest the list can scroll, so only the start is
    // cut off there. Half of that leaves rows hidden at both ends.
    scrolled->set_value(scrolled->get_upper() - scrolled->get_page_size());
    EXPECT_EQ(pane.spaceFade().overflow(), (ScrollOverflow { true, false }));
    scrolled->set_value((scrolled->get_upper() - scrolled->get_page_size()) / 2);
    EXPECT_EQ(pane.spaceFade().overflow(), (ScrollOverflow { true, true }));

    // Six spaces fit: nothing scrolls and nothing fades.
    store->deleteSpace(work);
    settle();
    EXPECT_TRUE(runMainLoopUntil([&] { return pane.spaceFade().overflow() == ScrollOverflow {}; }));
    EXPECT_EQ(scroller.get_height(), 221);
}

TEST_F(AppearanceSettingsTest, ShowSetupAgainRunsItOnTheSpaceTheWindowShowsAndClosesTheSettings)
{
    auto environment = registryEnvironment();
    // Gives the registry a real SetupFlow to make, passing on the store, the mode and the space it
    // was asked for, so the test can read them back from the flow.
    environment.windows.makeSetupFlow = [](const WindowState::SetupRequest& request) {
        auto mode = request.mode == WindowState::SetupMode::again ? SetupFlow::Mode::again : SetupFlow::Mode::firstRun;
        return std::make_shared<SetupFlow>(request.store, request.appearance, mode, request.themedSpaceID);
    };
    // The registry is replaced before the window and the settings are made, so that both belong to
    // the one with this environment.
    settingsRegistry = WindowRegistry::make(store, livePages, standard, false, nullptr, environment);
    // The window shows "Work" and not the first space, since otherwise the check of themedSpaceID
    // could not tell the two apart.
    browserWindow = settingsRegistry->makeWindow(WindowState::SceneSelection { work->id(), std::nullopt });
    auto& window = openSettings();
    navigation->setPane(SettingsNavigation::Pane::appearance);
    settle();
    int requested = 0;
    settingsRegistry->requestWindow = [&] { ++requested; };

    GtkWidget* button = nullptr;
    // Searches the widget tree depth first by widget name and stops going through siblings once
    // the button is found. It is a std::function because the lambda has to call itself.
    std::function<void(GtkWidget*)> find = [&](GtkWidget* widget) {
        if (g_strcmp0(gtk_widget_get_name(widget), "show-setup-again") == 0)
            button = widget;
        for (auto* child = gtk_widget_get_first_child(widget); child && !button; child = gtk_widget_get_next_sibling(child))
            find(child);
    };
    find(GTK_WIDGET(window.appearance().gobj()));
    ASSERT_TRUE(button);
    g_signal_emit_by_name(button, "clicked");

    // Read straight after the click without settling: the flow is set on the window before the
    // signal returns, while the settings window may close later and is waited for.
    auto flow = browserWindow->setup.get();
    ASSERT_TRUE(flow);
    EXPECT_EQ(flow->mode(), SetupFlow::Mode::again);
    EXPECT_EQ(flow->themedSpaceID.get(), work->id()) << "the window's own space, not the first";
    EXPECT_FALSE(settingsRegistry->owesSetupAgain);
    EXPECT_EQ(requested, 0) << "no window is asked for";
    EXPECT_TRUE(runMainLoopUntil([] { return SettingsWindow::current() == nullptr; }));
}

} // namespace
