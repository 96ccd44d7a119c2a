// The parts at a tab row's end: the capture glyph, which keeps its place
// while hidden and stops the capture when clicked, and the blocked note,
// which measures both of its forms before anything is blocked.
#include "SidebarFixture.h"

#include "design/IconButton.h"
#include "sidebar/BlockedNoteSlot.h"
#include "sidebar/CaptureGlyphSlot.h"

#include <gtkmm/image.h>

namespace tavro::testing {
namespace {

class RowPartsTest : public SidebarFixture {};

TEST_F(RowPartsTest, TheCaptureGlyphNamesItsDevicesAndStopsOnlyWhileShown)
{
    int stops = 0;
    CaptureGlyphSlot slot(CaptureGlyphSlot::Style::row, [&] { ++stops; });
    EXPECT_FALSE(slot.get_visible());

    slot.setDevices({ true, true });
    EXPECT_TRUE(slot.get_visible());
    EXPECT_EQ(slot.symbol(), "video.fill");
    EXPECT_EQ(slot.glyph().get_tooltip_text(), "Using your camera and microphone. Click to stop.");
    click(slot.glyph());
    EXPECT_EQ(stops, 1);

    slot.setDevices({ false, true });
    EXPECT_EQ(slot.symbol(), "mic.fill");
    EXPECT_EQ(slot.glyph().get_tooltip_text(), "Using your microphone. Click to stop.");

    // Hidden, it keeps its size but takes no clicks.
    slot.setShown(false);
    EXPECT_TRUE(slot.get_visible());
    EXPECT_FALSE(slot.get_can_target());
    click(slot.glyph());
    EXPECT_EQ(stops, 1);

    slot.setDevices({});
    EXPECT_FALSE(slot.get_visible());
}

TEST_F(RowPartsTest, TheBlockedNoteKnowsBothWidthsBeforeAnythingIsBlocked)
{
    int opened = 0;
    auto* note = Gtk::make_managed<BlockedNoteSlot>([&] { ++opened; });
    auto shown = show(*note);
    auto widths = note->widths();
    EXPECT_GT(widths.words, 0);
    EXPECT_GT(widths.compact, 0);
    EXPECT_GT(widths.words, widths.compact);
    EXPECT_EQ(note->shownText(), "");
    click(*note);
    EXPECT_EQ(opened, 0);

    note->setCount(250);
    note->setForm(BlockedNoteLayout::Form::words);
    EXPECT_EQ(note->shownText(), "99+ blocked");
    EXPECT_EQ(note->get_tooltip_text(), "250 pop-ups or redirects blocked");
    note->setForm(BlockedNoteLayout::Form::compact);
    EXPECT_EQ(note->shownText(), "99+");
    click(*note);
    EXPECT_EQ(opened, 1);
}

} // namespace
} // namespace tavro::testing
