// What a drag lifts: the dragged row dims to 35 % and back with the settle
// spring (at once without animations), and the selection fill under a lifted
// selected row dims with it.
#include "SidebarFixture.h"

#include "favicon/FaviconStore.h"
#include "sidebar/SelectionFillLayer.h"
#include "sidebar/SelectionLift.h"
#include "sidebar/SidebarDragSource.h"
#include "sidebar/SpacePage.h"
#include "sidebar/SpringMotion.h"
#include "sidebar/TabRow.h"
#include "store/SidebarFolder.h"
#include "window/SidebarDragSession.h"

#include <gtk/gtk.h>

#include <cmath>

namespace tavro::testing {
namespace {

constexpr double lifted = SidebarDragSource::liftedOpacity;

// GTK keeps a widget's opacity in eight bits.
bool near(double value, double expected)
{
    return std::abs(value - expected) <= 1.0 / 255;
}

class SidebarLiftTest : public SidebarFixture {
protected:
    std::vector<std::shared_ptr<SidebarEntry>> tabs = looseTabs(space, { "a.example", "b.example" });
    std::pair<std::shared_ptr<SidebarFolder>, std::vector<std::shared_ptr<SidebarEntry>>> folder
        = folderWith(space, { "inside.example" });
    SidebarDragSession& session = SidebarDragSession::shared();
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
    void TearDown() override
    {
        session.end();
        shown.reset();
    }

    SelectionFillLayer& layer() { return page->fillLayer(); }
};

// A motion a hundred times slower than designed, so that a test can see it
// under way however many frames a busy machine skips.
struct SlowSprings {
    SlowSprings() { SpringMotion::setPaceForTesting(100); }
    ~SlowSprings() { SpringMotion::setPaceForTesting(1); }
};

struct AnimationsOff {
    AnimationsOff() { g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr); }
    ~AnimationsOff() { g_object_set(gtk_settings_get_default(), "gtk-enable-animations", TRUE, nullptr); }
};

TEST_F(SidebarLiftTest, TheSelectionIsLiftedByItsOwnDragOrByItsFoldersDrag)
{
    auto inside = folder.second[0]->id();
    auto a = tabs[0]->id();
    struct Case {
        const char* name;
        std::optional<SidebarDragged> dragged;
        Uuid selected;
        bool isLifted;
    } cases[] = {
        { "nothing dragged", std::nullopt, a, false },
        { "the selected tab", SidebarDragged::entry(a), a, true },
        { "another tab", SidebarDragged::entry(tabs[1]->id()), a, false },
        { "the folder holding it", SidebarDragged::folder(folder.first->id()), inside, true },
        { "a folder, the selection loose", SidebarDragged::folder(folder.first->id()), a, false },
        { "a space, even its own", SidebarDragged::space(space), a, false },
        { "a folder, the selection gone", SidebarDragged::folder(folder.first->id()), Uuid::random(), false },
    };
    for (auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(isSelectionLifted(test.dragged, test.selected, *store), test.isLifted);
    }
}

TEST_F(SidebarLiftTest, ADraggedRowSettlesToItsLiftedLookAndBack)
{
    auto& row = *page->tabRow(tabs[0]->id());
    auto& other = *page->tabRow(tabs[1]->id());
    {
        SlowSprings slow;
        session.begin(SidebarDragged::entry(tabs[0]->id()));
        // The class follows at once; the look moves with the spring.
        EXPECT_TRUE(row.has_css_class("sidebar-lifted"));
        EXPECT_GT(row.get_opacity(), 0.99);
        EXPECT_TRUE(waitFor([&] { return row.get_opacity() < 0.95 && row.get_opacity() > lifted + 0.01; }))
            << row.get_opacity();
    }
    // The drag ends half way: the row turns back from where it stands.
    session.end();
    EXPECT_FALSE(row.has_css_class("sidebar-lifted"));
    EXPECT_LT(row.get_opacity(), 0.99);
    EXPECT_TRUE(waitFor([&] { return near(row.get_opacity(), 1); })) << row.get_opacity();

    session.begin(SidebarDragged::entry(tabs[0]->id()));
    EXPECT_TRUE(waitFor([&] { return near(row.get_opacity(), lifted); })) << row.get_opacity();
    EXPECT_EQ(other.get_opacity(), 1);
    EXPECT_FALSE(other.has_css_class("sidebar-lifted"));
    session.end();
    EXPECT_TRUE(waitFor([&] { return near(row.get_opacity(), 1); })) << row.get_opacity();
}

TEST_F(SidebarLiftTest, WithoutAnimationsARowLiftsAndLandsAtOnce)
{
    AnimationsOff off;
    auto& row = *page->tabRow(tabs[0]->id());
    session.begin(SidebarDragged::entry(tabs[0]->id()));
    EXPECT_TRUE(near(row.get_opacity(), lifted)) << row.get_opacity();
    session.end();
    EXPECT_TRUE(near(row.get_opacity(), 1)) << row.get_opacity();
}

TEST_F(SidebarLiftTest, TheSelectionFillDimsWhileTheSelectedRowOrItsFolderIsDragged)
{
    window->setSelectedEntryID(folder.second[0]->id());
    turnMainLoop();
    EXPECT_FALSE(layer().isLifted());

    session.begin(SidebarDragged::entry(tabs[0]->id()));
    EXPECT_FALSE(layer().isLifted()) << "another row's drag leaves the fill alone";
    session.begin(SidebarDragged::folder(folder.first->id()));
    EXPECT_TRUE(layer().isLifted());
    EXPECT_TRUE(waitFor([&] { return near(layer().liftOpacity(), lifted); })) << layer().liftOpacity();

    // Moving the selection off the lifted row lands the fill while the drag goes on.
    window->setSelectedEntryID(tabs[1]->id());
    EXPECT_FALSE(layer().isLifted());
    EXPECT_TRUE(waitFor([&] { return near(layer().liftOpacity(), 1); })) << layer().liftOpacity();

    session.begin(SidebarDragged::entry(tabs[1]->id()));
    EXPECT_TRUE(layer().isLifted());
    session.end();
    EXPECT_FALSE(layer().isLifted());
    EXPECT_TRUE(waitFor([&] { return near(layer().liftOpacity(), 1); })) << layer().liftOpacity();
}

} // namespace
} // namespace tavro::testing
