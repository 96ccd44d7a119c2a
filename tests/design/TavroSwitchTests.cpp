/*
 * Checks the switch on a test window, from its accessible role and state to the pixels of its
 * knob, and then the geometry of the mark. Each switch test adds a control to a shared box,
 * presents the window, drives the control and runs the main loop until a property arrives at its
 * expected value. The flips the control reports are gathered in the fixture, which separates a
 * user's flip from a value set by the owner. The mark's test is plain calculation and needs no
 * window.
 */
#include "DesignFixture.h"

#include "design/KitColor.h"
#include "design/TavroMark.h"
#include "design/TavroSwitch.h"

#include <gtk/gtk.h>
#include <gtkmm/box.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tavro {
namespace {

using testing::DesignWidgetTest;

class TavroSwitchTest : public DesignWidgetTest {
protected:
    void SetUp() override
    {
        DesignWidgetTest::SetUp();
        // A skip in the base SetUp only leaves that function, so this one has to stop by itself
        // before it touches the window.
        if (IsSkipped())
            return;
        box = Gtk::make_managed<Gtk::Box>();
        box->add_css_class(KitColor::Fill::floor);
        window->set_child(*box);
    }
    void TearDown() override
    {
        setAnimations(true);
        DesignWidgetTest::TearDown();
    }

    static void setAnimations(bool enabled)
    {
        // The value travels through C varargs, where GTK reads a gboolean, hence the explicit
        // conversion.
        if (GtkSettings* settings = gtk_settings_get_default())
            g_object_set(settings, "gtk-enable-animations", gboolean(enabled), nullptr);
    }

    // The box owns the new switch, so the pointer is good for as long as the switch stays in the
    // box. Its reported flips are appended to the fixture's list in order.
    TavroSwitch* addSwitch(bool on)
    {
        auto* made = Gtk::make_managed<TavroSwitch>("Block ads and trackers", on);
        made->toggled.connect([this](bool on) { flips.push_back(on); });
        box->append(*made);
        return made;
    }

    static bool isChecked(TavroSwitch& control, bool checked)
    {
        // GTK returns null when the state matches and otherwise a newly allocated string with the
        // actual value, which the caller frees.
        char* mismatch = gtk_test_accessible_check_state(GTK_ACCESSIBLE(control.gobj()), GTK_ACCESSIBLE_STATE_CHECKED,
            checked ? GTK_ACCESSIBLE_TRISTATE_TRUE : GTK_ACCESSIBLE_TRISTATE_FALSE);
        g_free(mismatch);
        return mismatch == nullptr;
    }

    // The colour drawn at the centre of the knob's place at one end.
    GdkRGBA endPixel(TavroSwitch& control, bool trailing)
    {
        double radius = TavroSwitch::knobDiameter / 2;
        // The knob's centre lies one inset plus one radius in from the end of the track, measured
        // from the left or from the right.
        double x = trailing ? TavroSwitch::trackWidth - TavroSwitch::knobInset - radius : TavroSwitch::knobInset + radius;
        auto pixel = testing::renderedPixel(*window, control, x, TavroSwitch::trackHeight / 2);
        EXPECT_TRUE(pixel);
        // When no pixel could be read, the expectation above has already failed; the zeroed colour
        // returned here also does not pass for a knob.
        return pixel.value_or(GdkRGBA {});
    }

    // All three channels have to be nearly full, so a bright but tinted colour does not count.
    static bool isKnob(const GdkRGBA& pixel) { return pixel.red > 0.95 && pixel.green > 0.95 && pixel.blue > 0.95; }

    Gtk::Box* box = nullptr;
    std::vector<bool> flips;
};

TEST_F(TavroSwitchTest, ItIsAnAccessibleSwitchThatFlipsOnClickOrActivation)
{
    TavroSwitch* control = addSwitch(false);
    present();
    EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(control->gobj())), GTK_ACCESSIBLE_ROLE_SWITCH);
    char* label = gtk_test_accessible_check_property(
        GTK_ACCESSIBLE(control->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, "Block ads and trackers");
    // Null means the label matches. The message is streamed only on failure, when there is a
    // string to print.
    EXPECT_EQ(label, nullptr) << label;
    g_free(label);
    EXPECT_TRUE(isChecked(*control, false));
    EXPECT_EQ(control->get_width(), int(TavroSwitch::trackWidth));
    EXPECT_EQ(control->get_height(), int(TavroSwitch::trackHeight));

    // Emitting the signal runs its handlers before returning, so the new state can be read on the
    // next line without the main loop.
    g_signal_emit_by_name(control->gobj(), "clicked");
    EXPECT_TRUE(control->isOn());
    EXPECT_TRUE(isChecked(*control, true));
    // Space and Return reach a focused button as its activation.
    EXPECT_TRUE(window->child_focus(Gtk::DirectionType::TAB_FORWARD));
    EXPECT_TRUE(control->has_focus());
    // A button shows its pressed look for a moment before it reports the
    // activation as a click.
    EXPECT_TRUE(control->activate());
    EXPECT_TRUE(runMainLoopUntil([&] { return !control->isOn(); }, std::chrono::seconds(60)));
    // The click turned it on and the activation turned it off, one report for each.
    EXPECT_EQ(flips, (std::vector<bool> { true, false }));

    // The owner's binding sets it without telling anyone.
    control->setOn(true);
    EXPECT_TRUE(isChecked(*control, true));
    EXPECT_EQ(flips.size(), 2u);
}

TEST_F(TavroSwitchTest, DisabledSwitchIgnoresClicksAndIsDrawnAtFortyPercent)
{
    TavroSwitch* control = addSwitch(true);
    present();
    EXPECT_DOUBLE_EQ(control->get_opacity(), 1.0);
    // Disabled through an ancestor, as a settings pane disables its rows.
    box->set_sensitive(false);
    // The opacity is polled with a small tolerance because it need not arrive at once after the
    // ancestor changes.
    EXPECT_TRUE(runMainLoopUntil([&] { return std::abs(control->get_opacity() - TavroSwitch::disabledOpacity) < 1e-6; },
        std::chrono::seconds(60)));
    // GTK filters input to insensitive widgets, but emitting the signal directly still reaches the
    // handlers. The switch therefore has to refuse the flip itself.
    g_signal_emit_by_name(control->gobj(), "clicked");
    EXPECT_TRUE(control->isOn());
    EXPECT_TRUE(flips.empty());

    box->set_sensitive(true);
    EXPECT_TRUE(runMainLoopUntil([&] { return control->get_opacity() == 1.0; }, std::chrono::seconds(60)));
}

TEST_F(TavroSwitchTest, KnobSlidesToTheTrailingEnd)
{
    TavroSwitch* control = addSwitch(false);
    present();
    EXPECT_TRUE(control->movesKnob());
    EXPECT_EQ(control->knobPosition(), 0);
    control->activate();
    // Filled by the polling condition below, so each check of the condition also takes a sample of
    // the knob's position.
    std::vector<double> positions;
    EXPECT_TRUE(runMainLoopUntil(
        [&] {
            positions.push_back(control->knobPosition());
            return control->knobPosition() == 1.0;
        },
        std::chrono::seconds(60)));
    EXPECT_TRUE(std::any_of(positions.begin(), positions.end(), [](double p) { return p > 0 && p < 1; }))
        << "the knob travelled through the places between the ends";
    // The knob has to be drawn at its new end and be gone from the old one.
    EXPECT_TRUE(isKnob(endPixel(*control, true)));
    EXPECT_FALSE(isKnob(endPixel(*control, false)));
}

TEST_F(TavroSwitchTest, UnderReduceMotionTheKnobNeverMovesAndTheEndsCrossFade)
{
    // Turned off before the switch is made, so it never sees animations enabled.
    setAnimations(false);
    TavroSwitch* control = addSwitch(false);
    present();
    EXPECT_FALSE(control->movesKnob());
    EXPECT_TRUE(isKnob(endPixel(*control, false)));
    EXPECT_FALSE(isKnob(endPixel(*control, true)));

    control->activate();
    EXPECT_TRUE(runMainLoopUntil([&] { return control->trailingKnobOpacity() == 1.0; }, std::chrono::seconds(60)));
    // The switch is on, yet the position stays 0: here the trailing knob's opacity shows the
    // state.
    EXPECT_EQ(control->knobPosition(), 0);
    present();
    EXPECT_TRUE(isKnob(endPixel(*control, true)));
    EXPECT_FALSE(isKnob(endPixel(*control, false)));
}

// ---------------------------------------------------------------------------
// The mark

TEST(TavroMarkGeometry, SunBarsAndPlateScaleWithTheSize)
{
    // At 1024 the centre is 512 and the radius 290, which puts the sun's edges at 222 and 802.
    auto full = TavroMark::geometry(1024, false, false);
    EXPECT_EQ(full.sunCentreX - full.sunRadius, 222);
    EXPECT_EQ(full.sunCentreX + full.sunRadius, 802);
    EXPECT_EQ(full.sunCentreY - full.sunRadius, 222); // the dome's top
    EXPECT_EQ(full.sunCentreY, 512); // its flat edge, on the centre line
    // The first bar is as wide as the sun, 2 * 290, and starts 62 below its flat edge. A corner
    // radius of 28 is half the height of 56, so the ends are round.
    EXPECT_EQ(full.bars[0].shape, (TavroMark::Rect { 222, 574, 580, 56, 28 }));
    EXPECT_EQ(full.bars[2].opacity, 0.46);
    EXPECT_FALSE(full.plate);
    EXPECT_FALSE(full.shadow) << "no glow without a plate";

    auto small = TavroMark::geometry(64, true, false);
    // 64 is 1024 / 16, so 290 becomes 18.125 and 424 becomes 26.5. Dividing by 16 is exact in
    // binary, which allows exact comparison.
    EXPECT_EQ(small.sunRadius, 290.0 / 16);
    EXPECT_EQ(small.bars[1].shape.width, 424.0 / 16);
    EXPECT_FALSE(small.shadow);

    auto plated = TavroMark::geometry(40, true, true);
    ASSERT_TRUE(plated.plate && plated.shadow);
    // The border is 0.012 of the size: 0.48 at 40, raised to the minimum of 1, and 2.4 at 200
    // below.
    EXPECT_EQ(plated.borderWidth, 1) << "0.48 would be thinner than one point";
    EXPECT_DOUBLE_EQ(plated.plate->cornerRadius, 0.2237 * 40);
    EXPECT_EQ(plated.shadow->color.alpha, 0.45);
    EXPECT_DOUBLE_EQ(plated.shadow->radius, 8);
    EXPECT_DOUBLE_EQ(plated.shadow->y, 2);

    auto unlit = TavroMark::geometry(200, false, true);
    EXPECT_DOUBLE_EQ(unlit.borderWidth, 2.4);
    ASSERT_TRUE(unlit.shadow);
    // With a plate the shadow is always present in these results; leaving out the glow only takes
    // its alpha to 0.
    EXPECT_EQ(unlit.shadow->color.alpha, 0) << "a plate without glow has a clear shadow";
}

} // namespace
} // namespace tavro
