// The selection fill's hand-over, its track and its outline: the rules that
// decide who draws the highlight and where it stands while it slides.
#include "sidebar/SelectionFillHandOver.h"
#include "sidebar/SelectionFillShape.h"
#include "sidebar/SelectionFillTrack.h"

#include <gtest/gtest.h>

namespace tavro {
namespace {

using Phase = SelectionFillHandOver::Phase;
using Kind = SelectionFillStep::Kind;

const SelectionFillKey a { Uuid::random(), std::nullopt };
const SelectionFillKey b { Uuid::random(), std::nullopt };
const SelectionFillKey c { Uuid::random(), std::nullopt };
const SelectionFillKey outsider { Uuid::random(), std::nullopt };
// The ids are random, so no expectation may lean on how the keys sort in this set or in the maps
// below. The fourth key, outsider, is left out on purpose: it stands for a row the page does not
// show.
const std::set<SelectionFillKey> page { a, b, c };

// Writes the settled key straight into a fresh hand-over instead of going through select, so no
// step is counted and the phase keeps its default, which the table below expects to be settled.
SelectionFillHandOver settledOn(std::optional<SelectionFillKey> key)
{
    SelectionFillHandOver handOver;
    handOver.settled = key;
    return handOver;
}

TEST(SelectionFillHandOverTest, EachStepFollowsTheTable)
{
    // The two mid-flight starting points are reached through select itself, so they carry the step
    // numbers and fields a real slide would have. The second is copied from the first before it is
    // cleared, which leaves travelling untouched for its own rows.
    SelectionFillHandOver travelling = settledOn(a);
    travelling.select(b, page, false);
    SelectionFillHandOver fading = travelling;
    fading.select(std::nullopt, page, false);

    struct Row {
        const char* name;
        SelectionFillHandOver start;
        std::optional<SelectionFillKey> key;
        bool reduceMotion;
        Kind kind;
        Phase phase;
        // While a slide or a fade runs, settled still names the old row (a in the rows below); it
        // changes when the step settles at once or when finish is called.
        std::optional<SelectionFillKey> settled;
        // Set in the travelling rows alone: a settled or fading hand-over is heading for no row.
        std::optional<SelectionFillKey> destination;
    };
    // A slide needs a row to leave, a target on the page and motion allowed. If one of these is
    // lacking the selection settles at once, as with outsider or from no row. Clearing fades only
    // when a fill is already under way; at rest it settles on none.
    const Row rows[] = {
        { "the same row again", settledOn(a), a, false, Kind::unchanged, Phase::settled, a, std::nullopt },
        { "nothing to nothing", settledOn(std::nullopt), std::nullopt, false, Kind::unchanged, Phase::settled,
            std::nullopt, std::nullopt },
        { "another row of the page slides", settledOn(a), b, false, Kind::travel, Phase::travelling, a, b },
        { "under Reduce Motion it settles", settledOn(a), b, true, Kind::settled, Phase::settled, b, std::nullopt },
        { "clearing at rest settles on none", settledOn(a), std::nullopt, false, Kind::settled, Phase::settled,
            std::nullopt, std::nullopt },
        { "from no row there is nothing to slide", settledOn(std::nullopt), b, false, Kind::settled, Phase::settled, b,
            std::nullopt },
        { "a row not on the page settles", settledOn(a), outsider, false, Kind::settled, Phase::settled, outsider,
            std::nullopt },
        { "clearing while sliding fades", travelling, std::nullopt, false, Kind::fade, Phase::fading, a, std::nullopt },
        { "the destination again changes nothing", travelling, b, false, Kind::unchanged, Phase::travelling, a, b },
        { "a third row while sliding retargets", travelling, c, false, Kind::travel, Phase::travelling, a, c },
        { "Reduce Motion while sliding settles", travelling, c, true, Kind::settled, Phase::settled, c, std::nullopt },
        { "clearing again while fading changes nothing", fading, std::nullopt, false, Kind::unchanged, Phase::fading, a,
            std::nullopt },
        { "a row while fading slides again", fading, c, false, Kind::travel, Phase::travelling, a, c },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Works on a copy, because the number in row.start is needed afterwards to tell whether
        // the step counted up.
        auto handOver = row.start;
        auto step = handOver.select(row.key, page, row.reduceMotion);
        EXPECT_EQ(step.kind, row.kind);
        EXPECT_EQ(handOver.phase, row.phase);
        EXPECT_EQ(handOver.destination, row.destination);
        EXPECT_EQ(handOver.settled, row.settled);
        // Every step that changes something is numbered anew; the others
        // keep the number, so their completions stay current.
        EXPECT_EQ(handOver.travel, row.start.travel + (row.kind == Kind::unchanged ? 0 : 1));
        // The step hands out the hand-over's new number, which is what the caller later passes to
        // finish.
        EXPECT_EQ(step.travel, handOver.travel);
    }
}

// A completion can arrive after its slide has been replaced. The number tells them apart: the
// slide to b is overtaken by the one to c, so finishing the first is refused and leaves the phase
// travelling, while finishing the second settles on c.
TEST(SelectionFillHandOverTest, OnlyTheCurrentSlideFinishesAndItSettlesOnItsDestination)
{
    auto handOver = settledOn(a);
    auto first = handOver.select(b, page, false);
    auto second = handOver.select(c, page, false);
    EXPECT_FALSE(handOver.finish(first.travel));
    EXPECT_EQ(handOver.phase, Phase::travelling);
    EXPECT_TRUE(handOver.finish(second.travel));
    EXPECT_EQ(handOver.settled, c);
    EXPECT_EQ(handOver.phase, Phase::settled);
    EXPECT_FALSE(handOver.destination);
    // The same number does not finish twice: once settled, nothing is under way for it to
    // complete.
    EXPECT_FALSE(handOver.finish(second.travel));

    // The first value is overwritten at once; the slide to b is there only so that clearing has
    // something to fade. Finishing that fade leaves no settled row, although settled named c until
    // then.
    auto fade = handOver.select(b, page, false);
    fade = handOver.select(std::nullopt, page, false);
    EXPECT_TRUE(handOver.finish(fade.travel));
    EXPECT_FALSE(handOver.settled);
}

// Asks which phase to draw for a selection the hand-over may not have been told of yet. The
// question changes nothing: after asking about b, asking about a still answers settled, and the
// real select calls come only at the end.
TEST(SelectionFillHandOverTest, TheLayerDrawsFromTheUpdateThatMovesTheSelection)
{
    auto handOver = settledOn(a);
    // Before the layer has stepped, the selection already moved between two
    // rows of the page: the layer takes over in this very update.
    EXPECT_EQ(handOver.drawingPhase(b, page, false), Phase::travelling);
    EXPECT_EQ(handOver.drawingPhase(b, page, true), Phase::settled);
    EXPECT_EQ(handOver.drawingPhase(a, page, false), Phase::settled);
    // With b missing from the page's rows there is nowhere to slide to, so the rows keep drawing.
    EXPECT_EQ(handOver.drawingPhase(b, { a }, false), Phase::settled);
    handOver.select(b, page, false);
    handOver.select(std::nullopt, page, false);
    // Once select has taken the step, the same key answers with the phase under way, so the fade
    // is still drawn by the layer.
    EXPECT_EQ(handOver.drawingPhase(std::nullopt, page, false), Phase::fading);
}

// From rowA to rowB is 68, so a slide between them is at 34 halfway.
const SidebarRect rowA { 0, 0, 200, 32 };
const SidebarRect rowB { 0, 68, 200, 32 };
const SidebarRect rowC { 0, 102, 200, 32 };

// The rectangle may be left empty where the frames map holds the key, since the map's rectangle
// then takes precedence; it counts only for a row missing from the map.
SelectionFillTrack::End end(const SelectionFillKey& key, SidebarRect rect = {})
{
    return { key, rect };
}

TEST(SelectionFillTrackTest, ASlideFollowsItsRowsAndOvershootsWithTheSpring)
{
    std::map<SelectionFillKey, SidebarRect> frames { { a, rowA }, { b, rowB } };
    SelectionFillTrack track;
    // With nothing drawn before it, the fill has no place to come from: start stays 0 and the fill
    // stands on its row immediately.
    track.retarget(end(a), std::nullopt, 1.0);
    EXPECT_EQ(track.rect(1.0, frames), rowA);
    EXPECT_EQ(track.start, 0);

    // The slide starts at the time passed in and reaches its row one unit later: at 1.0 it is on
    // rowA, at 1.5 at 34, at 2.0 on rowB, and at 2.1 the spring has carried it past.
    track.retarget(end(b), rowA, 1.0);
    EXPECT_EQ(track.start, 1.0);
    EXPECT_EQ(track.rect(1.0, frames), rowA);
    EXPECT_EQ(track.rect(1.5, frames)->y, 34);
    EXPECT_EQ(track.rect(2.0, frames), rowB);
    EXPECT_GT(track.rect(2.1, frames)->y, rowB.y);
    // A row that moves while the fill slides is followed.
    frames[b].y = 80;
    // The row's place is looked up in frames on each call rather than stored at the start, so the
    // changed y shows without another retarget.
    EXPECT_EQ(track.rect(2.0, frames)->y, 80);
}

TEST(SelectionFillTrackTest, RetargetingGoesOnFromWhatIsOnScreen)
{
    std::map<SelectionFillKey, SidebarRect> frames { { a, rowA }, { b, rowB }, { c, rowC } };
    SelectionFillTrack track;
    track.retarget(end(a), std::nullopt, 1.0);
    track.retarget(end(b), rowA, 1.0);

    // In flight: the next slide starts from the drawn rectangle.
    SelectionFillTrack inFlight = track;
    SidebarRect drawn { 0, 30, 200, 32 };
    inFlight.retarget(end(c), drawn, 1.4);
    EXPECT_EQ(inFlight.start, 1.4);
    // At its first instant the new slide shows exactly what was on screen, so the fill does not
    // jump. The drawn rectangle lies between rows, which is why the starting end has no key to
    // follow.
    EXPECT_EQ(inFlight.rect(1.4, frames), drawn);
    EXPECT_FALSE(inFlight.from->key);

    // Arrived (within 0.001): the next slide starts from the old target row,
    // which is followed by key.
    SelectionFillTrack arrived = track;
    arrived.retarget(end(c), rowB, 1.9995);
    EXPECT_EQ(arrived.from->key, b);

    // The same target again changes nothing.
    SelectionFillTrack same = track;
    same.retarget(end(b), drawn, 1.4);
    // Equality covers the whole track: neither the drawn rectangle nor the later time may leak in,
    // or a repeated selection would restart a slide that began at 1.0.
    EXPECT_EQ(same, track);

    // No target: the fill stays where it was drawn while it fades.
    SelectionFillTrack cleared = track;
    cleared.retarget(std::nullopt, drawn, 1.4);
    EXPECT_FALSE(cleared.isShown);
    // The rectangle holds long after the slide would have ended, at 5.0 as at 1.4.
    EXPECT_EQ(cleared.rect(5.0, frames), drawn);
}

// An empty track has no rectangle at all. A target whose key is missing from the frames falls back
// on the rectangle carried by its end.
TEST(SelectionFillTrackTest, ARowNeverSeenStandsAtTheEndsOwnRectangle)
{
    SelectionFillTrack track;
    EXPECT_FALSE(track.rect(1.0, {}));
    track.retarget(end(c, rowC), std::nullopt, 1.0);
    EXPECT_EQ(track.rect(1.0, {}), rowC);
}

// The inset is cut to half the side it shrinks, and to nothing for a negative side. A height of
// 0.6 with inset 0.5 moves in by 0.3, so y goes from 10 to 10.3 and the height is 0. The radius
// loses the full inset regardless, 8 - 0.5 = 7.5, and stops at 0.
TEST(SelectionFillShapeTest, AnInsetShapeNeverTurnsInsideOut)
{
    struct Row {
        const char* name;
        SidebarRect rect;
        double inset;
        SidebarRect outline;
        double radius;
    };
    const Row rows[] = {
        { "the fill itself", { 0, 0, 200, 32 }, 0, { 0, 0, 200, 32 }, 8 },
        { "its border, half a point in", { 0, 0, 200, 32 }, 0.5, { 0.5, 0.5, 199, 31 }, 7.5 },
        { "a row revealed one point high", { 0, 10, 200, 0.6 }, 0.5, { 0.5, 10.3, 199, 0 }, 7.5 },
        // A spring overshooting toward an empty rectangle squeezes the fill
        // below its border's width, even below zero.
        { "narrower than its border", { 4, 0, 0.6, 32 }, 0.5, { 4.3, 0.5, 0, 31 }, 7.5 },
        { "a negative width", { 4, 0, -3, 32 }, 0.5, { 4, 0.5, 0, 31 }, 7.5 },
        { "a negative height", { 4, 8, 10, -2 }, 0.5, { 4.5, 8, 9, 0 }, 7.5 },
        { "an inset past the radius", { 0, 0, 200, 32 }, 10, { 10, 10, 180, 12 }, 0 },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        SelectionFillShape shape { row.rect, row.inset, 8 };
        auto outline = shape.outline();
        EXPECT_NEAR(outline.x, row.outline.x, 1e-9);
        EXPECT_NEAR(outline.y, row.outline.y, 1e-9);
        EXPECT_NEAR(outline.width, row.outline.width, 1e-9);
        EXPECT_NEAR(outline.height, row.outline.height, 1e-9);
        // Checked apart from the tolerance above, which would let a tiny negative size through.
        EXPECT_GE(outline.width, 0);
        EXPECT_GE(outline.height, 0);
        EXPECT_EQ(shape.cornerRadius(), row.radius);
    }
}

} // namespace
} // namespace tavro
