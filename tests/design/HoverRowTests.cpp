/*
 * Checks the hover row at three levels: its width arithmetic through static functions, its hover,
 * reveal, focus and selection state in a live window, and its fills as rendered pixels. The
 * fixture puts one vertical box in the window and the tests append rows to it, so a value set on
 * the box through KitEnvironment applies to the rows beneath. Pointer events are emitted by hand
 * on a row's motion controller and their effect is read at once, while effects of focus, clicks
 * and layout are awaited in the main loop.
 */
#include "DesignFixture.h"
#include "PointerEvents.h"

#include "design/HoverRow.h"
#include "design/IconButton.h"
#include "design/KitColor.h"
#include "design/KitEnvironment.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

namespace tavro {
namespace {

using testing::DesignWidgetTest;
using testing::pointerEnters;
using testing::pointerLeaves;
using testing::pointerMoves;

// The reserve is a width plus a gap of 8, or 0 when that width is absent or zero. Revealed rows
// use the measured width (40 + 8 = 48) and hidden ones the resting width (20 + 8 = 28). The two
// are not mixed: a revealed row without a measurement keeps 0 clear even though its resting width
// is 20.
TEST(HoverRowLayout, ContentGivesWayToTheTrailingReserve)
{
    struct Row {
        const char* name;
        // No value stands for a row without trailing controls, and 0.0 for controls that have no
        // width yet. Both must give no reserve when revealed, so the gap does not appear by
        // itself.
        std::optional<double> measured;
        double resting;
        bool revealed;
        double reserve;
    };
    const Row rows[] = {
        { "no trailing controls, nothing kept clear", std::nullopt, 0, false, 0 },
        { "resting width while hidden", std::nullopt, 20, false, 28 },
        { "measured controls while revealed", 40.0, 20, true, 48 },
        { "a row without controls keeps nothing when revealed", std::nullopt, 20, true, 0 },
        { "controls not yet measured", 0.0, 0, true, 0 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(HoverRow::trailingReserve(row.measured, row.resting, row.revealed), row.reserve);
    }
    EXPECT_EQ(HoverRow::visibleContentWidth(200, 0), 200);
    EXPECT_EQ(HoverRow::visibleContentWidth(200, 28), 172);
    // 20 - 28 would be -8: a reserve wider than the row leaves no content rather than a negative
    // width.
    EXPECT_EQ(HoverRow::visibleContentWidth(20, 28), 0);
}

class HoverRowTest : public DesignWidgetTest {
protected:
    void SetUp() override
    {
        DesignWidgetTest::SetUp();
        // A skip in the base fixture returns only from the base's SetUp, so it has to be checked
        // again here before the window is touched.
        if (IsSkipped())
            return;
        list = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
        window->set_child(*list);
    }

    // The row is managed, so it belongs to the list once appended, and the returned pointer is
    // good only as long as the list keeps the row. The 30 is the row height that the selection
    // bounds are later checked against.
    HoverRow* addRow(std::function<void()> action = {})
    {
        auto* row = Gtk::make_managed<HoverRow>(30, std::move(action));
        auto* label = Gtk::make_managed<Gtk::Label>("A row with a title");
        row->setContent(label);
        list->append(*row);
        return row;
    }

    Gtk::Box* list = nullptr;
};

TEST_F(HoverRowTest, HoverFollowsRealPointerMovesOnly)
{
    HoverRow* row = addRow();
    present();
    int changes = 0;
    row->hoverChanged.connect([&] { ++changes; });

    // A row built under a resting pointer gets a crossing and a motion at
    // the same place: not a move.
    pointerEnters(*row, 40, 10);
    pointerMoves(*row, 40, 10);
    EXPECT_FALSE(row->isHovered());
    EXPECT_EQ(changes, 0);

    // 3 to the right and 1 down from where the pointer entered: the first real move, and the one
    // that turns hover on.
    pointerMoves(*row, 43, 11);
    EXPECT_TRUE(row->isHovered());
    EXPECT_EQ(changes, 1);

    // Leaving needs no move to count. It is the second change, so the signal has fired once for
    // each turn of the state.
    pointerLeaves(*row);
    EXPECT_FALSE(row->isHovered());
    EXPECT_EQ(changes, 2);
}

TEST_F(HoverRowTest, ARowRebuiltUnderTheRestingPointerDoesNotTakeTheHighlight)
{
    HoverRow* first = addRow();
    // Added after the first row and left without forced hover, so it could only become hovered
    // through the pointer events below.
    HoverRow* third = addRow();
    present();
    first->setForcedHover(true); // the keyboard's highlight
    // The pointer rests over the third row while the list is rebuilt: the
    // row is entered where the pointer already was.
    pointerEnters(*third, 12, 12);
    pointerMoves(*third, 12, 12);
    EXPECT_FALSE(third->isHovered());
    EXPECT_TRUE(first->isHovered());
}

TEST_F(HoverRowTest, ForcedHoverShowsHoveredAndRevealsWithoutThePointer)
{
    HoverRow* row = addRow();
    int reveals = 0;
    // Counts the reveal signal apart from the hover state: forcing hover changes both, yet must
    // announce the reveal once.
    row->revealChanged.connect([&] { ++reveals; });
    row->setForcedHover(true);
    EXPECT_TRUE(row->isHovered());
    EXPECT_TRUE(row->isRevealed());
    EXPECT_EQ(reveals, 1);
    row->setForcedHover(false);
    EXPECT_FALSE(row->isRevealed());
}

TEST_F(HoverRowTest, KeyboardFocusInTheTrailingControlsRevealsThem)
{
    HoverRow* row = addRow();
    auto* close = Gtk::make_managed<Gtk::Button>("x");
    row->setTrailing(close);
    // Gives the focus somewhere to go outside the row, so that the controls can lose it again
    // while the window keeps a focused widget.
    auto* elsewhere = Gtk::make_managed<Gtk::Button>("elsewhere");
    list->append(*elsewhere);
    present();

    EXPECT_FALSE(row->isRevealed());
    close->grab_focus();
    ASSERT_TRUE(runMainLoopUntil([&] { return row->isRevealed(); }));
    // Revealed and hovered are separate states. Focus in the controls shows them but must not give
    // the row the hover highlight.
    EXPECT_FALSE(row->isHovered());
    elsewhere->grab_focus();
    ASSERT_TRUE(runMainLoopUntil([&] { return !row->isRevealed(); }));
}

TEST_F(HoverRowTest, RowsOutOfTheKeyboardChainWhenTheirSurroundingsSaySo)
{
    HoverRow* row = addRow();
    auto* action = Gtk::make_managed<IconButton>("xmark", "Close", "Close", true, 20, KitFont::body, [] {});
    row->setTrailing(action);
    present();
    EXPECT_TRUE(row->button().get_focusable());
    EXPECT_TRUE(action->get_focusable());

    // Set on the list and not on the row: both the row's own button and the icon button in its
    // trailing slot have to pick the value up from an ancestor, and do so without being presented
    // again.
    KitEnvironment::setRowControlsTakeKeyboard(*list, false);
    EXPECT_FALSE(row->button().get_focusable());
    EXPECT_FALSE(action->get_focusable());
    // Tab finds nothing to stop on.
    EXPECT_FALSE(window->child_focus(Gtk::DirectionType::TAB_FORWARD));
}

TEST_F(HoverRowTest, ClickRunsTheActionAndSelectionReportsBoundsOnlyWithAnID)
{
    int clicks = 0;
    HoverRow* row = addRow([&] { ++clicks; });
    present();
    EXPECT_TRUE(row->button().activate());
    // GTK shows an activated button as pressed for a moment and emits the click from a timer, so
    // the action has not yet run when activate() returns.
    EXPECT_TRUE(runMainLoopUntil([&] { return clicks == 1; }));

    row->setSelected(true);
    // Being selected is not enough: without a selection ID the row has no bounds to report.
    EXPECT_FALSE(row->selectionBounds(*window));
    row->setSelectionID(Uuid::random());
    auto bounds = row->selectionBounds(*list);
    ASSERT_TRUE(bounds);
    // The bounds cover the whole row, not just its content: the height given in addRow and the
    // full width of the list.
    EXPECT_EQ(bounds->get_height(), 30);
    EXPECT_EQ(bounds->get_width(), list->get_width());
}

TEST_F(HoverRowTest, TheContentGivesWayUnderTheRestingReserve)
{
    HoverRow* row = addRow();
    auto* label = Gtk::make_managed<Gtk::Label>("A long title that would run under the controls");
    // A label that neither wraps nor ellipsizes asks for its whole text as its minimum width.
    // Ellipsizing lets it shrink, so the reserve can show up in its width.
    label->set_ellipsize(Pango::EllipsizeMode::END);
    label->set_xalign(0);
    row->setContent(label);
    present();
    int full = label->get_width();
    row->setRestingTrailingWidth(20);
    // The hidden row keeps 20 + 8 = 28 clear, so the label must end at least that much narrower
    // than without a reserve. The new width comes with a later layout, hence the wait.
    ASSERT_TRUE(runMainLoopUntil([&] { return label->get_width() <= full - 28; }));
    row->setRestingTrailingWidth(0);
    ASSERT_TRUE(runMainLoopUntil([&] { return label->get_width() == full; }));
}

class HoverRowFillTest : public HoverRowTest {
protected:
    // The animation setting is changed only once the base fixture is known to have a window, and
    // after the rows' list exists.
    void SetUp() override
    {
        HoverRowTest::SetUp();
        if (IsSkipped())
            return;
        // The interface's dark floor under the rows, as in a window.
        list->add_css_class(KitColor::Fill::floor);
        // Fills then change at once, so each frame shows the final state.
        g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
    }
    void TearDown() override
    {
        // TearDown runs even when SetUp skipped, and without a display there are no default
        // settings, so the pointer is checked. The settings object is shared by the tests of this
        // process, so animations are turned on again for those that follow.
        if (GtkSettings* settings = gtk_settings_get_default())
            g_object_set(settings, "gtk-enable-animations", TRUE, nullptr);
        HoverRowTest::TearDown();
    }

    // The row's fill a little inside its leading edge, clear of the text.
    GdkRGBA fillOf(HoverRow& row)
    {
        present();
        auto pixel = testing::renderedPixel(*window, row, row.get_width() - 4, row.get_height() / 2.0);
        EXPECT_TRUE(pixel);
        // A failed reading is already recorded as a test failure. The zero colour only lets the
        // test go on without reading an empty optional.
        return pixel.value_or(GdkRGBA {});
    }
    static bool same(const GdkRGBA& a, const GdkRGBA& b)
    {
        // One step of an 8-bit channel is 1/255, about 0.0039, so colours one step apart count as
        // the same and two steps (0.0078) as different. Alpha is not compared.
        return std::abs(a.red - b.red) < 0.005 && std::abs(a.green - b.green) < 0.005 && std::abs(a.blue - b.blue) < 0.005;
    }
};

TEST_F(HoverRowFillTest, SelectedRowsShowNoHoverFillAndNoOwnFillUnderASelectionLayer)
{
    HoverRow* row = addRow();
    GdkRGBA plain = fillOf(*row);
    row->setForcedHover(true);
    GdkRGBA hovered = fillOf(*row);
    EXPECT_FALSE(same(plain, hovered));
    // Hover is taken off before the row is selected, so that the next reading shows the selected
    // fill alone and can serve as the reference.
    row->setForcedHover(false);

    row->setSelected(true);
    GdkRGBA selected = fillOf(*row);
    EXPECT_FALSE(same(plain, selected));
    row->setForcedHover(true);
    // Selection wins over hover: the fill must be the selected one unchanged, not the two laid
    // over each other.
    EXPECT_TRUE(same(fillOf(*row), selected));
    row->setForcedHover(false);

    // Under a selection layer the row draws nothing of its own, but still
    // reports where it is.
    KitEnvironment::setSelectionFillByLayer(*list, true);
    EXPECT_TRUE(same(fillOf(*row), plain));
    row->setSelectionID(Uuid::random());
    EXPECT_TRUE(row->selectionBounds(*list));
}

TEST_F(HoverRowFillTest, TheLayerFlagReachesRowsSelectedOnEitherSideOfIt)
{
    HoverRow* before = addRow();
    HoverRow* during = addRow();
    HoverRow* plainRow = addRow();
    // Both reference colours are read before the flag is set: plain from a row that is never
    // selected, selected from a row that draws its own fill.
    GdkRGBA plain = fillOf(*plainRow);
    before->setSelected(true);
    GdkRGBA selected = fillOf(*before);

    KitEnvironment::setSelectionFillByLayer(*list, true);
    // The selection moves while the layer draws it.
    before->setSelected(false);
    // This row becomes selected while the flag is already on. It must not draw a fill now, yet
    // must remember the selection for when the flag goes off.
    during->setSelected(true);
    EXPECT_TRUE(same(fillOf(*before), plain));
    EXPECT_TRUE(same(fillOf(*during), plain));

    // The layer hands the fill back to the row selected meanwhile alone.
    KitEnvironment::setSelectionFillByLayer(*list, false);
    EXPECT_TRUE(same(fillOf(*during), selected));
    EXPECT_TRUE(same(fillOf(*before), plain));
    EXPECT_TRUE(same(fillOf(*plainRow), plain));

    // And takes it again from that row.
    KitEnvironment::setSelectionFillByLayer(*list, true);
    EXPECT_TRUE(same(fillOf(*during), plain));
}

// A list flips the flag at each move of its selection: the change reaches
// the widgets under it that follow it, and neither the other watchers nor
// the listeners of every change.
TEST_F(HoverRowTest, TheLayerFlagIsToldOnlyToTheFollowersUnderTheWidgetThatChanged)
{
    auto* left = Gtk::make_managed<Gtk::Box>();
    auto* right = Gtk::make_managed<Gtk::Box>();
    list->append(*left);
    list->append(*right);
    int toldLeft = 0, toldRight = 0, watched = 0, changes = 0;
    // Follows are placed on two sibling boxes under the list, so a change on one side can be told
    // from a change on their common parent.
    auto leftFollow = KitEnvironment::followSelectionFillByLayer(*left, [&] { ++toldLeft; });
    auto rightFollow = KitEnvironment::followSelectionFillByLayer(*right, [&] { ++toldRight; });
    auto watch = KitEnvironment::watch(*left, [&] { ++watched; });
    auto changed = KitEnvironment::changed().connect([&](Gtk::Widget&) { ++changes; });

    KitEnvironment::setSelectionFillByLayer(*left, true);
    EXPECT_EQ(toldLeft, 1);
    EXPECT_EQ(toldRight, 0);
    KitEnvironment::setSelectionFillByLayer(*list, true);
    // The left box already holds true itself, so its effective value does not change here. Its
    // follower is told all the same, because a widget above it changed.
    EXPECT_EQ(toldLeft, 2);
    EXPECT_EQ(toldRight, 1);
    // The same value again tells no one.
    KitEnvironment::setSelectionFillByLayer(*list, true);
    EXPECT_EQ(toldLeft, 2);
    EXPECT_EQ(toldRight, 1);
    EXPECT_EQ(watched, 0);
    EXPECT_EQ(changes, 0);

    // A follower that let go hears nothing more; clearing tells the rest.
    leftFollow.disconnect();
    KitEnvironment::setSelectionFillByLayer(*list, false);
    EXPECT_EQ(toldLeft, 2);
    EXPECT_EQ(toldRight, 2);
    KitEnvironment::clear(*list);
    // The right follower's third call: true on the list, false on the list, and now the list's
    // value removed.
    EXPECT_EQ(toldRight, 3);
    // The left box still has the true set on it at the start. Clearing the list removes only the
    // list's own value, and the nearer one keeps deciding until it is cleared too.
    EXPECT_TRUE(KitEnvironment::selectionFillByLayer(*left));
    KitEnvironment::clear(*left);
    EXPECT_FALSE(KitEnvironment::selectionFillByLayer(*left));
    // The callbacks hold references to counters local to this test, so they are disconnected
    // before those go out of scope.
    rightFollow.disconnect();
    watch.disconnect();
    changed.disconnect();
}

TEST_F(HoverRowFillTest, PressingASelectedRowLaysThePressedFillOverIt)
{
    HoverRow* row = addRow();
    row->setSelected(true);
    GdkRGBA selected = fillOf(*row);
    // Sets the pressed state without a pointer. The false adds the flag to those already present
    // instead of replacing them.
    row->button().set_state_flags(Gtk::StateFlags::ACTIVE, false);
    EXPECT_TRUE(row->isPressed());
    GdkRGBA pressed = fillOf(*row);
    // The pressed fill is a translucent white, so laid over the selected one it can only lighten
    // the pixel. One channel is enough to show it.
    EXPECT_GT(pressed.red, selected.red);
}

} // namespace
} // namespace tavro
