// A sidebar drop area's decisions: what it is offered, which hovers it
// reports, and what a drop moves or opens. Drops from another process carry
// a payload that is read and checked; only our own drag is taken on trust.
#include "WindowFixture.h"

#include "store/SidebarDragItem.h"
#include "window/SidebarDragSession.h"
#include "window/SidebarDropDelegate.h"

using namespace tavro;
using namespace tavro::testing;

namespace {

class SidebarDropDelegateTest : public WindowFixture {
protected:
    SidebarDragSession session;
    std::shared_ptr<WindowState> window = openWindow();
    std::vector<std::shared_ptr<SidebarEntry>> tabs = looseTabs(space, { "a.example", "b.example", "c.example" });
    // The area drops wherever the test points it.
    std::optional<SidebarDropTarget> nextTarget;
    std::vector<std::optional<SidebarDropPoint>> pointers;
    SidebarDropDelegate delegate { window, [](auto& target) { return target.kind != SidebarDropTarget::Kind::space; },
        [this](auto point) { pointers.push_back(point); }, [this](auto, auto) { return nextTarget; }, session };

    // The payloads another process offers, by type; the reads asked for.
    std::map<std::string, std::string> offered;
    std::vector<std::pair<std::string, size_t>> reads;
    SidebarDropDelegate::Reader reader()
    {
        return [this](const char* type, size_t limit, auto reply) {
            reads.emplace_back(type, limit);
            auto found = offered.find(type);
            if (found == offered.end() || found->second.size() > limit)
                reply(std::nullopt);
            else
                reply(found->second);
        };
    }

    std::vector<std::string> looseHosts()
    {
        std::vector<std::string> result;
        for (auto& entry : store->looseEntries(space))
            result.push_back(hostOf(entry));
        return result;
    }

    static constexpr SidebarDropInfo ownDrag { true, true, true };
    static constexpr SidebarDropInfo foreignItem { true, false, false };
    static constexpr SidebarDropInfo foreignLink { false, true, false };
};

} // namespace

TEST_F(SidebarDropDelegateTest, OurOwnDragHoversOnlyWhereItWouldMoveAndMovesOnDrop)
{
    session.begin(SidebarDragged::entry(tabs[0]->id()));
    EXPECT_EQ(delegate.dropKind(ownDrag), SidebarDropKind::entry);

    nextTarget = SidebarDropTarget::beforeEntry(tabs[1]->id()); // where it already is
    delegate.track({ 0, 10 }, ownDrag);
    EXPECT_FALSE(session.hoverTarget(window->id()));
    nextTarget = SidebarDropTarget::afterEntry(tabs[2]->id());
    delegate.track({ 0, 90 }, ownDrag);
    EXPECT_EQ(session.hoverTarget(window->id()), nextTarget);

    EXPECT_TRUE(delegate.performDrop({ 0, 90 }, ownDrag, reader()));
    EXPECT_EQ(looseHosts(), (std::vector<std::string> { "b.example", "c.example", "a.example" }));
    EXPECT_FALSE(session.dragged.get());
    EXPECT_FALSE(session.hover.get());
    EXPECT_TRUE(reads.empty()); // the session spoke for it
    EXPECT_EQ(pointers.back(), std::nullopt);

    // A known item on a target the store rejects ends the drag and moves nothing.
    session.begin(SidebarDragged::folder(Uuid::random()));
    EXPECT_FALSE(delegate.performDrop({ 0, 0 }, ownDrag, reader()));
    EXPECT_FALSE(session.dragged.get());
}

// A drag from another process may carry our type with a session of ours
// still recording some other drag: the payload decides, and ids we do not
// hold move nothing.
TEST_F(SidebarDropDelegateTest, AForeignSidebarItemIsReadFromItsPayloadNeverFromTheSession)
{
    session.begin(SidebarDragged::entry(tabs[2]->id())); // left over, not this drop's drag
    EXPECT_EQ(delegate.dropKind(foreignItem), SidebarDropKind::entry);
    nextTarget = SidebarDropTarget::todayTop(space);

    offered[SidebarDragItem::mimeType] = SidebarDragItem { SidebarDragged::entry(Uuid::random()) }.json();
    EXPECT_TRUE(delegate.performDrop({ 0, 0 }, foreignItem, reader()));
    EXPECT_EQ(looseHosts(), (std::vector<std::string> { "a.example", "b.example", "c.example" }));
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0], std::pair(std::string(SidebarDragItem::mimeType), SidebarDragItem::largestItem));

    for (auto payload : { std::string(1 << 20, ' '), std::string("{\"dragged\":{}}"), std::string("\xff\xfe") }) {
        offered[SidebarDragItem::mimeType] = payload;
        EXPECT_TRUE(delegate.performDrop({ 0, 0 }, foreignItem, reader()));
    }
    EXPECT_EQ(looseHosts(), (std::vector<std::string> { "a.example", "b.example", "c.example" }));

    // A well-formed payload naming a tab we hold moves it, as a drag between
    // two of our windows would.
    offered[SidebarDragItem::mimeType] = SidebarDragItem { SidebarDragged::entry(tabs[1]->id()) }.json();
    EXPECT_TRUE(delegate.performDrop({ 0, 0 }, foreignItem, reader()));
    EXPECT_EQ(looseHosts(), (std::vector<std::string> { "b.example", "a.example", "c.example" }));
}

TEST_F(SidebarDropDelegateTest, ADroppedLinkOpensOnlyAWebAddressWithoutCredentials)
{
    nextTarget = SidebarDropTarget::afterEntry(tabs[2]->id());
    EXPECT_EQ(delegate.dropKind(foreignLink), SidebarDropKind::link);
    delegate.track({ 0, 0 }, foreignLink);
    EXPECT_EQ(session.hoverTarget(window->id()), nextTarget); // a link hovers with nothing dragged

    for (auto refused : { "javascript:alert(1)\r\n", "file:///etc/passwd\r\n", "mailto:a@127.0.0.1\r\n" }) {
        offered[SidebarDragItem::uriListType] = refused;
        EXPECT_TRUE(delegate.performDrop({ 0, 0 }, foreignLink, reader())) << refused;
    }
    EXPECT_EQ(store->looseEntries(space).size(), 3u);

    offered[SidebarDragItem::uriListType] = "# a comment\r\nhttps://u:p@127.0.0.1:8443/x\r\n";
    EXPECT_TRUE(delegate.performDrop({ 0, 0 }, foreignLink, reader()));
    auto loose = store->looseEntries(space);
    ASSERT_EQ(loose.size(), 4u);
    EXPECT_EQ(store->tab(*loose[3])->url()->string(), "https://127.0.0.1:8443/x");
    EXPECT_EQ(reads.back(), std::pair(std::string(SidebarDragItem::uriListType), SidebarDragItem::largestUriList));
}

TEST_F(SidebarDropDelegateTest, LeavingOrFindingNoPlaceClearsOnlyThisAreasHover)
{
    session.begin(SidebarDragged::entry(tabs[0]->id()));
    auto otherSpace = SidebarDropTarget::space(Uuid::random());
    session.setHover(otherSpace, window->id()); // the switcher's hover
    nextTarget = std::nullopt;
    delegate.track({ 0, 0 }, ownDrag);
    delegate.exited();
    EXPECT_EQ(session.hoverTarget(window->id()), otherSpace);
    EXPECT_FALSE(delegate.performDrop({ 0, 0 }, ownDrag, reader()));

    nextTarget = SidebarDropTarget::afterEntry(tabs[1]->id());
    delegate.track({ 0, 0 }, ownDrag);
    delegate.exited();
    EXPECT_FALSE(session.hoverTarget(window->id()));
    EXPECT_EQ(session.dragged.get(), SidebarDragged::entry(tabs[0]->id()));

    // A closed window takes nothing.
    window->markClosed();
    delegate.track({ 0, 0 }, ownDrag);
    EXPECT_FALSE(session.hoverTarget(window->id()));
    EXPECT_FALSE(delegate.performDrop({ 0, 0 }, ownDrag, reader()));
    EXPECT_EQ(looseHosts(), (std::vector<std::string> { "a.example", "b.example", "c.example" }));
}
