// The selection fill on a shown space page: it takes the highlight from the
// old row, slides to the new one and hands it back, and only one fill ever
// shows.
#include "SidebarFixture.h"

#include "design/KitEnvironment.h"
#include "favicon/FaviconStore.h"
#include "sidebar/SelectionFillLayer.h"
#include "sidebar/SpacePage.h"
#include "sidebar/SpringMotion.h"
#include "sidebar/TabRow.h"

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tavro::testing {
namespace {

using Phase = SelectionFillHandOver::Phase;

class SelectionFillLayerTest : public SidebarFixture {
protected:
    std::vector<std::shared_ptr<SidebarEntry>> tabs = looseTabs(space, { "a.example", "b.example", "c.example" });
    SpacePage* page = nullptr;
    std::optional<ShownWindow> shown;

    void SetUp() override
    {
        SidebarFixture::SetUp();
        if (IsSkipped())
            return;
        page = Gtk::make_managed<SpacePage>(window, store->space(space), FaviconStore::inMemory());
        shown.emplace(show(*page));
    }
    void TearDown() override { shown.reset(); }

    SelectionFillLayer& layer() { return page->fillLayer(); }
    SidebarRect rowRect(const std::shared_ptr<SidebarEntry>& entry)
    {
        graphene_rect_t bounds;
        EXPECT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(page->tabRow(entry->id())->gobj()),
            GTK_WIDGET(layer().gobj()), &bounds));
        return { bounds.origin.x, bounds.origin.y, bounds.size.width, bounds.size.height };
    }
    bool rowsDrawTheirOwnFill() { return !KitEnvironment::selectionFillByLayer(*page->tabRow(tabs[0]->id())); }
};

TEST_F(SelectionFillLayerTest, TheFirstSelectionSettlesAtOnceOnItsRow)
{
    window->setSelectedEntryID(tabs[0]->id());
    EXPECT_EQ(layer().handOver().settled, (SelectionFillKey { tabs[0]->id(), std::nullopt }));
    EXPECT_EQ(layer().handOver().phase, Phase::settled);
    EXPECT_FALSE(layer().drawsFill());
    EXPECT_TRUE(rowsDrawTheirOwnFill());
}

TEST_F(SelectionFillLayerTest, TheFillSlidesFromTheOldRowToTheNewOneAndHandsOver)
{
    window->setSelectedEntryID(tabs[0]->id());
    turnMainLoop();
    auto from = rowRect(tabs[0]);
    auto to = rowRect(tabs[2]);

    window->setSelectedEntryID(tabs[2]->id());
    EXPECT_EQ(layer().handOver().phase, Phase::travelling);
    EXPECT_TRUE(layer().drawsFill());
    EXPECT_FALSE(rowsDrawTheirOwnFill());
    // It starts where the old row's own fill stood.
    ASSERT_TRUE(layer().fillRect());
    EXPECT_NEAR(layer().fillRect()->y, from.y, 1.0);

    // Halfway through the slide it stands halfway between the two rows.
    auto& track = layer().track();
    auto halfway = track.rect(track.start + 0.5, layer().rowFrames());
    ASSERT_TRUE(halfway);
    EXPECT_NEAR(halfway->y, (from.y + to.y) / 2, 1.0);

    EXPECT_TRUE(waitFor([&] { return layer().handOver().phase == Phase::settled; }));
    EXPECT_EQ(layer().handOver().settled, (SelectionFillKey { tabs[2]->id(), std::nullopt }));
    EXPECT_FALSE(layer().drawsFill());
    EXPECT_TRUE(rowsDrawTheirOwnFill());
    EXPECT_TRUE(page->tabRow(tabs[2]->id())->isSelected());
}

// What each painted frame showed of the selection: the layer's fill, and
// the own fills of two rows.
struct FillFrame {
    bool layer = false;
    double first = 0;
    double second = 0;
};

TEST_F(SelectionFillLayerTest, EveryFrameOfAMoveShowsOneFillWhereTheRowsAndTheLayerTakeTurns)
{
    auto ownFill = [&](const std::shared_ptr<SidebarEntry>& entry) {
        for (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(page->tabRow(entry->id())->gobj())); child;
             child = gtk_widget_get_next_sibling(child)) {
            if (gtk_widget_has_css_class(child, "hover-row-selected-fill"))
                return gtk_widget_get_opacity(child);
        }
        ADD_FAILURE() << "a row without its own fill";
        return 0.0;
    };
    struct AnimationsBackOn {
        ~AnimationsBackOn() { g_object_set(gtk_settings_get_default(), "gtk-enable-animations", TRUE, nullptr); }
    } backOn;
    for (bool animations : { true, false }) {
        SCOPED_TRACE(animations ? "moving" : "under Reduce Motion");
        g_object_set(gtk_settings_get_default(), "gtk-enable-animations", gboolean(animations), nullptr);
        window->setSelectedEntryID(tabs[0]->id());
        ASSERT_TRUE(waitFor([&] { return layer().handOver().phase == Phase::settled && !layer().drawsFill(); }));
        // The first selection's own fill comes in at the row's pace.
        ASSERT_TRUE(waitFor([&] { return ownFill(tabs[0]) == 1; }));

        std::vector<FillFrame> frames;
        auto record = [&] { frames.push_back({ layer().drawsFill(), ownFill(tabs[0]), ownFill(tabs[2]) }); };
        auto* clock = gtk_widget_get_frame_clock(GTK_WIDGET(page->gobj()));
        std::function<void()> afterPaint = record;
        gulong painted = g_signal_connect_swapped(clock, "after-paint",
            G_CALLBACK(+[](std::function<void()>* react) { (*react)(); }), &afterPaint);
        window->setSelectedEntryID(tabs[2]->id());
        record();
        EXPECT_TRUE(waitFor([&] { return layer().handOver().phase == Phase::settled; }));
        size_t settled = frames.size();
        // Frames at rest after the hand-back too.
        EXPECT_TRUE(waitFor([&] {
            gtk_widget_queue_draw(GTK_WIDGET(page->gobj()));
            return frames.size() >= settled + 2;
        }));
        g_signal_handler_disconnect(clock, painted);

        for (size_t index = 0; index < frames.size(); ++index) {
            SCOPED_TRACE("frame " + std::to_string(index));
            auto& frame = frames[index];
            // The old row's fill is gone at once, the new row's shows in full
            // when it shows: the layer's fill alone stands between them.
            EXPECT_EQ(frame.first, 0);
            EXPECT_EQ(frame.second, frame.layer ? 0 : 1);
            if (!animations)
                EXPECT_FALSE(frame.layer);
        }
        EXPECT_FALSE(frames.back().layer);
        window->setSelectedEntryID(std::nullopt);
        ASSERT_TRUE(waitFor([&] { return layer().handOver().phase == Phase::settled && !layer().drawsFill(); }));
    }
}

TEST_F(SelectionFillLayerTest, AThirdRowWhileSlidingGoesOnFromWhereTheFillIs)
{
    window->setSelectedEntryID(tabs[0]->id());
    turnMainLoop();
    // A slide a hundred times slower than designed is still under way
    // however many frames a busy machine skips before the next selection.
    struct Pace {
        Pace() { SpringMotion::setPaceForTesting(100); }
        ~Pace() { SpringMotion::setPaceForTesting(1); }
    };
    auto slow = std::make_optional<Pace>();
    window->setSelectedEntryID(tabs[2]->id());
    EXPECT_TRUE(waitFor([&] { return layer().fillRect() && layer().fillRect()->y > rowRect(tabs[0]).y + 4; }));
    slow.reset();
    ASSERT_EQ(layer().handOver().phase, Phase::travelling);
    auto onScreen = *layer().fillRect();
    window->setSelectedEntryID(tabs[1]->id());
    EXPECT_EQ(layer().handOver().destination, (SelectionFillKey { tabs[1]->id(), std::nullopt }));
    ASSERT_TRUE(layer().track().from);
    EXPECT_FALSE(layer().track().from->key);
    // It goes on from where the fill is now: no jump back to the first row,
    // nowhere past the row it was heading for. (Time runs on between the
    // last frame and the switch, so it may have moved a little further.)
    EXPECT_GE(layer().track().from->rect.y, onScreen.y - 1);
    EXPECT_LE(layer().track().from->rect.y, rowRect(tabs[2]).y + 1);
    EXPECT_TRUE(waitFor([&] { return layer().handOver().phase == Phase::settled; }));
    EXPECT_EQ(layer().handOver().settled, (SelectionFillKey { tabs[1]->id(), std::nullopt }));
}

TEST_F(SelectionFillLayerTest, ClearingTheSelectionWhileSlidingFadesTheFillOut)
{
    window->setSelectedEntryID(tabs[0]->id());
    turnMainLoop();
    window->setSelectedEntryID(tabs[2]->id());
    window->setSelectedEntryID(std::nullopt);
    EXPECT_EQ(layer().handOver().phase, Phase::fading);
    EXPECT_TRUE(waitFor([&] { return layer().handOver().phase == Phase::settled; }));
    EXPECT_FALSE(layer().handOver().settled);
    EXPECT_EQ(layer().fillOpacity(), 1);
    EXPECT_FALSE(layer().drawsFill());
}

TEST_F(SelectionFillLayerTest, ATabOfAnotherSpaceLeavesThisPageWithoutSelection)
{
    window->setSelectedEntryID(tabs[0]->id());
    auto other = addSpace("Other");
    auto elsewhere = looseTabs(other->id(), { "d.example" });
    window->setSelectedEntryID(elsewhere[0]->id());
    EXPECT_FALSE(page->selectedKey());
    EXPECT_EQ(layer().handOver().phase, Phase::settled);
    EXPECT_FALSE(layer().handOver().settled);
}

} // namespace
} // namespace tavro::testing
