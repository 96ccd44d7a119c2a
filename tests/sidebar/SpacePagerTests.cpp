// The space pager on screen: it builds the pages near the current one, slides
// to the page of a space switched elsewhere, lets a swipe switch only once,
// and under Reduce Motion swaps pages in place with only the current one
// taking input.
#include "SidebarFixture.h"

#include "design/SpaceSwipeColor.h"
#include "favicon/FaviconStore.h"
#include "sidebar/SpacePage.h"
#include "sidebar/SpacePager.h"
#include "sidebar/SpringMotion.h"
#include "sidebar/TabRow.h"
#include "sidebar/SelectionFillLayer.h"

#include <cmath>

namespace tavro::testing {
namespace {

class SpacePagerTest : public SidebarFixture {
protected:
    std::vector<Uuid> ids;
    std::shared_ptr<SpaceSwipeColor> swipe = std::make_shared<SpaceSwipeColor>();
    int switches = 0;
    Connection switchCount;

    void addSpaces(int count)
    {
        ids = { space };
        for (int i = 1; i < count; ++i)
            ids.push_back(addSpace(("Space " + std::to_string(i)).c_str())->id());
        switchCount = window->currentSpaceID.changed.connect([this] { ++switches; });
    }

    static void setAnimations(bool enabled)
    {
        g_object_set(gtk_settings_get_default(), "gtk-enable-animations", gboolean(enabled), nullptr);
    }
    void TearDown() override
    {
        setAnimations(true);
        SpringMotion::setPaceForTesting(1);
        SidebarFixture::TearDown();
    }

    // At rest on a page, with every page laid out.
    static bool restsOn(SpacePager& pager, int page)
    {
        return !pager.isSliding() && std::abs(pager.position() - page) < 1e-6
            && pager.state().pages() == pager.pageCount();
    }
};

TEST_F(SpacePagerTest, APageIsBuiltForTheCurrentSpaceAndItsNeighboursAndForOthersWhenSwitchedTo)
{
    addSpaces(5);
    window->switchToSpace(ids[1], true);
    switches = 0;
    SpacePager pager(window, swipe, FaviconStore::inMemory());
    auto shown = show(pager);
    EXPECT_TRUE(waitFor([&] { return restsOn(pager, 1); }));
    EXPECT_EQ(pager.builtPageCount(), 3u);
    EXPECT_TRUE(pager.builtPage(ids[0]) && pager.builtPage(ids[2]));
    EXPECT_FALSE(pager.builtPage(ids[4]));
    EXPECT_TRUE(pager.builtPage(ids[1])->get_child_visible());
    EXPECT_FALSE(pager.builtPage(ids[0])->get_child_visible()) << "a page off screen is not drawn";

    window->switchToSpace(ids[4], true);
    ASSERT_TRUE(pager.builtPage(ids[4]));
    EXPECT_TRUE(waitFor([&] { return restsOn(pager, 4); }));
    EXPECT_EQ(pager.builtPage(ids[4])->get_allocation().get_x(), 0);
    EXPECT_EQ(switches, 1);
}

TEST_F(SpacePagerTest, ASwitchElsewhereSlidesThroughThePagesBetween)
{
    addSpaces(3);
    SpringMotion::setPaceForTesting(8);
    SpacePager pager(window, swipe, FaviconStore::inMemory());
    auto shown = show(pager);
    ASSERT_TRUE(waitFor([&] { return restsOn(pager, 0); }));
    window->stepSpace(true);
    bool sawBetween = false;
    EXPECT_TRUE(waitFor([&] {
        sawBetween |= pager.position() > 0.01 && pager.position() < 0.99;
        return restsOn(pager, 1);
    }));
    EXPECT_TRUE(sawBetween) << "a slide, not a jump";
    EXPECT_FALSE(pager.state().jump());
}

TEST_F(SpacePagerTest, ASwipeSwitchesOnceAndNotAgainWhenTheSpaceWasSwitchedMeanwhile)
{
    addSpaces(3);
    SpacePager pager(window, swipe, FaviconStore::inMemory());
    auto shown = show(pager);
    ASSERT_TRUE(waitFor([&] { return restsOn(pager, 0); }));

    // A plain swipe to the next page.
    pager.beginSwipe();
    pager.updateSwipe(0.4);
    EXPECT_TRUE(swipe->blend.get()) << "the window is tinted while the pages move";
    pager.endSwipe(0, 1);
    EXPECT_TRUE(waitFor([&] { return restsOn(pager, 1) && !pager.state().isSwiping(); }));
    EXPECT_EQ(window->currentSpaceID.get(), ids[1]);
    EXPECT_EQ(switches, 1);
    EXPECT_FALSE(swipe->blend.get());

    // A swipe back while the keyboard moves on to the third space: the
    // swipe comes to rest there and switches nothing.
    switches = 0;
    pager.beginSwipe();
    pager.updateSwipe(0.7);
    window->switchToSpace(ids[2], true);
    pager.endSwipe(-2, 0);
    EXPECT_TRUE(waitFor([&] { return restsOn(pager, 2) && !pager.state().isSwiping(); }));
    EXPECT_EQ(window->currentSpaceID.get(), ids[2]);
    EXPECT_EQ(switches, 1) << "only the keyboard's switch";
}

TEST_F(SpacePagerTest, UnderReduceMotionPagesSwapInPlaceAndOnlyTheCurrentTakesInput)
{
    addSpaces(3);
    setAnimations(false);
    SpacePager pager(window, swipe, FaviconStore::inMemory());
    auto shown = show(pager);
    ASSERT_TRUE(waitFor([&] { return restsOn(pager, 0); }));
    window->switchToSpace(ids[2], true);
    EXPECT_DOUBLE_EQ(pager.position(), 2) << "moved at once";
    EXPECT_TRUE(waitFor([&] { return !pager.state().jump(); }));
    turnMainLoop();
    auto* current = pager.builtPage(ids[2]);
    auto* other = pager.builtPage(ids[1]);
    ASSERT_TRUE(current && other);
    EXPECT_EQ(current->get_allocation().get_x(), 0);
    EXPECT_EQ(other->get_allocation().get_x(), 0) << "every page stays in place";
    EXPECT_DOUBLE_EQ(current->get_opacity(), 1);
    EXPECT_DOUBLE_EQ(other->get_opacity(), 0);
    EXPECT_TRUE(current->get_can_target());
    EXPECT_FALSE(other->get_can_target());
}

TEST_F(SpacePagerTest, ANewSpaceShowsItsPageOnceLaidOutAndADeletedOneLosesIt)
{
    addSpaces(2);
    SpacePager pager(window, swipe, FaviconStore::inMemory());
    auto shown = show(pager);
    ASSERT_TRUE(waitFor([&] { return restsOn(pager, 0); }));
    auto made = addSpace("Made now");
    window->switchToSpace(made->id(), true);
    EXPECT_TRUE(waitFor([&] { return restsOn(pager, 2) && !pager.state().pending(); }));
    ASSERT_TRUE(pager.builtPage(made->id()));

    store->deleteSpace(store->space(ids[1]));
    EXPECT_FALSE(pager.builtPage(ids[1]));
    EXPECT_TRUE(waitFor([&] { return restsOn(pager, 1); })) << "the current page keeps the screen";
}

// A page off screen lets a selection wait; it shows it as soon as it comes on
// screen (here in a swipe) or its space becomes the current one, its rows in
// folders too.
TEST_F(SpacePagerTest, APageOffScreenShowsTheSelectionOnceItShows)
{
    addSpaces(3);
    auto loose = looseTabs(ids[1], { "b1.example", "b2.example" });
    auto [folder, inFolder] = folderWith(ids[1], { "f1.example" });
    SpacePager pager(window, swipe, FaviconStore::inMemory());
    auto shown = show(pager);
    ASSERT_TRUE(waitFor([&] { return restsOn(pager, 0); }));
    auto* page = pager.builtPage(ids[1]);
    ASSERT_TRUE(page);
    ASSERT_FALSE(page->get_mapped());
    auto selectedOnPage = [&](const std::shared_ptr<SidebarEntry>& entry) {
        auto* row = page->tabRow(entry->id());
        SelectionFillKey key { entry->id(), entry->folderID() };
        auto& handOver = page->fillLayer().handOver();
        return row && row->isSelected() && (handOver.settled == key || handOver.destination == key);
    };

    window->setSelectedEntryID(loose[0]->id());
    pager.beginSwipe();
    pager.updateSwipe(0.5);
    EXPECT_TRUE(waitFor([&] { return page->get_mapped(); }));
    EXPECT_TRUE(selectedOnPage(loose[0]));
    pager.endSwipe(0, 0);
    ASSERT_TRUE(waitFor([&] { return restsOn(pager, 0) && !pager.state().isSwiping() && !page->get_mapped(); }));

    window->setSelectedEntryID(inFolder[0]->id());
    window->setCurrentSpaceID(ids[1]);
    EXPECT_TRUE(selectedOnPage(inFolder[0])) << "caught up at once, before the page is laid out";
    EXPECT_FALSE(page->tabRow(loose[0]->id())->isSelected());
    EXPECT_TRUE(waitFor([&] { return restsOn(pager, 1); }));
}

} // namespace
} // namespace tavro::testing
