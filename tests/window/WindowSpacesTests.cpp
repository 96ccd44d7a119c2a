// Switching a window's space and deleting spaces from a window.
#include "WindowFixture.h"

using namespace tavro;
using namespace tavro::testing;

namespace {

// Adds no members; it only gives these tests their own suite name.
class WindowSpacesTest : public WindowFixture { };

} // namespace

TEST_F(WindowSpacesTest, SwitchingShowsTheRememberedTabElseTheFirstFreeVisibleOne)
{
    auto other = addSpace("Other");
    auto tabs = looseTabs(other->id(), { "a.example", "b.example" });
    auto window = openWindow();
    auto second = openWindow(other->id());
    // The tab lies in Other, so the window ends up there; switching back to the first space then
    // frees b while the window still remembers it for Other. Only after that can the second window
    // take b.
    window->select(tabs[1]);
    window->switchToSpace(space, true);
    second->select(tabs[1]);

    // b is remembered for Other but the second window shows it now.
    window->switchToSpace(other->id(), true);
    EXPECT_EQ(selectedHost(*window), "a.example");
    EXPECT_EQ(defaults->stringForKey("mac.lastSpaceID"), other->id().string());

    // Once the key is removed, a write by the next switch would show up as a value that exists
    // again.
    defaults->remove("mac.lastSpaceID");
    int focus = window->pageFocusRequest;
    window->switchToSpace(other->id(), true);
    EXPECT_FALSE(defaults->object("mac.lastSpaceID")) << "the space already shown: nothing at all";
    EXPECT_EQ(window->pageFocusRequest.get(), focus);

    // Only tabs in collapsed folders: no selection (pinned ones are not picked).
    auto hidden = addSpace("Hidden");
    // The last argument makes the folder collapsed. The pinned tab is there as the only other
    // candidate, so an empty selection proves it was passed over.
    folderWith(hidden->id(), { "folded.example" }, false);
    pinnedTab("pinned.example");
    window->switchToSpace(hidden->id(), false);
    EXPECT_FALSE(window->selectedEntryID.get());
    EXPECT_EQ(defaults->object("mac.lastSpaceID"), std::nullopt) << "not remembered when asked not to";
}

TEST_F(WindowSpacesTest, SpacesByNumberAndStepWrapAroundOrDoNothing)
{
    auto second = addSpace("Second");
    auto window = openWindow();
    // Numbers count from zero: with two spaces 0 and 1 are valid, and 2 must leave the window
    // where it is.
    window->switchToSpaceNumber(2);
    EXPECT_EQ(window->currentSpaceID.get(), space) << "Ctrl+3 with two spaces";
    window->switchToSpaceNumber(1);
    EXPECT_EQ(window->currentSpaceID.get(), second->id());
    window->stepSpace(true);
    EXPECT_EQ(window->currentSpaceID.get(), space) << "Next Space on the last goes to the first";
    window->stepSpace(false);
    EXPECT_EQ(window->currentSpaceID.get(), second->id());

    // The window is showing Second when the store deletes it, so it has to end in the remaining
    // space even though there is no neighbour to step to.
    store->deleteSpace(second);
    window->stepSpace(true);
    EXPECT_EQ(window->currentSpaceID.get(), space) << "one space left";
}

TEST_F(WindowSpacesTest, AnEmptySpaceIsDeletedAtOnceOtherwiseAfterConfirming)
{
    auto empty = addSpace("Empty");
    auto full = addSpace("Full");
    pinnedTab("pinned.example");
    // The only tab of Full sits in a folder, so tabs in folders must count as content, not just
    // loose ones.
    folderWith(full->id(), { "folded.example" });
    auto window = openWindow(full->id());

    // The window shows Full here: the space to delete is the argument, not the one on screen.
    window->requestDeleteCurrentSpace(empty);
    EXPECT_FALSE(store->hasSpace(*empty)) << "pinned tabs belong to no space";
    EXPECT_FALSE(window->spacePendingDeletion.get());

    window->requestDeleteCurrentSpace(full);
    EXPECT_EQ(window->spacePendingDeletion.get(), full);
    window->confirmSpaceDeletion();
    EXPECT_FALSE(store->hasSpace(*full));
    EXPECT_EQ(window->currentSpaceID.get(), space) << "moved to the successor";
    EXPECT_FALSE(window->spacePendingDeletion.get());

    window->requestDeleteCurrentSpace(store->spaces()[0]);
    EXPECT_EQ(store->spaces().size(), 1u) << "the last space is never deleted";
    EXPECT_FALSE(window->spacePendingDeletion.get());
}

TEST_F(WindowSpacesTest, ConfirmingADeletionThatHappenedElsewhereOnlyClosesTheAlert)
{
    auto doomed = addSpace("Doomed");
    auto third = addSpace("Third");
    looseTabs(doomed->id(), { "a.example" });
    auto asking = openWindow();
    auto other = openWindow();
    asking->requestDeleteCurrentSpace(doomed);
    ASSERT_TRUE(asking->spacePendingDeletion.get());

    // Third holds no tabs, so it goes at once without an alert in the other window.
    other->requestDeleteCurrentSpace(third);
    EXPECT_TRUE(asking->spacePendingDeletion.get()) << "another space's deletion leaves the alert";
    other->requestDeleteCurrentSpace(doomed);
    other->confirmSpaceDeletion();
    EXPECT_FALSE(asking->spacePendingDeletion.get()) << "the registry drops the alert of a vanished space";

    auto again = addSpace("Again");
    looseTabs(again->id(), { "b.example" });
    asking->requestDeleteCurrentSpace(again);
    store->deleteSpace(again);
    // Counted after the store's own deletion, so a confirmation that removed some other space
    // instead would change the number.
    size_t spaces = store->spaces().size();
    asking->confirmSpaceDeletion();
    EXPECT_EQ(store->spaces().size(), spaces);
    EXPECT_FALSE(asking->spacePendingDeletion.get());
}
