// The sidebar of a window: hiding it, its peek while hidden, and resizing.
#include "WindowFixture.h"

#include "store/AppearancePreferences.h"

using namespace tavro;
using namespace tavro::testing;
using namespace std::chrono_literals;

namespace {

class WindowSidebarTest : public WindowFixture {
protected:
    std::shared_ptr<WindowState> window = openWindow();

    void hide()
    {
        window->toggleSidebar();
        ASSERT_TRUE(window->isSidebarHidden.get());
    }
};

} // namespace

TEST_F(WindowSidebarTest, HidingEndsAFolderRenameAndClosesPopoversShowingEndsThePeek)
{
    window->setEditingFolderID(Uuid::random());
    window->setSiteMenu(url("https://site.example/"));
    hide();
    EXPECT_FALSE(window->editingFolderID.get());
    EXPECT_FALSE(window->siteMenu.get());
    EXPECT_EQ(defaults->object("mac.sidebarHidden"), nlohmann::json(true));

    window->revealSidebar();
    ASSERT_TRUE(window->isSidebarPeeking.get());
    window->toggleSidebar();
    EXPECT_FALSE(window->isSidebarPeeking.get());
    EXPECT_EQ(defaults->object("mac.sidebarHidden"), nlohmann::json(false));
}

TEST_F(WindowSidebarTest, APeekLastsWhileSomethingHoldsItAndEndsAQuarterSecondAfter)
{
    hide();
    auto folder = window->newFolder(); // reveals the sidebar for the rename
    ASSERT_TRUE(window->isSidebarPeeking.get());
    scheduler.advance(1s);
    EXPECT_TRUE(window->isSidebarPeeking.get()) << "held by the rename";
    EXPECT_EQ(scheduler.pendingCount(), 1u) << "one leave check at a time";

    window->finishFolderRename();
    scheduler.advance(249ms);
    EXPECT_TRUE(window->isSidebarPeeking.get());
    scheduler.advance(1ms);
    EXPECT_FALSE(window->isSidebarPeeking.get());

    // A menu over the sidebar and a resize hold it too; the pointer inside as well.
    window->beginPointerPeek();
    window->peekTracking().openMenus.insert(this);
    scheduler.advance(1s);
    EXPECT_TRUE(window->isSidebarPeeking.get());
    window->peekTracking().openMenus.clear();
    window->peekTracking().holds.insert(SidebarPeekHold::resize);
    window->peekMenuChanged();
    scheduler.advance(1s);
    EXPECT_TRUE(window->isSidebarPeeking.get());
    window->endSidebarResize();
    window->peekHoverEnded();
    scheduler.advance(250ms);
    EXPECT_FALSE(window->isSidebarPeeking.get());
}

TEST_F(WindowSidebarTest, APointerRestingAtTheEdgeWhenThePeekEndsIsRemembered)
{
    struct Row {
        const char* name;
        SidebarSide side;
        std::optional<WindowPoint> pointer;
        std::optional<double> width;
        bool rests;
    } rows[] = {
        { "left edge", SidebarSide::left, WindowPoint { 3, 200 }, std::nullopt, true },
        { "left, too far in", SidebarSide::left, WindowPoint { 7, 200 }, 1000, false },
        { "in the title-bar strip", SidebarSide::left, WindowPoint { 0, 37 }, 1000, false },
        { "right edge", SidebarSide::right, WindowPoint { 994, 38 }, 1000, true },
        { "right, no width", SidebarSide::right, WindowPoint { 999, 200 }, std::nullopt, false },
        { "pointer outside", SidebarSide::left, std::nullopt, 1000, false },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        registry->appearance()->setSidebarSide(row.side);
        window->peekWindowPointer = [&] { return row.pointer; };
        window->peekWindowWidth = [&] { return row.width; };
        EXPECT_EQ(window->restartPeekTracking(), row.rests);
        EXPECT_EQ(window->peekTracking().edgeRestingPoint.has_value(), row.rests);
    }
}

TEST_F(WindowSidebarTest, ResizingARightSidebarWidensItToTheLeftAndStoresTheWidthOnce)
{
    registry->appearance()->setSidebarSide(SidebarSide::right);
    int writes = 0;
    defaults->changed.connect([&](const std::string& key) { writes += key == "mac.sidebarWidth"; });
    window->resizeSidebar(244, -30, 5);
    EXPECT_EQ(window->sidebarWidth.get(), 274);
    window->resizeSidebar(244, -400, 0);
    EXPECT_EQ(window->sidebarWidth.get(), 380);
    window->resizeSidebar(244, 100, 0);
    EXPECT_EQ(window->sidebarWidth.get(), 200);
    EXPECT_EQ(writes, 0) << "nothing stored while dragging";
    window->endSidebarResize();
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(defaults->doubleForKey("mac.sidebarWidth"), 200);
}

TEST_F(WindowSidebarTest, AClosedWindowKeepsNoPeekAndNoLeaveCheck)
{
    hide();
    window->beginDragPeek();
    ASSERT_TRUE(window->isSidebarPeeking.get());
    registry->windowClosed(*window);
    EXPECT_FALSE(window->isSidebarPeeking.get());
    scheduler.advance(1s);
    window->beginPointerPeek();
    EXPECT_FALSE(window->isSidebarPeeking.get());
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}
