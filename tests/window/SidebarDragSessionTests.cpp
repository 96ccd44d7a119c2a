// The shared record of a sidebar drag: who may clear a hover, what a window
// reads, and the leftover watch that ends a drag whose end went unreported.
#include "window/SidebarDragSession.h"

#include <gtest/gtest.h>

using namespace tavro;

namespace {

struct WatchDouble {
    int installed = 0;
    int removed = 0;
    std::function<void()> onIdleInput;

    SidebarDragSession::LeftoverWatchInstaller installer()
    {
        return [this](std::function<void()> onIdle) -> CancelFunction {
            ++installed;
            onIdleInput = std::move(onIdle);
            return [this] { ++removed; };
        };
    }
};

class SidebarDragSessionTest : public ::testing::Test {
protected:
    SidebarDragSession session;
    WatchDouble watch;
    Uuid windowA = Uuid::random();
    Uuid windowB = Uuid::random();
    Uuid entryID = Uuid::random();
    SidebarDropTarget pageTarget = SidebarDropTarget::afterEntry(Uuid::random());
    SidebarDropTarget switcherTarget = SidebarDropTarget::space(Uuid::random());
    std::function<bool(const SidebarDropTarget&)> ownsPage = [](auto& target) {
        return target.kind != SidebarDropTarget::Kind::space;
    };

    void SetUp() override { session.setLeftoverWatchInstaller(watch.installer()); }
};

TEST_F(SidebarDragSessionTest, AHoverIsClearedOnlyByTheAreaAndWindowThatSetIt)
{
    session.begin(SidebarDragged::entry(entryID));
    session.setHover(switcherTarget, windowA);
    session.clearHover(windowA, ownsPage); // the page leaving: the switcher's hover stays
    session.clearHover(windowB, [](auto&) { return true; }); // another window
    EXPECT_EQ(session.hoverTarget(windowA), switcherTarget);
    EXPECT_EQ(session.hoverTarget(windowB), std::nullopt);

    session.setHover(pageTarget, windowA);
    session.clearHover(windowA, ownsPage);
    EXPECT_EQ(session.hover.get(), std::nullopt);
    EXPECT_EQ(session.dragged.get(), SidebarDragged::entry(entryID));
}

TEST_F(SidebarDragSessionTest, ObserversHearOnlyRealChanges)
{
    int draggedChanges = 0, hoverChanges = 0;
    session.dragged.changed.connect([&] { ++draggedChanges; });
    session.hover.changed.connect([&] { ++hoverChanges; });

    session.end(); // idle: nothing to tell
    session.begin(SidebarDragged::entry(entryID));
    session.setHover(pageTarget, windowA);
    session.setHover(pageTarget, windowA);
    session.begin(SidebarDragged::folder(entryID)); // a new drag replaces the hover
    EXPECT_EQ(session.hover.get(), std::nullopt);
    session.end();
    EXPECT_EQ(draggedChanges, 3);
    EXPECT_EQ(hoverChanges, 2);
}

TEST_F(SidebarDragSessionTest, TheLeftoverWatchIsInstalledOnceAndEndsTheDragAtIdleInput)
{
    session.begin(SidebarDragged::entry(entryID));
    session.installLeftoverWatch();
    session.setHover(pageTarget, windowA);
    EXPECT_EQ(watch.installed, 1);

    watch.onIdleInput();
    EXPECT_EQ(session.dragged.get(), std::nullopt);
    EXPECT_EQ(session.hover.get(), std::nullopt);
    EXPECT_EQ(watch.removed, 1);
    EXPECT_FALSE(session.hasLeftoverWatch());

    // A watch removed late must not end the next drag.
    session.begin(SidebarDragged::entry(entryID));
    watch.onIdleInput();
    EXPECT_EQ(session.dragged.get(), SidebarDragged::entry(entryID));

    // A link hovering from another program installs it too; `end` on an idle
    // session still removes it.
    session.end();
    session.setHover(pageTarget, windowB);
    session.clearHover(windowB, ownsPage);
    EXPECT_TRUE(session.hasLeftoverWatch());
    session.end();
    EXPECT_FALSE(session.hasLeftoverWatch());
    EXPECT_EQ(watch.removed, watch.installed);
}

TEST_F(SidebarDragSessionTest, AnInstallerThatFailsIsTriedAgainLater)
{
    bool fails = true;
    session.setLeftoverWatchInstaller([&](std::function<void()>) -> CancelFunction {
        return fails ? CancelFunction() : CancelFunction([] {});
    });
    session.setHover(pageTarget, windowA);
    EXPECT_FALSE(session.hasLeftoverWatch());
    fails = false;
    session.setHover(pageTarget, windowA);
    EXPECT_TRUE(session.hasLeftoverWatch());
}

} // namespace
