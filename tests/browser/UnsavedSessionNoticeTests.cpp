// The sidebar's note after the saved sidebar could not be read.
#include "UiFixture.h"

#include "sidebar/UnsavedSessionNotice.h"

using namespace tavro;
using namespace tavro::testing;

// Shows the notice in a toplevel 200 wide, checks that its text wraps uncut, then clicks Quit and
// counts the callback.
TEST_F(UiFixture, TheUnsavedSessionNoteWrapsInANarrowSidebarAndQuits)
{
    int quits = 0;
    auto* notice = Gtk::make_managed<UnsavedSessionNotice>([&] { ++quits; });
    EXPECT_EQ(notice->messageLabel().get_text(),
        "Tavro could not read your saved tabs. Nothing you do now will be saved. Quit and open Tavro again.");
    show(*notice, 200, 300);
    EXPECT_LE(notice->get_width(), 200);
    EXPECT_GT(notice->messageLabel().get_height(), 40) << "several lines, nothing cut";
    EXPECT_EQ(notice->messageLabel().get_ellipsize(), Pango::EllipsizeMode::NONE);
    // Failed bounds come back as zeros, which would miss the expected edge at 190.
    auto [x, y, width, height] = boundsInWindow(notice->quitButton());
    EXPECT_NEAR(x + width, 200 - 10, 1) << "the Quit button keeps to the trailing edge";
    // Handlers run before the emit returns, so the count can be read at once.
    g_signal_emit_by_name(notice->quitButton().gobj(), "clicked");
    EXPECT_EQ(quits, 1);
}
