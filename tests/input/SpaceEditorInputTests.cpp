// The space editor under real input through the X server (xdotool), in a
// whole browser window: Escape after a colour change creates nothing and the
// window's backdrop goes back to the space's colours; Return does nothing on
// a blank name and creates one space however fast it is pressed twice. And
// the strength slider's editing ends when the button comes up, not before.
#include "SidebarInputFixture.h"

#include "browser/BrowserWindow.h"
#include "design/ColourSwatch.h"
#include "design/SpaceBackdrop.h"
#include "design/StrengthSlider.h"
#include "favicon/FaviconStore.h"
#include "sidebar/SpaceDraft.h"
#include "sidebar/SpaceEditor.h"
#include "sidebar/SpaceEditorPresenter.h"
#include "support/RealInput.h"

#include <glibmm/main.h>

#include <functional>

namespace tavro::testing {
namespace {

class SpaceEditorInputTest : public SidebarInputFixture {
protected:
    BrowserWindow* view = nullptr;

    void TearDown() override
    {
        if (view) {
            view->detach();
            // The window goes with the view in it, as the program's windows do.
            shown->window.reset();
        }
        SidebarInputFixture::TearDown();
    }

    void showWindow()
    {
        view = Gtk::make_managed<BrowserWindow>(window, FaviconStore::inMemory());
        showFocused(*view, 1100, 760);
        view->attach(shown->window->gobj());
        settle();
    }

    SpaceBackdrop* backdrop()
    {
        SpaceBackdrop* found = nullptr;
        std::function<void(GtkWidget*)> walk = [&](GtkWidget* widget) {
            if (!found)
                found = dynamic_cast<SpaceBackdrop*>(Glib::wrap(widget));
            for (auto* child = gtk_widget_get_first_child(widget); child && !found; child = gtk_widget_get_next_sibling(child))
                walk(child);
        };
        walk(GTK_WIDGET(view->gobj()));
        return found;
    }

    SpaceEditor* editor() { return view->spaceEditor().editor(); }

    SpaceEditor& openNewSpaceEditor()
    {
        window->requestNewSpace();
        EXPECT_TRUE(waitFor([&] { return editor() && editor()->get_mapped(); }));
        settle();
        return *editor();
    }

    void moveTo(std::pair<int, int> point)
    {
        runWhileLooping("xdotool mousemove --window " + std::to_string(xid()) + " " + std::to_string(point.first) + " "
            + std::to_string(point.second));
        settle();
    }

    void clickOn(Gtk::Widget& widget)
    {
        auto centre = centreOf(widget);
        moveTo({ centre.first - 4, centre.second });
        moveTo(centre);
        runWhileLooping("xdotool click 1");
        settle();
    }

    void keys(const std::string& names)
    {
        runWhileLooping("xdotool key --delay 0 " + names);
        settle();
    }

    // A round trip through the X server, then the main loop until idle.
    void settle()
    {
        gdk_display_sync(gdk_display_get_default());
        bool turned = false;
        Glib::signal_idle().connect_once([&] { turned = true; }, Glib::PRIORITY_LOW);
        ASSERT_TRUE(runMainLoopUntil([&] { return turned; }, std::chrono::seconds(60)));
    }
};

TEST_F(SpaceEditorInputTest, EscapeAfterAColourChangeCreatesNothingAndTheBackdropReturns)
{
    showWindow();
    auto* shownBackdrop = backdrop();
    ASSERT_TRUE(shownBackdrop);
    auto stored = shownBackdrop->targetStops();
    auto& opened = openNewSpaceEditor();

    // A colour the suggested theme lacks: the window shows the new theme.
    ASSERT_FALSE(opened.colourSwatch(SpaceColor::teal).isSelected());
    clickOn(opened.colourSwatch(SpaceColor::teal));
    ASSERT_TRUE(waitFor([&] { return window->themePreview.get().has_value(); }));
    auto tried = opened.draft()->theme.get();
    EXPECT_TRUE(std::count(tried.colors.begin(), tried.colors.end(), SpaceColor::teal));
    EXPECT_EQ(shownBackdrop->targetStops(), SpaceBackdrop::stopsOf(tried));
    EXPECT_NE(shownBackdrop->targetStops(), stored);

    keys("Escape");
    EXPECT_TRUE(waitFor([&] { return !editor(); }));
    EXPECT_EQ(store->spaces().size(), 1u);
    EXPECT_FALSE(window->themePreview.get());
    EXPECT_FALSE(window->isCreatingSpace.get());
    EXPECT_EQ(shownBackdrop->targetStops(), stored);
}

TEST_F(SpaceEditorInputTest, ReturnIgnoresABlankNameAndCreatesOneSpaceWhenPressedTwice)
{
    showWindow();
    auto& opened = openNewSpaceEditor();
    keys("Return");
    keys("space space Return");
    EXPECT_EQ(store->spaces().size(), 1u);
    EXPECT_EQ(editor(), &opened);
    EXPECT_FALSE(opened.confirmButton().get_sensitive());

    runWhileLooping("xdotool type --delay 20 ' Trip '");
    settle();
    EXPECT_TRUE(opened.confirmButton().get_sensitive());
    keys("Return Return");
    EXPECT_TRUE(waitFor([&] { return !editor(); }));
    // Another Return after the editor went reaches nothing of it.
    keys("Return");
    ASSERT_EQ(store->spaces().size(), 2u);
    EXPECT_EQ(store->spaces().back()->name(), "Trip");
    EXPECT_FALSE(window->isCreatingSpace.get());
}

TEST_F(SpaceEditorInputTest, TheSliderEndsEditingWhenTheButtonComesUp)
{
    std::vector<int> changes;
    int ends = 0;
    auto* slider = Gtk::make_managed<StrengthSlider>(50, [&] { ++ends; }, [&](int value) { changes.push_back(value); });
    int shownStrength = 50;
    // The owner passes each change back, as the editor does.
    auto follow = [&] {
        if (!changes.empty() && changes.back() != shownStrength) {
            shownStrength = changes.back();
            slider->setStrength(shownStrength);
        }
    };
    showFocused(*slider, 300, 60);
    settle();
    auto& scale = slider->scale();
    auto [x, y] = pointOf(scale, scale.get_width() * 0.3, scale.get_height() / 2.0);
    moveTo({ x - 4, y });
    moveTo({ x, y });
    runWhileLooping("xdotool mousedown 1");
    settle();
    follow();
    EXPECT_EQ(ends, 0);
    for (int step = 1; step <= 4; ++step) {
        moveTo({ x + 12 * step, y });
        follow();
    }
    EXPECT_EQ(ends, 0);
    EXPECT_FALSE(changes.empty());
    EXPECT_TRUE(slider->isEditing());
    runWhileLooping("xdotool mouseup 1");
    settle();
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(slider->isEditing());
    // Every change handed on was a new whole number.
    for (size_t index = 1; index < changes.size(); ++index)
        EXPECT_NE(changes[index], changes[index - 1]);

    // A key step is a change and an end of its own.
    size_t before = changes.size();
    keys("Right");
    EXPECT_EQ(changes.size(), before + 1);
    EXPECT_EQ(ends, 2);
}

} // namespace
} // namespace tavro::testing
