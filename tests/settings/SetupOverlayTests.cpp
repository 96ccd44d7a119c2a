/*
 * Shows the setup overlay in a GTK window and drives it through its buttons, checking its layout,
 * its animations and what it writes. The fixture's WindowState makes SetupFlow objects and ends
 * them through callbacks, which record each ending, while content blocking and the quick search
 * keys come from plain fixture fields. Beginning a setup on the window makes the overlay appear;
 * its buttons move the flow, and once the setup is over the window drops it and the overlay goes.
 * The flow and the stores change during a press, but fades, layout and removal need the main loop,
 * so tests call settle or wait for a condition before checking those.
 */
#include "../browser/UiFixture.h"
#include "support/ScreenshotFile.h"

#include "design/ColourSwatch.h"
#include "design/PresetSwatches.h"
#include "design/StrengthSlider.h"
#include "design/TavroSwitch.h"
#include "settings/DriftingTheme.h"
#include "settings/SetupOverlay.h"
#include "settings/SetupWordsStage.h"
#include "settings/WindowPicture.h"
#include "settings/SidebarSidePicker.h"
#include "settings/WindowStyleTiles.h"
#include "store/AppearancePreferences.h"
#include "store/BrowserStore.h"
#include "store/Space.h"

#include <gtkmm/dropdown.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>

#include <adwaita.h>
#include <cstdio>

namespace tavro::testing {
namespace {

using Screen = SetupFlow::Screen;

// The desktop's animations on or off for one test (off: Reduce Motion).
class AnimationsSetting {
public:
    explicit AnimationsSetting(bool enabled)
    {
        // Read before the change so the destructor can restore it, which also happens when a
        // failed assertion leaves the test early. GTK writes a gboolean through this pointer, so
        // the field has to be a gboolean and not a bool.
        g_object_get(gtk_settings_get_default(), "gtk-enable-animations", &before_, nullptr);
        set(enabled);
    }
    ~AnimationsSetting() { set(before_); }
    // The value goes through a variadic call that GObject reads as a gboolean, hence the cast; the
    // null pointer ends the list of properties.
    void set(bool enabled) { g_object_set(gtk_settings_get_default(), "gtk-enable-animations", gboolean(enabled), nullptr); }

private:
    gboolean before_ = TRUE;
};

// The widest a widget was drawn at, frame by frame, while it lives.
std::shared_ptr<int> watchWidest(Gtk::Widget& widget)
{
    // Shared by the caller and the callback, so the result can still be read after the widget is
    // destroyed.
    auto widest = std::make_shared<int>(widget.get_width());
    // A tick callback is removed along with its widget, so the captured reference is not used
    // after that.
    widget.add_tick_callback([&widget, widest](const Glib::RefPtr<Gdk::FrameClock>&) {
        *widest = std::max(*widest, widget.get_width());
        // Returning true keeps the callback installed for the next frame.
        return true;
    });
    return widest;
}

class SetupOverlayTest : public UiFixture {
protected:
    // Gains one entry each time the window ends a setup, so its length shows whether an ending was
    // reported twice.
    std::vector<SetupFlow::Ending> endings;
    std::shared_ptr<WindowState> window;
    Gtk::Overlay* content = nullptr;
    bool blocking = true;
    // Counts calls to the setter, not changes of the value, so a needless write of the same value
    // shows up too.
    int blockingWrites = 0;
    std::optional<std::string> quickSearchKeys;
    // Kept as a field so that a test can attach further overlays with the same callbacks.
    SetupOverlay::Environment setupEnvironment;

    void SetUp() override
    {
        UiFixture::SetUp();
        // A skip in the base SetUp only returns from that function, so this one has to check for
        // it before it builds anything.
        if (IsSkipped())
            return;
        auto environment = registryEnvironment().windows;
        // Flows here are made in first-run mode, with the preview callback of the window's request
        // passed on, so a tried theme reaches the window.
        environment.makeSetupFlow = [](const WindowState::SetupRequest& request) {
            auto flow = std::make_shared<SetupFlow>(request.store, request.appearance, SetupFlow::Mode::firstRun,
                request.themedSpaceID);
            flow->showThemePreview = request.showThemePreview;
            return flow;
        };
        // The two ending enums are converted by their number, so they must keep the same order. A
        // flow that finished on its own ignores this second end, which is why the ending recorded
        // is the one the flow holds and not the argument.
        environment.endSetupFlow = [this](const std::shared_ptr<SetupFlow>& flow, WindowState::SetupEnding ending) {
            flow->end(SetupFlow::Ending(int(ending)));
            endings.push_back(*flow->ending.get());
        };
        window = WindowState::make(store, pages, defaults, registry, true, WindowState::SceneSelection { space, std::nullopt },
            environment);
        content = Gtk::make_managed<Gtk::Overlay>();
        content->set_child(*Gtk::make_managed<Gtk::Label>("page"));
        auto& setup = setupEnvironment;
        setup.blocking.isBlocking = [this] { return blocking; };
        setup.blocking.setBlocking = [this](bool on) {
            blocking = on;
            ++blockingWrites;
        };
        setup.general = defaults;
        setup.quickSearchKeys = [this] { return quickSearchKeys; };
        SetupOverlay::attach(*content, window, setup);
        show(*content, 1000, 700);
    }

    // Null while no setup is shown. Tests call it afresh after each step, as the overlay is
    // destroyed when the setup goes away.
    SetupOverlay* overlay() { return SetupOverlay::shownOver(*content); }

    // Begins a first-run setup and waits until it is on screen: the
    // overlay fades in, and until then it is not shown.
    void beginShown()
    {
        window->beginSetup(WindowState::SetupMode::firstRun);
        EXPECT_TRUE(runMainLoopUntil([&] { return overlay() && overlay()->get_mapped(); }));
        settle();
    }

    // Begins a first-run setup and continues to the screen.
    void showScreen(Screen screen)
    {
        beginShown();
        ASSERT_TRUE(overlay());
        // A new setup starts on the welcome screen, so going forward reaches any screen. The click
        // handlers run inside press, so the condition sees the new screen without a turn of the
        // main loop.
        while (overlay()->flow()->screen.get() != screen)
            press(overlay()->primaryButton());
        settle();
    }

    // Read back from the store and not from the flow, so it shows what was really saved.
    SpaceTheme storedTheme() { return SpaceTheme::fromText(store->space(space)->colorName()); }

    // A click, as the button reports it.
    static void press(Gtk::Button& button) { g_signal_emit_by_name(button.gobj(), "clicked"); }

    // Collects the text of the mapped labels below a widget, parents before children. Mapping
    // ignores opacity, so words that are fading count as well.
    std::vector<std::string> labels(Gtk::Widget& top)
    {
        std::vector<std::string> texts;
        std::function<void(GtkWidget*)> walk = [&](GtkWidget* widget) {
            if (GTK_IS_LABEL(widget) && gtk_widget_get_mapped(widget))
                texts.push_back(gtk_label_get_text(GTK_LABEL(widget)));
            for (auto* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
                walk(child);
        };
        walk(GTK_WIDGET(top.gobj()));
        return texts;
    }
};

TEST_F(SetupOverlayTest, APressThroughEveryScreenFinishesOnceAndTakesTheOverlayAway)
{
    EXPECT_FALSE(overlay()) << "no setup, no overlay";
    window->beginSetup(WindowState::SetupMode::firstRun);
    settle();
    ASSERT_TRUE(overlay());
    // Holds the flow through its shared pointer, because its ending is read when the overlay may
    // already be gone.
    auto flow = overlay()->flow();
    struct Step {
        Screen screen;
        const char* primary;
        bool back;
        const char* title;
    } steps[] = {
        { Screen::welcome, "Get Started", false, "Welcome to Tavro" },
        { Screen::colours, "Continue", true, "Choose Your Colours" },
        { Screen::window, "Continue", true, "Shape Your Window" },
        { Screen::spaces, "Continue", true, "Start with a Few Spaces" },
        { Screen::privacy, "Continue", true, "Private from the Start" },
        { Screen::allSet, "Open Tavro", true, "All Set" },
    };
    for (auto& step : steps) {
        SCOPED_TRACE(step.title);
        ASSERT_TRUE(overlay());
        EXPECT_EQ(flow->screen.get(), step.screen);
        EXPECT_EQ(std::string(overlay()->primaryButton().get_label()), step.primary);
        EXPECT_EQ(overlay()->offersBack(), step.back);
        // The screen's words show once it is on screen.
        EXPECT_TRUE(runMainLoopUntil([&] {
            auto shown = labels(*overlay());
            return std::find(shown.begin(), shown.end(), step.title) != shown.end();
        }));
        press(overlay()->primaryButton());
        settle();
    }
    EXPECT_EQ(flow->ending.get(), SetupFlow::Ending::finished);
    // The window ends the setup once the closing animation has played.
    EXPECT_TRUE(runMainLoopUntil([&] { return !overlay(); }));
    // A single entry: the flow finished itself on the last press, and the window's own end after
    // the animation must not add another.
    EXPECT_EQ(endings, (std::vector<SetupFlow::Ending> { SetupFlow::Ending::finished }));
    EXPECT_FALSE(window->setup.get());
    EXPECT_FALSE(window->appearance()->isSetupPending());
    EXPECT_TRUE(window->commandBar.get()) << "a finished setup opens the command bar for a first tab";
}

TEST_F(SetupOverlayTest, BackAndSkipGoThroughTheFlowAndTheWindow)
{
    window->beginSetup(WindowState::SetupMode::firstRun);
    settle();
    auto flow = overlay()->flow();
    // Two presses without settling in between, from welcome over colours to window: the flow moves
    // on before the first change of words has played out.
    press(overlay()->primaryButton());
    press(overlay()->primaryButton());
    settle();
    EXPECT_EQ(flow->screen.get(), Screen::window);
    press(overlay()->backButton());
    settle();
    EXPECT_EQ(flow->screen.get(), Screen::colours);
    press(overlay()->skipButton());
    settle();
    EXPECT_EQ(endings, (std::vector<SetupFlow::Ending> { SetupFlow::Ending::skipped }));
    EXPECT_FALSE(overlay());
}

TEST_F(SetupOverlayTest, TheColoursScreenKeepsAPresetAtOnceAndAStrengthStepAsItEnds)
{
    showScreen(Screen::colours);
    auto flow = overlay()->flow();
    auto* presets = overlay()->words()->presetSwatches();
    auto* slider = overlay()->words()->strengthSlider();
    ASSERT_TRUE(presets && slider);
    ASSERT_TRUE(presets->chosen());
    EXPECT_EQ(presets->chosen()->name, "Sunset") << "the standard theme is the Sunset preset";
    EXPECT_EQ(slider->strength(), 80);

    // A preset is saved to the themed space at once, at the strength shown.
    auto presetList = SpaceTheme::presets();
    // The swatches are reached by position, so the name is asserted next; reordering the presets
    // then fails there and not in a confusing colour check.
    size_t lagoon = 4;
    ASSERT_EQ(presetList[lagoon].name, "Lagoon");
    press(*presets->swatches()[lagoon]);
    // The preset brings the colours and the slider brings the strength, here still the 80 of the
    // standard theme.
    EXPECT_EQ(storedTheme(), SpaceTheme::normalized(presetList[lagoon].colors, 80));
    EXPECT_FALSE(flow->triedTheme.get());
    EXPECT_EQ(presets->chosen()->name, "Lagoon");
    EXPECT_TRUE(presets->swatches()[lagoon]->isSelected());

    // A step of the keys is tried and kept in one go; below the range it
    // is the lowest strength. The swatch marked stays.
    slider->scale().set_value(10);
    // 10 was asked for and 25, the lowest strength, is stored. The colours stay Lagoon's, because
    // the slider changes only the strength.
    EXPECT_EQ(storedTheme().strength, 25);
    EXPECT_EQ(storedTheme().colors, presetList[lagoon].colors);
    EXPECT_FALSE(flow->triedTheme.get());
    EXPECT_FALSE(window->themePreview.get()) << "the kept theme leaves no preview";
    EXPECT_EQ(slider->strength(), 25);
    EXPECT_EQ(presets->chosen()->name, "Lagoon");

    // Colours that no preset has exactly mark no swatch.
    flow->keepTheme(SpaceTheme::normalized(std::vector<SpaceColor> { SpaceColor::teal }, 60));
    // The theme was kept through the flow and not through a control, so the swatches and the
    // slider must follow the stored theme. Teal alone at 60 matches no preset, which leaves
    // nothing chosen while the slider moves to 60.
    EXPECT_FALSE(presets->chosen());
    EXPECT_EQ(slider->strength(), 60);
    for (auto* swatch : presets->swatches())
        EXPECT_FALSE(swatch->isSelected());
}

TEST_F(SetupOverlayTest, TheWindowScreenWritesStyleAndSideAtOnceAndFollowsThem)
{
    showScreen(Screen::window);
    auto appearance = window->appearance();
    auto* tiles = overlay()->words()->styleTiles();
    auto* side = overlay()->words()->sidePicker();
    ASSERT_TRUE(tiles && side);
    press(tiles->tile(WindowStyle::solid));
    EXPECT_EQ(appearance->windowStyle(), WindowStyle::solid);
    press(side->segment(SidebarSide::right));
    EXPECT_EQ(appearance->sidebarSide(), SidebarSide::right);
    // A change from elsewhere shows here too.
    appearance->setSidebarSide(SidebarSide::left);
    // The preference was set directly, with no click and no settling, so the picker has to follow
    // the change as it happens.
    EXPECT_TRUE(side->segment(SidebarSide::left).get_active());
    EXPECT_FALSE(side->segment(SidebarSide::right).get_active());
    // Skipping keeps what was written.
    press(overlay()->skipButton());
    settle();
    EXPECT_EQ(appearance->windowStyle(), WindowStyle::solid);
}

TEST_F(SetupOverlayTest, TheBackdropDriftsOnlyWhileAnimationsAreOn)
{
    // Set explicitly so the test does not depend on the setting of the desktop it runs on.
    AnimationsSetting animations(true);
    beginShown();
    auto& backdrop = overlay()->backdrop();
    EXPECT_TRUE(backdrop.isDrifting());
    EXPECT_TRUE(runMainLoopUntil([&] { return backdrop.angle() > 0; })) << "it turns";
    EXPECT_LE(backdrop.angle(), DriftingTheme::driftAngle);

    animations.set(false);
    EXPECT_FALSE(backdrop.isDrifting());
    EXPECT_EQ(backdrop.angle(), 0);
    // Lets the main loop run, since a drift callback that was still installed would turn the
    // backdrop again here.
    settle();
    EXPECT_EQ(backdrop.angle(), 0) << "it stands still";
    animations.set(true);
    EXPECT_TRUE(backdrop.isDrifting());
}

TEST_F(SetupOverlayTest, FinishingGrowsThePictureOutOfItsSlotWhileEverythingFades)
{
    AnimationsSetting animations(true);
    showScreen(Screen::allSet);
    // A plain pointer, good only while the overlay exists; nothing reads it after the wait for the
    // overlay to go.
    auto* shown = overlay();
    auto flow = shown->flow();
    // The four values are x, y, width and height in window coordinates, so index 2 below is the
    // width.
    auto slot = boundsInWindow(shown->pictureSlot());
    auto picture = boundsInWindow(shown->picture());
    ASSERT_GT(slot[2], 100) << "a 1000-wide window has room for the picture";
    // The picture sits on its slot, whose proportions it has.
    EXPECT_NEAR(picture[0], slot[0], 1.5);
    EXPECT_NEAR(picture[1], slot[1], 1.5);
    EXPECT_NEAR(picture[2], slot[2], 1.5);
    EXPECT_NEAR(picture[3], slot[3], 1.5);
    EXPECT_EQ(shown->picture().get_opacity(), 1);
    // Started before the press so that it sees each frame of the growth; the picture is gone by
    // the time the result is read.
    auto widest = watchWidest(shown->picture());

    press(shown->primaryButton());
    EXPECT_TRUE(shown->isFinishing());
    EXPECT_EQ(flow->ending.get(), SetupFlow::Ending::finished) << "the flow ends before the animation";
    EXPECT_FALSE(window->appearance()->isSetupPending());
    // A second press while the closing animation plays must do nothing, and the single recorded
    // ending below proves it.
    press(shown->primaryButton());
    EXPECT_TRUE(runMainLoopUntil([&] { return !overlay(); }));
    EXPECT_EQ(endings, (std::vector<SetupFlow::Ending> { SetupFlow::Ending::finished })) << "finished once";
    // The margin of 50 is far above the 1.5 allowed for rounding, so only real growth passes.
    EXPECT_GT(*widest, slot[2] + 50) << "the picture grew towards the whole window";
    EXPECT_TRUE(window->commandBar.get());
}

TEST_F(SetupOverlayTest, WithAnimationsOffNothingMovesAndFinishingEndsAtOnce)
{
    AnimationsSetting animations(false);
    showScreen(Screen::allSet);
    auto* shown = overlay();
    EXPECT_FALSE(shown->backdrop().isDrifting());
    EXPECT_EQ(shown->backdrop().angle(), 0);
    auto slot = boundsInWindow(shown->pictureSlot());
    auto widest = watchWidest(shown->picture());

    press(shown->primaryButton());
    EXPECT_TRUE(runMainLoopUntil([&] { return !overlay(); }));
    EXPECT_EQ(endings, (std::vector<SetupFlow::Ending> { SetupFlow::Ending::finished }));
    // One pixel is allowed for rounding; any real growth would go beyond it.
    EXPECT_LE(*widest, slot[2] + 1) << "the picture fades in its slot";
}

TEST_F(SetupOverlayTest, ThePictureSlotTakesTheWidthBesideTheWordsUpToItsLimit)
{
    // The setup is already running when the overlays below are attached, so each of them shows
    // without another beginSetup.
    beginShown();
    // Each slot is 404 narrower than its card (860 - 404 = 456, 656 - 404 = 252), and 320 of that
    // is the words column. Its height is five eighths of its width: 456 gives 285. The card of 656
    // is the window less 64; at 460 the same sum leaves 396, less than the 404 needed, so there is
    // no picture.
    struct Case {
        int windowWidth;
        double slotWidth, slotHeight;
    } cases[] = {
        { 1000, 456, 285 }, // the card at its widest, 860
        { 720, 252, 157.5 }, // a card of 656
        { 460, 0, 0 }, // no room beside the words: no picture
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.windowWidth);
        auto* other = Gtk::make_managed<Gtk::Overlay>();
        other->set_child(*Gtk::make_managed<Gtk::Label>("page"));
        SetupOverlay::attach(*other, window, setupEnvironment);
        show(*other, c.windowWidth, 700);
        auto* shown = SetupOverlay::shownOver(*other);
        ASSERT_TRUE(shown);
        EXPECT_TRUE(runMainLoopUntil([&] { return shown->get_mapped(); }));
        settle();
        EXPECT_NEAR(shown->pictureSlot().get_width(), c.slotWidth, 1.5);
        // The tolerance is needed because widget sizes are whole pixels, while one expected height
        // is 157.5.
        EXPECT_NEAR(shown->pictureSlot().get_height(), c.slotHeight, 1.5);
        EXPECT_NEAR(shown->picture().get_width(), c.slotWidth, 1.5) << "the picture sits on its slot";
        EXPECT_EQ(shown->words()->get_width(), 320) << "the words keep their column";
    }
}

TEST_F(SetupOverlayTest, ANewScreensWordsRiseAndFadeInOverTheOldOnesFadingOut)
{
    for (bool animated : { true, false }) {
        SCOPED_TRACE(animated ? "animations on" : "animations off");
        // Lives for one round of the loop, so the setting is restored before the next round
        // applies its own.
        AnimationsSetting animations(animated);
        beginShown();
        auto& stage = overlay()->wordsStage();
        auto* first = stage.current();
        ASSERT_TRUE(first);
        EXPECT_EQ(first->get_opacity(), 1) << "the first screen comes with the overlay";
        EXPECT_EQ(stage.currentOffset(), 0);

        press(overlay()->primaryButton());
        // Checked straight after the press, before the main loop runs, so with animations on this
        // is the very start of the change: the old words still there, the new ones offset and not
        // yet opaque.
        auto* second = stage.current();
        EXPECT_NE(second, first);
        EXPECT_EQ(second, overlay()->words());
        if (animated) {
            EXPECT_EQ(stage.leavingCount(), 1u);
            EXPECT_FALSE(first->get_can_target()) << "the leaving words take no clicks";
            EXPECT_GT(stage.currentOffset(), 0);
            EXPECT_LT(second->get_opacity(), 1);
        } else {
            EXPECT_EQ(stage.currentOffset(), 0) << "nothing moves";
            EXPECT_EQ(second->get_opacity(), 1);
            EXPECT_EQ(first->get_opacity(), 0);
        }
        EXPECT_TRUE(runMainLoopUntil([&] {
            return stage.leavingCount() == 0 && stage.currentOffset() == 0 && second->get_opacity() == 1;
        }));
        // Ends this setup, so that the next round begins a new one from the welcome screen.
        press(overlay()->skipButton());
        EXPECT_TRUE(runMainLoopUntil([&] { return !overlay(); }));
    }
}

TEST_F(SetupOverlayTest, TheAllSetScreenNamesOnlyARegisteredQuickSearchShortcut)
{
    // A missing shortcut and an empty one are treated alike: the text then tells nobody to press
    // anything.
    struct Case {
        std::optional<std::string> keys;
        bool named;
    } cases[] = { { std::nullopt, false }, { "", false }, { "Ctrl+Shift+K", true } };
    for (auto& c : cases) {
        auto text = SetupScreenWords::text(Screen::allSet, c.keys);
        EXPECT_EQ(text.find("Press") != std::string::npos, c.named) << text;
        EXPECT_EQ(text.find("Space"), std::string::npos) << "never the desktop's window-menu keys";
        if (c.named) {
            EXPECT_NE(text.find("Press Ctrl+Shift+K to search from anywhere."), std::string::npos);
        }
    }

    // The same rule seen through the overlay: the fixture's keys are unset, so no label on the
    // last screen may mention a press.
    window->beginSetup(WindowState::SetupMode::firstRun);
    settle();
    // Five presses lead from the first of the six screens to the last.
    for (int i = 0; i < 5; ++i)
        press(overlay()->primaryButton());
    settle();
    ASSERT_EQ(overlay()->flow()->screen.get(), Screen::allSet);
    for (auto& label : labels(*overlay()))
        EXPECT_EQ(label.find("Press"), std::string::npos) << label;
}

TEST_F(SetupOverlayTest, ThePrivacyScreenWritesOnlyThePersonsChanges)
{
    window->beginSetup(WindowState::SetupMode::firstRun);
    settle();
    for (int i = 0; i < 4; ++i)
        press(overlay()->primaryButton());
    settle();
    ASSERT_EQ(overlay()->flow()->screen.get(), Screen::privacy);
    EXPECT_EQ(blockingWrites, 0);
    // Looks for the key itself, because reading a default value would not show whether something
    // had been stored.
    EXPECT_FALSE(defaults->find("searchEngine")) << "showing the picker writes nothing";

    // Stays null when there is no switch, so the assertion further down reports it and nothing is
    // read from an empty list.
    auto* switchWidget = withClass(*overlay(), "tavro-switch").empty() ? nullptr : withClass(*overlay(), "tavro-switch")[0];
    TavroSwitch* blockingSwitch = nullptr;
    // Wrapping gives back the C++ object already tied to the widget; the cast is null if that is
    // some other class.
    if (switchWidget)
        blockingSwitch = dynamic_cast<TavroSwitch*>(Glib::wrap(switchWidget));
    std::vector<GtkWidget*> pickers;
    std::function<void(GtkWidget*)> walk = [&](GtkWidget* widget) {
        if (GTK_IS_DROP_DOWN(widget))
            pickers.push_back(widget);
        for (auto* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
            walk(child);
    };
    walk(GTK_WIDGET(overlay()->gobj()));
    ASSERT_EQ(pickers.size(), 1u);
    EXPECT_EQ(gtk_drop_down_get_selected(GTK_DROP_DOWN(pickers[0])), 0u) << "Google when nothing is stored";
    // Changing the selection in code notifies the picker's listeners, so it is stored as a
    // person's choice would be. Index 2 is stored as "bing".
    gtk_drop_down_set_selected(GTK_DROP_DOWN(pickers[0]), 2);
    EXPECT_EQ(defaults->stringForKey("searchEngine"), "bing");

    ASSERT_TRUE(blockingSwitch);
    EXPECT_TRUE(blockingSwitch->isOn());
    // Emits the signal without moving the switch, so the test decides which value is reported. The
    // first false differs from the stored true and is written; the second equals what is stored by
    // then and is not.
    blockingSwitch->toggled.emit(false);
    EXPECT_EQ(blockingWrites, 1);
    EXPECT_FALSE(blocking);
    blockingSwitch->toggled.emit(false);
    EXPECT_EQ(blockingWrites, 1) << "a change to the stored value writes nothing";
}

// Every screen of the setup over a 1000 × 700 window, saved as pictures for
// people to look at (build/screenshots/setup-*.png) under a light and a dark
// desktop. It proves nothing a test could check, so the suite leaves it out:
// run it with --gtest_also_run_disabled_tests.
TEST_F(SetupOverlayTest, DISABLED_SavesEveryScreen)
{
    // Without animations a picture cannot catch words or the overlay halfway through a fade.
    AnimationsSetting animations(false);
    auto* manager = adw_style_manager_get_default();
    for (auto [scheme, name] : { std::pair { ADW_COLOR_SCHEME_FORCE_LIGHT, "light" }, { ADW_COLOR_SCHEME_FORCE_DARK, "dark" } }) {
        adw_style_manager_set_color_scheme(manager, scheme);
        window->beginSetup(WindowState::SetupMode::firstRun);
        settle();
        ASSERT_TRUE(overlay());
        // Relies on allScreens being in the order of the flow, because the loop inside only goes
        // forward.
        for (auto screen : SetupFlow::allScreens) {
            while (overlay()->flow()->screen.get() != screen)
                press(overlay()->primaryButton());
            settle();
            settle();
            // One file per screen and scheme: the last screen, number 5, is saved under the dark
            // desktop as setup-5-dark.png.
            auto path = screenshotFolder() / ("setup-" + std::to_string(int(screen)) + "-" + name + ".png");
            EXPECT_TRUE(savePicture(GTK_WIDGET(content->get_root()->gobj()), path));
            std::printf("%s\n", path.c_str());
        }
        // Skips from the last screen, so the next scheme starts a new setup at welcome.
        press(overlay()->skipButton());
        settle();
    }
    // The style manager is shared by the whole process, so the forced scheme would otherwise carry
    // over into later tests.
    adw_style_manager_set_color_scheme(manager, ADW_COLOR_SCHEME_DEFAULT);
}

} // namespace
} // namespace tavro::testing
