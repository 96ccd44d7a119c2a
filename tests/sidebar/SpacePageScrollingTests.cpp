// A space page scrolls on its own: it fades a cut-off end and scrolls a newly
// selected row into view with room to spare.
#include "SidebarFixture.h"

#include "design/IconButton.h"
#include "favicon/FaviconStore.h"
#include "sidebar/FolderRow.h"
#include "sidebar/ScrollEdgeFade.h"
#include "sidebar/SidebarConstants.h"
#include "sidebar/SpacePage.h"
#include "sidebar/TabMenuPopover.h"
#include "sidebar/TabRow.h"

namespace tavro::testing {
namespace {

class SpacePageScrollingTest : public SidebarFixture {
protected:
    std::vector<std::shared_ptr<SidebarEntry>> tabs;
    SpacePage* page = nullptr;
    std::optional<ShownWindow> shown;

    void SetUp() override
    {
        SidebarFixture::SetUp();
        if (IsSkipped())
            return;
        for (int index = 0; index < 40; ++index)
            tabs.push_back(store->openNewTab(url(("https://site" + std::to_string(index) + ".example/").c_str()), space));
        std::reverse(tabs.begin(), tabs.end()); // new tabs open at the top
        page = Gtk::make_managed<SpacePage>(window, store->space(space), FaviconStore::inMemory());
        shown.emplace(show(*page, 260, 400));
        // The reveal waits for a window that shows pages.
        keepAsleep.disconnect();
        store->setIsHibernating(false);
    }
    void TearDown() override { shown.reset(); }

    double offset() { return page->listScroll().offset; }
    bool settled() { return waitFor([&] { return !page->list().isAnimating(); }); }
    std::pair<double, double> span(const std::shared_ptr<SidebarEntry>& entry)
    {
        return *page->list().settledSpan(entry->id());
    }
};

TEST_F(SpacePageScrollingTest, OnlyACutOffEndFades)
{
    EXPECT_EQ(page->overflow(), (ScrollOverflow { false, true }));
    EXPECT_TRUE(waitFor([&] { return page->edgeFade().bottomStrength() == 1; }));
    EXPECT_EQ(page->edgeFade().topStrength(), 0);

    page->scrollTo(200, false);
    EXPECT_EQ(page->overflow(), (ScrollOverflow { true, true }));
    auto scroll = page->listScroll();
    page->scrollTo(scroll.content - scroll.viewport, false);
    EXPECT_EQ(page->overflow(), (ScrollOverflow { true, false }));
    EXPECT_TRUE(waitFor([&] { return page->edgeFade().bottomStrength() == 0; }));
    EXPECT_EQ(ScrollEdgeFade::opacityAt(0, 18, 1), 0);
    EXPECT_EQ(ScrollEdgeFade::opacityAt(9, 18, 1), 0.5);
    EXPECT_EQ(ScrollEdgeFade::opacityAt(40, 18, 1), 1);
}

TEST_F(SpacePageScrollingTest, ASelectedRowBelowTheViewScrollsUpWithRoomToSpare)
{
    auto& last = tabs.back();
    window->setSelectedEntryID(last->id());
    EXPECT_TRUE(waitFor([&] { return offset() > 0 && !page->list().isAnimating(); }));
    EXPECT_TRUE(waitFor([&] {
        auto scroll = page->listScroll();
        return std::abs(scroll.offset - (scroll.content - scroll.viewport)) < 1 && !page->isScrolling();
    }));

    // A row above the view comes down until it stands 18 points below the top.
    auto& upper = tabs[20];
    window->setSelectedEntryID(upper->id());
    EXPECT_TRUE(waitFor([&] { return std::abs(offset() - (span(upper).first - 18)) < 1 && !page->isScrolling(); }));

    // A row in view with room at both ends scrolls nothing.
    double before = offset();
    window->setSelectedEntryID(tabs[22]->id());
    turnMainLoop();
    EXPECT_TRUE(settled());
    EXPECT_EQ(offset(), before);
}

TEST_F(SpacePageScrollingTest, ATabHiddenInAClosedFolderScrollsToTheFolder)
{
    auto [folder, inFolder] = folderWith(space, { "hidden.example" }, false);
    EXPECT_TRUE(settled());
    page->scrollTo(600, false);
    page->revealSelection(inFolder[0]->id());
    auto folderSpan = *page->list().settledSpan(folder->id());
    EXPECT_TRUE(waitFor([&] { return std::abs(offset() - (folderSpan.first - 18)) < 1; }));
}

TEST_F(SpacePageScrollingTest, NoRevealWhileAsleepOrForAnotherSpace)
{
    store->setIsHibernating(true);
    page->revealSelection(tabs.back()->id());
    turnMainLoop();
    EXPECT_EQ(offset(), 0);

    store->setIsHibernating(false);
    auto other = addSpace("Other");
    window->setCurrentSpaceID(other->id());
    page->revealSelection(tabs.back()->id());
    turnMainLoop();
    EXPECT_EQ(offset(), 0);
}

// A page of many tabs makes the rows near the view as it is built and the
// rest while the main loop idles; a row far down is there, selected, the
// moment the window selects its tab, and the page scrolls to it.
TEST_F(SpacePageScrollingTest, ARowFarDownALongPageIsThereTheMomentItsTabIsSelected)
{
    std::vector<std::shared_ptr<SidebarEntry>> many;
    for (int index = 0; index < 300; ++index)
        many.push_back(store->openNewTab(url(("https://many" + std::to_string(index) + ".example/").c_str()), space));
    auto* longPage = Gtk::make_managed<SpacePage>(window, store->space(space), FaviconStore::inMemory());
    ASSERT_FALSE(longPage->list().isComplete());
    auto& farDown = tabs.back(); // below the 300 newer tabs
    window->setSelectedEntryID(farDown->id());
    auto* row = longPage->tabRow(farDown->id());
    ASSERT_TRUE(row);
    EXPECT_TRUE(row->isSelected());
    // The height the page lays its tab rows out by, unmeasured.
    int minimum = 0, natural = 0, baseline1 = -1, baseline2 = -1;
    row->measure(Gtk::Orientation::VERTICAL, 260, minimum, natural, baseline1, baseline2);
    EXPECT_EQ(natural, sidebarConstants::rowHeight);

    shown.reset();
    shown.emplace(show(*longPage, 260, 400));
    longPage->revealSelection(farDown->id());
    EXPECT_TRUE(waitFor([&] {
        auto scroll = longPage->listScroll();
        return scroll.offset > 0 && std::abs(scroll.offset - (scroll.content - scroll.viewport)) < 1
            && !longPage->isScrolling();
    }));
    EXPECT_TRUE(waitFor([&] { return longPage->list().isComplete(); }));
    for (auto& entry : many) {
        auto* made = longPage->tabRow(entry->id());
        ASSERT_TRUE(made);
        EXPECT_EQ(made->get_parent(), &longPage->list());
    }
    EXPECT_EQ(longPage->tabRow(farDown->id()), row);
}

// A page of many rows going with its window lets its rows go a piece at a
// time, and in the end every one of them, with its parts, is freed.
TEST_F(SpacePageScrollingTest, APageOfManyRowsGoingWithItsWindowFreesEveryRow)
{
    for (int index = 0; index < 200; ++index)
        store->openNewTab(url(("https://many" + std::to_string(index) + ".example/").c_str()), space);
    EXPECT_TRUE(waitFor([&] { return page->list().isComplete(); }));
    std::vector<std::unique_ptr<GWeakRef, void (*)(GWeakRef*)>> rows;
    for (auto& key : page->list().keys()) {
        auto* row = dynamic_cast<TabRow*>(page->list().row(key));
        if (!row)
            continue;
        for (GObject* part : { G_OBJECT(row->gobj()), G_OBJECT(row->menu().gobj()), G_OBJECT(row->closeButton().gobj()) }) {
            rows.emplace_back(new GWeakRef, [](GWeakRef* weak) {
                g_weak_ref_clear(weak);
                delete weak;
            });
            g_weak_ref_init(rows.back().get(), part);
        }
    }
    ASSERT_EQ(rows.size(), 3 * (200 + tabs.size()));
    shown.reset();
    page = nullptr;
    auto alive = [&] {
        return std::count_if(rows.begin(), rows.end(), [](auto& weak) {
            GObject* object = G_OBJECT(g_weak_ref_get(weak.get()));
            if (object)
                g_object_unref(object);
            return object != nullptr;
        });
    };
    EXPECT_TRUE(waitFor([&] { return alive() == 0; })) << alive() << " parts of rows left";
}

} // namespace
} // namespace tavro::testing
