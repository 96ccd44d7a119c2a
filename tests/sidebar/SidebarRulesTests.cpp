// The sidebar's rules over plain facts: scrolling, the page's shape, texts,
// the blocked note's fit, the address pill, the controls row, folder clicks
// and the reveal of growing rows.
#include "../window/WindowFixture.h"

#include "engine/InsecureLoadWarning.h"
#include "engine/TabLoadFailure.h"
#include "sidebar/AddressPillContent.h"
#include "sidebar/BlockedCountTexts.h"
#include "sidebar/BlockedNoteLayout.h"
#include "sidebar/CaptureTexts.h"
#include "sidebar/FolderClicks.h"
#include "sidebar/RowRevealClip.h"
#include "sidebar/ScrollOverflow.h"
#include "sidebar/ScrollReveal.h"
#include "sidebar/SidebarControlsState.h"
#include "sidebar/SpacePageShape.h"

namespace tavro::testing {
namespace {

// An end counts as overflowing when more than half a point of content lies beyond it, so rounding
// in the layout raises no fade.
TEST(ScrollOverflowTest, EachEndFadesOnlyPastHalfAPoint)
{
    struct Row {
        const char* name;
        // The offset, the visible height and the content's height, in that order: { 599, 400, 1000
        // } can scroll to 1000 - 400 = 600 and stands one point before that.
        ListScroll scroll;
        // The top end's fade, then the bottom end's.
        ScrollOverflow overflow;
    };
    // Exactly half a point is still no overflow: at 599.5 there is 600 - 599.5 = 0.5 left below
    // and the bottom stays clear, while at 599 a whole point is left and it fades. The second row
    // has content shorter than the view, so 0.4 at the top is the one distance that could count.
    const Row rows[] = {
        { "a list that fits", { 0, 400, 300 }, { false, false } },
        { "scrolled by a rounding error", { 0.4, 400, 300 }, { false, false } },
        { "scrolled by a point", { 1, 400, 1000 }, { true, true } },
        { "at the top of a long list", { 0, 400, 1000 }, { false, true } },
        { "half a point from the end", { 599.5, 400, 1000 }, { true, false } },
        { "a point from the end", { 599, 400, 1000 }, { true, true } },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ScrollOverflow::of(row.scroll), row.overflow);
    }
}

// The target is the offset that brings the row inside the view with 18 points between it and the
// edge it was too near, held between 0 and the content's height less the view's. No value means
// that the list stays where it is.
TEST(ScrollRevealTest, ARowIsScrolledToWithEighteenPointsToSpare)
{
    struct Row {
        const char* name;
        double minY, maxY;
        ListScroll scroll;
        std::optional<double> target;
    };
    // With the view at 50 to 350, a row ending at 362 needs 362 + 18 - 300 = 80, and one starting
    // at 20 needs 20 - 18 = 2. The limits then hold: 10 - 18 = -8 becomes 0, and 2022 + 18 - 300 =
    // 1740 becomes 2022 - 300 = 1722. A row taller than the view is placed by its top, 400 - 18 =
    // 382, since placing it by its bottom would give 518 and hide its start. In the last row 387.2
    // + 18 - 300 = 105.2 is 0.2 from the present offset, too little to move for.
    const Row rows[] = {
        { "visible with room at both ends", 100, 132, { 50, 300, 2000 }, std::nullopt },
        { "half hidden at the bottom", 330, 362, { 50, 300, 2000 }, 80 },
        { "above the view", 20, 52, { 50, 300, 2000 }, 2 },
        { "near the top never scrolls below 0", 10, 42, { 50, 300, 2000 }, 0 },
        { "near the end never scrolls past the content", 1990, 2022, { 1000, 300, 2022 }, 1722 },
        { "taller than the view shows its top", 400, 800, { 0, 300, 2000 }, 382 },
        { "less than half a point to go", 355.2, 387.2, { 105, 300, 2000 }, std::nullopt },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto target = revealScrollOffset(row.minY, row.maxY, row.scroll);
        // Stops here on a mismatch, so that the comparison below reads the expected offset only
        // where there is one.
        ASSERT_EQ(target.has_value(), row.target.has_value());
        if (target) {
            EXPECT_NEAR(*target, *row.target, 1e-9);
        }
    }
}

TEST(CaptureTextsTest, TheDevicesAreNamedInEveryText)
{
    struct Row {
        // The camera, then the microphone.
        CaptureDevices devices;
        const char* phrase;
        const char* help;
        const char* stop;
        const char* symbol;
    };
    // With both devices in use the symbol is the camera's, so the microphone's shows for the
    // microphone alone.
    const Row rows[] = {
        { { true, true }, "Using your camera and microphone", "Using your camera and microphone. Click to stop.",
            "Stop Camera and Microphone", "video.fill" },
        { { true, false }, "Using your camera", "Using your camera. Click to stop.", "Stop Camera", "video.fill" },
        { { false, true }, "Using your microphone", "Using your microphone. Click to stop.", "Stop Microphone",
            "mic.fill" },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.phrase);
        EXPECT_EQ(capturePhrase(row.devices), row.phrase);
        EXPECT_EQ(captureHelp(row.devices), row.help);
        EXPECT_EQ(captureStopTitle(row.devices), row.stop);
        EXPECT_EQ(captureSymbol(row.devices), row.symbol);
        // The glyph's pair leads with what a click does (the stop title) and follows with the
        // state (the phrase). Swapping the two would still compile, as both are strings.
        EXPECT_EQ(captureGlyphTexts(row.devices), std::pair(std::string(row.stop), std::string(row.phrase)));
    }
    // With neither device in use there is no value at all, not an empty text, so a caller can tell
    // by it that there is nothing to show.
    EXPECT_FALSE(capturePhrase({}));
    EXPECT_FALSE(captureStopTitle({}));
    EXPECT_FALSE(captureGlyphTexts({}));
    EXPECT_FALSE(captureSymbol({}));
}

// The words and the compact form share one cap: 99 is written out and 100 turns into "99+". The
// help keeps the true number, so 250 reads "99+" on the mark and 250 in the help.
TEST(BlockedCountTextsTest, CountsAboveNinetyNineAreCappedButTheHelpIsExact)
{
    // A count of zero or below gives no value rather than "0 blocked".
    EXPECT_FALSE(blockedCountWords(0));
    EXPECT_FALSE(blockedCountCompact(-3));
    EXPECT_FALSE(blockedCountHelp(0));
    EXPECT_EQ(blockedCountWords(12), "12 blocked");
    EXPECT_EQ(blockedCountCompact(12), "12");
    EXPECT_EQ(blockedCountWords(99), "99 blocked");
    EXPECT_EQ(blockedCountWords(100), "99+ blocked");
    EXPECT_EQ(blockedCountCompact(250), "99+");
    EXPECT_EQ(blockedCountHelp(1), "1 pop-up or redirect blocked");
    EXPECT_EQ(blockedCountHelp(250), "250 pop-ups or redirects blocked");
    // The blocked help is joined to whatever value the row already has; with one of the two absent
    // the other stands alone, without a stray comma.
    EXPECT_EQ(accessibilityValueWithBlockedCount(std::string("Using your camera"), 2),
        "Using your camera, 2 pop-ups or redirects blocked");
    EXPECT_EQ(accessibilityValueWithBlockedCount(std::nullopt, 1), "1 pop-up or redirect blocked");
    EXPECT_EQ(accessibilityValueWithBlockedCount(std::string("Using your camera"), 0), "Using your camera");
    // Here nothing to say is an empty string, unlike the count texts above, which give no value.
    EXPECT_EQ(accessibilityValueWithBlockedCount(std::nullopt, 0), "");
}

TEST(BlockedNoteLayoutTest, TheNoteSpellsItselfOutOnlyWhereTheTitleLeavesRoom)
{
    using Form = BlockedNoteLayout::Form;
    // The measured widths of the note in words and of its compact form.
    const BlockedNoteWidths widths { 60, 26 };
    struct Row {
        const char* name;
        // The title's width, the row's width, the note's two widths, the blocked count and whether
        // the page is capturing.
        BlockedNoteRoom room;
        Form form;
        // The width of the note by itself, in the form chosen for it.
        double noteWidth;
        // The room kept free at the row's trailing end. A measured note takes its own width and 24
        // more (the 4 + 20 of the sum below), and capturing adds 22: 60 + 24 + 22 = 106 for the
        // words, 26 + 24 + 22 = 72 for the compact form. Capturing with nothing blocked keeps 20.
        double resting;
    };
    // Room for the words from a row of 244: 244 - 40 >= 100 + (60 + 4 + 20) + 20.
    const Row rows[] = {
        { "nothing blocked, nothing captured", { 100, 244, widths, 0, false }, Form::words, 0, 0 },
        { "nothing blocked while capturing", { 100, 244, widths, 0, true }, Form::compact, 0, 20 },
        { "room for the words", { 100, 244, widths, 3, false }, Form::words, 60, 84 },
        { "a point short", { 100, 243, widths, 3, false }, Form::compact, 26, 50 },
        { "capturing needs 22 points more", { 100, 244, widths, 3, true }, Form::compact, 26, 72 },
        { "capturing with the room", { 100, 266, widths, 3, true }, Form::words, 60, 106 },
        { "title not measured yet", { 0, 500, widths, 3, false }, Form::compact, 26, 50 },
        { "note not measured yet", { 100, 500, { 0, 0 }, 3, false }, Form::compact, 0, 0 },
        { "row not laid out yet", { 100, 0, widths, 3, false }, Form::compact, 26, 50 },
    };
    // The form, the note's width and the resting width are asked for separately but must agree for
    // one room. A width of 0 for the title or the row means not measured yet and gives the compact
    // form, even where a row of 500 would hold the words; once the layout is known the note can
    // only grow.
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(blockedNoteForm(row.room), row.form);
        EXPECT_EQ(blockedNoteWidth(row.room), row.noteWidth);
        EXPECT_EQ(restingTrailingWidth(row.room), row.resting);
    }
}

TEST(AddressPillContentTest, TheHostIsShownLowerCaseWithoutOneLeadingWWW)
{
    struct Row {
        const char* address;
        std::optional<std::string> host;
    };
    const Row rows[] = {
        { "https://www.Example.COM:8443/path?q=1", "example.com" },
        { "https://www.www.example.com/", "www.example.com" },
        { "http://wwwexample.com/", "wwwexample.com" },
        { "https://xn--bcher-kva.example/", "xn--bcher-kva.example" },
        { "file:///home/someone/page.html", std::nullopt },
        { "about:blank", std::nullopt },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.address);
        EXPECT_EQ(displayHost(url(row.address)), row.host);
    }
}

TEST(AddressPillContentTest, ThePillNamesTheWarnedOrFailedAddressAndMarksPlainHTTP)
{
    auto plain = url("http://news.example/story");
    auto secure = url("https://shop.example/");
    InsecureLoadWarning warning { plain, "news.example" };
    // An address on another host than the page's, so the row below shows that the text comes from
    // the failure. Without an address, as in the next one, the text falls back to the page's host.
    TabLoadFailure failure { "Could not connect", url("https://down.example/") };
    TabLoadFailure failureWithoutAddress { "Could not connect", std::nullopt };
    struct Row {
        const char* name;
        // The third value is the address that comes back as sitePage, except that a failure takes
        // it away: both failure rows pass the secure page there and expect none.
        AddressPillFacts facts;
        const char* text;
        bool notEncrypted;
        std::optional<Url> sitePage;
        const char* label;
        // The padding is 30 in the rows that have a sitePage and 8 in the others.
        double padding;
    };
    // The label repeats the text, with "Not Encrypted, " in front where the mark is set, so that
    // the mark is also heard. A page without a host reads like no page at all.
    const Row rows[] = {
        { "no page", {}, "Search or Enter URL", false, std::nullopt, "Search or Enter URL", 8 },
        { "a secure page", { true, secure, secure, std::nullopt, std::nullopt }, "shop.example", false, secure,
            "shop.example", 30 },
        { "a plain-HTTP page", { true, plain, plain, std::nullopt, std::nullopt }, "news.example", true, plain,
            "Not Encrypted, news.example", 30 },
        { "the warning stands in for it", { true, plain, std::nullopt, std::nullopt, warning }, "news.example", false,
            std::nullopt, "news.example", 8 },
        { "a failed load names its address", { true, secure, secure, failure, std::nullopt }, "down.example", false,
            std::nullopt, "down.example", 8 },
        { "a failure without an address", { true, secure, secure, failureWithoutAddress, std::nullopt },
            "shop.example", false, std::nullopt, "shop.example", 8 },
        { "a page without a host", { true, url("about:blank"), std::nullopt, std::nullopt, std::nullopt },
            "Search or Enter URL", false, std::nullopt, "Search or Enter URL", 8 },
        { "a local plain-HTTP page", { true, url("http://localhost:8080/"), std::nullopt, std::nullopt, std::nullopt },
            "localhost", false, std::nullopt, "localhost", 8 },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto content = AddressPillContent::of(row.facts);
        EXPECT_EQ(content.text(), row.text);
        EXPECT_EQ(content.isNotEncrypted, row.notEncrypted);
        EXPECT_EQ(content.sitePage, row.sitePage);
        EXPECT_EQ(content.accessibilityLabel(), row.label);
        EXPECT_EQ(content.leadingPadding(), row.padding);
    }
}

TEST(SidebarControlsStateTest, ButtonsFollowTheFrontPageAndTheSidebar)
{
    // Every fact at its default: no session, and a shown sidebar on the left.
    SidebarControlsFacts none;
    auto idle = SidebarControlsState::of(none);
    EXPECT_FALSE(idle.backEnabled);
    EXPECT_FALSE(idle.forwardEnabled);
    EXPECT_FALSE(idle.reloadEnabled);
    EXPECT_FALSE(idle.showsStop);
    EXPECT_EQ(idle.sidebarSymbol, "sidebar.left");
    EXPECT_EQ(idle.sidebarHelp, "Hide Sidebar");
    EXPECT_EQ(idle.leadingMinimum, 72);

    // The facts left out keep their defaults, which is why forward stays disabled. Designated
    // initialisers must follow the order in which the members are declared.
    SidebarControlsFacts loading { .hasSession = true, .canGoBack = true, .hasURL = true, .loadingAsRead = true };
    auto state = SidebarControlsState::of(loading);
    EXPECT_TRUE(state.backEnabled);
    EXPECT_FALSE(state.forwardEnabled);
    EXPECT_TRUE(state.reloadEnabled);
    EXPECT_TRUE(state.showsStop);

    // Each copy changes one fact of a state that does show the stop button, so that fact alone
    // must be what takes it away.
    auto warned = loading;
    warned.fraudWarningIsUp = true;
    EXPECT_FALSE(SidebarControlsState::of(warned).showsStop);
    auto untrusted = loading;
    untrusted.loadingIsTrusted = false;
    EXPECT_FALSE(SidebarControlsState::of(untrusted).showsStop);

    // After a failed launch read the button still works while the sidebar is hidden, so the
    // sidebar can be brought back; once it is shown the button is disabled and cannot hide it.
    SidebarControlsFacts right { .isSidebarHidden = true, .launchReadFailed = true, .side = SidebarSide::right };
    auto hidden = SidebarControlsState::of(right);
    EXPECT_EQ(hidden.sidebarSymbol, "sidebar.right");
    EXPECT_EQ(hidden.sidebarHelp, "Show Sidebar");
    EXPECT_EQ(hidden.leadingMinimum, 0);
    EXPECT_TRUE(hidden.sidebarEnabled);
    right.isSidebarHidden = false;
    EXPECT_FALSE(SidebarControlsState::of(right).sidebarEnabled);
}

// The first argument is the click count and the second tells whether the click fell on the name. A
// rename needs a count of exactly 2, not 2 or more, so a third quick click is a plain toggle
// again.
TEST(FolderClickTest, OnlyExactlyTwoClicksOnTheNameRename)
{
    EXPECT_EQ(folderClick(1, true), FolderClick::toggle);
    EXPECT_EQ(folderClick(2, true), FolderClick::toggleThenRename);
    EXPECT_EQ(folderClick(2, false), FolderClick::toggle);
    EXPECT_EQ(folderClick(3, true), FolderClick::toggle);
}

TEST(RowRevealClipTest, TheClipLeavesRoomForTheRowsShadow)
{
    // The arguments are the row's rectangle as revealed so far, the share revealed and the row's
    // full height. The clip reaches 4 points past each side and 2 above, hence x = -4, y = 98 and
    // a width of 208. Closed, it also reaches 2 below: 0 + 2 + 2 = 4.
    auto closed = rowRevealClip({ 0, 100, 200, 0 }, 0, 32);
    EXPECT_EQ(closed, (SidebarRect { -4, 98, 208, 4 }));
    // Fully open, the reach below is 4: 32 + 2 + 4 = 38.
    auto open = rowRevealClip({ 0, 100, 200, 32 }, 1, 32);
    EXPECT_EQ(open, (SidebarRect { -4, 98, 208, 38 }));
    // The reach below grows from 2 to 4 points over the last 2 points.
    auto nearly = rowRevealClip({ 0, 100, 200, 31 }, 31.0 / 32, 32);
    // One of the last 2 points is still to come, so the reach below is half way from 2 to 4: 31 +
    // 2 + 3 = 36.
    EXPECT_NEAR(nearly.height, 31 + 4 + 1, 1e-9);
}

class SpacePageShapeTest : public WindowFixture {};

TEST_F(SpacePageShapeTest, TheShapeListsFoldersRowsAndLooseTabsAndFindsTheSelectedRow)
{
    // The last argument of folderWith says whether the folder is expanded; left out, it is.
    auto [open, inOpen] = folderWith(space, { "a.example", "b.example" });
    auto [closed, inClosed] = folderWith(space, { "c.example" }, false);
    auto [empty, none] = folderWith(space, {}, true);
    auto loose = looseTabs(space, { "d.example", "e.example" });
    // A tab in a second space, which must show up neither in the shape nor as a selected row.
    auto other = addSpace("Other");
    auto elsewhere = looseTabs(other->id(), { "f.example" });

    auto shape = SpacePageShape::of(*store, space);
    ASSERT_EQ(shape.folders.size(), 3u);
    EXPECT_EQ(shape.folders[0].rows, (std::vector { inOpen[0]->id(), inOpen[1]->id() }));
    // A closed folder has no list of rows at all.
    EXPECT_FALSE(shape.folders[1].rows);
    // An expanded empty folder differs from a closed one.
    EXPECT_EQ(shape.folders[2].rows, std::vector<Uuid>());
    EXPECT_EQ(shape.tabs, (std::vector { loose[0]->id(), loose[1]->id() }));

    // A key pairs the tab with the folder it is shown in, or with nothing for a loose tab.
    EXPECT_EQ(shape.selectedKey(loose[1]->id()), (SelectionFillKey { loose[1]->id(), std::nullopt }));
    EXPECT_EQ(shape.selectedKey(inOpen[0]->id()), (SelectionFillKey { inOpen[0]->id(), open->id() }));
    // A tab that has no row on this page gets no key: one inside a closed folder, one of another
    // space, and no selection.
    EXPECT_FALSE(shape.selectedKey(inClosed[0]->id()));
    EXPECT_FALSE(shape.selectedKey(elsewhere[0]->id()));
    EXPECT_FALSE(shape.selectedKey(std::nullopt));

    auto present = shape.presentKeys();
    // Two rows in the open folder and two loose tabs; the closed folder's tab has no row and so no
    // key.
    EXPECT_EQ(present.size(), 4u);
    EXPECT_FALSE(present.contains({ inClosed[0]->id(), closed->id() }));
    EXPECT_TRUE(present.contains({ inOpen[1]->id(), open->id() }));

    // A changed title leaves the shape as it was.
    store->tab(*loose[0])->setTitle("Renamed");
    // The shape is built anew from the store and compared by value, so what is not part of it,
    // such as a title, cannot make it differ.
    EXPECT_EQ(SpacePageShape::of(*store, space), shape);
}

} // namespace
} // namespace tavro::testing
