/*
 * Checks the icon button's focus, tooltip, enabled and hover behaviour, and the pressed state that
 * a quiet control shares with the widgets inside it. The buttons sit in a box in the window, and
 * KitEnvironment values are set on that box, on boxes nested in it or on a button itself to see
 * which buttons follow. State such as focusability is read straight after a change, while clicks
 * started by activate() need the main loop to run. Counters captured by the callbacks show how
 * often each one was told.
 */
#include "DesignFixture.h"
#include "PointerEvents.h"

#include "design/IconButton.h"
#include "design/KitEnvironment.h"
#include "design/QuietControl.h"

#include <gtkmm/box.h>
#include <gtkmm/label.h>

namespace tavro {
namespace {

using testing::DesignWidgetTest;
using testing::pointerEnters;
using testing::pointerLeaves;
using testing::pointerMoves;

class IconButtonTest : public DesignWidgetTest {
protected:
    void SetUp() override
    {
        DesignWidgetTest::SetUp();
        if (IsSkipped())
            return;
        box = Gtk::make_managed<Gtk::Box>();
        window->set_child(*box);
    }

    // Only the enabled state and the action vary between tests. "Close Tab" is the text the tests
    // read back as the tooltip. The box owns the returned button.
    IconButton* addButton(bool enabled, std::function<void()> action)
    {
        auto* button = Gtk::make_managed<IconButton>(
            "xmark", "Close Tab", "Close", enabled, 22, KitFont::bodyMedium, std::move(action));
        box->append(*button);
        return button;
    }

    Gtk::Box* box = nullptr;
};

TEST_F(IconButtonTest, EnabledButtonIsAnOrdinaryFocusStopThatActs)
{
    int clicks = 0;
    IconButton* button = addButton(true, [&] { ++clicks; });
    present();
    EXPECT_TRUE(button->get_focusable());
    EXPECT_EQ(button->get_tooltip_text(), "Close Tab");
    // The button is the only thing to focus in the window, so one step forward from nothing
    // focused must land on it.
    EXPECT_TRUE(window->child_focus(Gtk::DirectionType::TAB_FORWARD));
    EXPECT_TRUE(button->has_focus());
    EXPECT_TRUE(button->activate());
    EXPECT_TRUE(runMainLoopUntil([&] { return clicks == 1; }));
}

// Help set before the button is drawn skips the display's pointer query by
// hiding the button for the moment: it must come back shown, and a button
// hidden on purpose must stay hidden.
TEST_F(IconButtonTest, HelpSetOnOrOffScreenIsItsTooltipAndLeavesItsVisibility)
{
    IconButton* offScreen = addButton(true, [] {});
    // The pair covers both sides of the momentary hiding: one button that was visible before its
    // help was set, and one that was not.
    IconButton* hidden = addButton(true, [] {});
    hidden->set_visible(false);
    // Set before present(), so neither button has been on screen yet.
    offScreen->setHelp("Close Other Tabs");
    hidden->setHelp("Close This Tab");
    EXPECT_TRUE(offScreen->get_visible());
    EXPECT_FALSE(hidden->get_visible());
    present();
    EXPECT_TRUE(offScreen->get_mapped());
    EXPECT_EQ(offScreen->get_tooltip_text(), "Close Other Tabs");
    EXPECT_EQ(hidden->get_tooltip_text(), "Close This Tab");
    // The same call on a button that is now on screen: it must stay mapped while the tooltip text
    // is replaced.
    offScreen->setHelp("Close Tab");
    EXPECT_TRUE(offScreen->get_mapped());
    EXPECT_EQ(offScreen->get_tooltip_text(), "Close Tab");
}

TEST_F(IconButtonTest, DisabledButtonNeitherActsNorTakesFocus)
{
    int clicks = 0;
    IconButton* button = addButton(false, [&] { ++clicks; });
    present();
    EXPECT_FALSE(button->get_focusable());
    EXPECT_FALSE(button->get_sensitive());
    // Even a click that reached it does nothing.
    g_signal_emit_by_name(button->gobj(), "clicked");
    // Emitting a signal by hand runs its handlers before returning, so the count can be read
    // without the main loop. GTK's insensitive state alone would not stop this path; the button
    // has to check for itself.
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(window->child_focus(Gtk::DirectionType::TAB_FORWARD));

    // Enabling the existing button must restore focusability and the action together, with no new
    // button and no new present().
    button->setEnabled(true);
    EXPECT_TRUE(button->get_focusable());
    EXPECT_TRUE(button->activate());
    EXPECT_TRUE(runMainLoopUntil([&] { return clicks == 1; }));
    EXPECT_EQ(clicks, 1);
}

TEST_F(IconButtonTest, RowsThatTakeNoKeyboardKeepItOutOfTheFocusChain)
{
    IconButton* button = addButton(true, [] {});
    // The value is set on the box after the button was added, so a button that read it only when
    // built would miss it.
    KitEnvironment::setRowControlsTakeKeyboard(*box, false);
    present();
    EXPECT_FALSE(button->get_focusable());
    EXPECT_FALSE(window->child_focus(Gtk::DirectionType::TAB_FORWARD));
    // A nearer ancestor may hand the keyboard back.
    KitEnvironment::setRowControlsTakeKeyboard(*button, true);
    // The value nearest the button decides: its own true is found before the false on the box.
    EXPECT_TRUE(button->get_focusable());
}

// A value changed on one widget reaches the watchers under it, however deep,
// and no other: a list of a thousand rows costs nothing to a change beside it.
TEST_F(IconButtonTest, AChangeReachesOnlyTheButtonsUnderTheWidgetThatChanged)
{
    // The tree is box over left over deeper over inLeft, and box over right over inRight. The
    // extra level on the left shows that a change travels further than to direct children.
    auto* left = Gtk::make_managed<Gtk::Box>();
    auto* deeper = Gtk::make_managed<Gtk::Box>();
    auto* right = Gtk::make_managed<Gtk::Box>();
    box->append(*left);
    left->append(*deeper);
    box->append(*right);
    auto* inLeft = Gtk::make_managed<IconButton>("xmark", "Close", "Close", true, 22, KitFont::body, [] {});
    auto* inRight = Gtk::make_managed<IconButton>("xmark", "Close", "Close", true, 22, KitFont::body, [] {});
    deeper->append(*inLeft);
    right->append(*inRight);
    present();
    int toldLeft = 0, toldRight = 0;
    auto leftWatch = KitEnvironment::watch(*inLeft, [&] { ++toldLeft; });
    auto rightWatch = KitEnvironment::watch(*inRight, [&] { ++toldRight; });

    KitEnvironment::setRowControlsTakeKeyboard(*left, false);
    EXPECT_FALSE(inLeft->get_focusable());
    EXPECT_TRUE(inRight->get_focusable());
    EXPECT_EQ(toldLeft, 1);
    EXPECT_EQ(toldRight, 0);

    KitEnvironment::setOnFloatingSurface(*right, true);
    // Setting a value and clearing it are two changes, so the right watcher is told twice. A watch
    // is not tied to one kind of value: the one told here is the floating surface, not the
    // keyboard.
    KitEnvironment::clear(*right);
    EXPECT_EQ(toldLeft, 1);
    EXPECT_EQ(toldRight, 2);

    // Set on an ancestor of both, or cleared where it was set, it reaches
    // them again.
    KitEnvironment::setRowControlsTakeKeyboard(*box, false);
    EXPECT_FALSE(inRight->get_focusable());
    // The box still says false at this point, so clearing the left one alone does not give inLeft
    // the keyboard back. It takes the clearing of the box as well.
    KitEnvironment::clear(*left);
    KitEnvironment::clear(*box);
    EXPECT_TRUE(inLeft->get_focusable());
    EXPECT_TRUE(inRight->get_focusable());
    // The left count goes from 1 to 2 with the box set, 3 with left cleared and 4 with the box
    // cleared. The right goes from 2 to 3 and 4, since clearing left does not concern it.
    EXPECT_EQ(toldLeft, 4);
    EXPECT_EQ(toldRight, 4);

    // Ends only the test's own callback. The button follows the environment by itself, so it still
    // loses its focusability below.
    leftWatch.disconnect();
    KitEnvironment::setRowControlsTakeKeyboard(*box, false);
    EXPECT_EQ(toldLeft, 4);
    EXPECT_FALSE(inLeft->get_focusable());
    KitEnvironment::clear(*box);
}

TEST_F(IconButtonTest, HoverIsFollowedWhileDisabledButCountsOnlyWhenEnabled)
{
    IconButton* button = addButton(false, [] {});
    present();
    pointerEnters(*button, 5, 5);
    pointerMoves(*button, 8, 6);
    EXPECT_FALSE(button->isHovered());
    EXPECT_FALSE(button->has_css_class("hovered"));
    // Enabled under the resting pointer: hovered at once.
    button->setEnabled(true);
    // No pointer event comes between enabling and this check: the button must have kept track of
    // the pointer while disabled.
    EXPECT_TRUE(button->isHovered());
    EXPECT_TRUE(button->has_css_class("hovered"));
    pointerLeaves(*button);
    EXPECT_FALSE(button->has_css_class("hovered"));
}

TEST_F(IconButtonTest, SymbolsAreDrawnALittleLargerThanTheirFont)
{
    EXPECT_EQ(IconButton::iconPixelSize(KitFont::body), 16);
    EXPECT_EQ(IconButton::iconPixelSize(KitFont::label), 14);
}

class QuietControlTest : public DesignWidgetTest {};

TEST_F(QuietControlTest, LabelSeesThePressedStateExactlyWhilePressed)
{
    auto* control = Gtk::make_managed<QuietControl>(7);
    auto* label = Gtk::make_managed<Gtk::Label>("Library");
    control->set_child(*label);
    window->set_child(*control);
    present();
    int changes = 0;
    control->pressedChanged.connect([&] { ++changes; });
    // The label knows nothing of the control. The answer is found from the widgets around it, so
    // it works for whatever is placed inside.
    EXPECT_FALSE(QuietControl::isPressedAround(*label));

    control->set_state_flags(Gtk::StateFlags::ACTIVE, false);
    EXPECT_TRUE(control->isPressed());
    EXPECT_TRUE(QuietControl::isPressedAround(*label));
    control->unset_state_flags(Gtk::StateFlags::ACTIVE);
    EXPECT_FALSE(QuietControl::isPressedAround(*label));
    // One change for the press and one for the release.
    EXPECT_EQ(changes, 2);

    // A label with no parent: the search outward finds no control and must answer false.
    Gtk::Label outside("outside");
    EXPECT_FALSE(QuietControl::isPressedAround(outside));
    control->setHovered(true);
    EXPECT_TRUE(control->has_css_class("hovered"));
}

} // namespace
} // namespace tavro
