#include "LivePagesFixture.h"

#include "engine/PageSession.h"
#include "engine/PageSessionTesting.h"
#include <fmt/format.h>

using namespace tavro;
using namespace tavro::testing;
using namespace std::chrono_literals;

namespace {

class HostTest : public LivePagesFixture {
protected:
    std::shared_ptr<BrowserStore> store = makeStore();
    std::shared_ptr<LivePages> pages = makeLivePages(store);
    Uuid space = store->spaces()[0]->id();
    std::set<Uuid> shown;

    void SetUp() override
    {
        windows->shownEntries = [this] { return shown; };
    }

    std::shared_ptr<PageSession> sessionOf(const std::shared_ptr<SidebarEntry>& entry) { return pages->session(*entry); }

    std::shared_ptr<PageSession> popupSession(bool isPrivate = false)
    {
        auto tab = std::make_shared<Tab>(Uuid::random(), std::nullopt, "", std::nullopt, clock, clock, false, isPrivate);
        PageSession::Collaborators collaborators;
        collaborators.host = pages;
        return PageSession::make(tab, collaborators);
    }

    std::vector<std::pair<std::string, std::string>> visits()
    {
        std::vector<std::pair<std::string, std::string>> rows;
        for (auto& visit : store->latestVisits(100))
            rows.push_back({ visit->url().string(), visit->title() });
        return rows;
    }
};

} // namespace

TEST_F(HostTest, AVisitWithinHalfAnHourAmongTheEightNewestIsRefreshedOtherwiseAdded)
{
    auto entry = store->openNewTab(url("https://a.example/"), space);
    auto page = sessionOf(entry);
    pages->recordVisit(*page, url("https://a.example/"), "First");
    clock += 29min;
    pages->recordVisit(*page, url("https://a.example/"), "Second");
    EXPECT_EQ(visits(), (std::vector<std::pair<std::string, std::string>> { { "https://a.example/", "Second" } }));
    EXPECT_EQ(store->latestVisits(1)[0]->visitedAt(), clock);

    clock += 31min;
    pages->recordVisit(*page, url("https://a.example/"), "Third");
    EXPECT_EQ(visits().size(), 2u) << "31 minutes after the last visit is a new visit";

    for (int i = 0; i < 8; ++i)
        pages->recordVisit(*page, url(fmt::format("https://other{}.example/", i).c_str()), "Other");
    pages->recordVisit(*page, url("https://a.example/"), "Behind eight");
    EXPECT_EQ(visits().size(), 11u) << "a visit behind eight newer ones is not found again";
}

TEST_F(HostTest, VisitTitlesFallBackAndOnlyWebAddressesOfOrdinaryTabsAreRecorded)
{
    auto entry = store->openNewTab(url("https://a.example/"), space);
    auto page = sessionOf(entry);
    pages->recordVisit(*page, url("https://Site.EXAMPLE/path"), "");
    pages->recordVisit(*page, url("about:blank"), "Blank");
    pages->recordVisit(*page, url("data:text/html,hi"), "Data");
    EXPECT_EQ(visits(), (std::vector<std::pair<std::string, std::string>> { { "https://Site.EXAMPLE/path", "Site.EXAMPLE" } }));

    auto hidden = store->addTab(makeTab("https://private.example/", true), space);
    pages->recordVisit(*sessionOf(hidden), url("https://private.example/"), "Private");
    EXPECT_EQ(visits().size(), 1u) << "a private tab records nothing";
}

TEST_F(HostTest, APopupIsAttachedOnlyToAShownRegisteredTabWithoutOne)
{
    auto entry = store->openNewTab(url("https://opener.example/"), space);
    auto opener = sessionOf(entry);
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::function<std::shared_ptr<PageSession>()> openerFor;
        bool attaches;
    } cases[] = {
        { "hibernating", [&] { shown = { entry->id() }; store->setIsHibernating(true); }, [&] { return opener; }, false },
        { "opener not registered", [&] { store->setIsHibernating(false); }, [&] { return popupSession(); }, false },
        { "tab not shown", [&] { shown.clear(); }, [&] { return opener; }, false },
        { "shown, none attached yet", [&] { shown = { entry->id() }; }, [&] { return opener; }, true },
        { "a pop-up already attached", [] {}, [&] { return opener; }, false },
    };
    for (auto& row : cases) {
        SCOPED_TRACE(row.name);
        row.arrange();
        auto asking = row.openerFor();
        EXPECT_EQ(pages->attachPopup(*asking, popupSession(), std::pair(400, 300)), row.attaches);
    }
    ASSERT_TRUE(pages->attachedPopup(*entry));
    EXPECT_EQ(pages->attachedPopup(*entry)->size, std::pair(400, 300));
}

TEST_F(HostTest, ADetachedPopupLeavesAfterAMomentAndListenersHearOfIt)
{
    auto entry = store->openNewTab(url("https://opener.example/"), space);
    shown = { entry->id() };
    auto opener = sessionOf(entry);
    auto popup = popupSession();
    ASSERT_TRUE(pages->attachPopup(*opener, popup, std::nullopt));

    auto owner = std::make_shared<int>(0);
    std::vector<Uuid> heard;
    pages->addPopupGoneListener(owner, [&](const Uuid& tabID) { heard.push_back(tabID); });
    auto gone = std::make_shared<int>(0);
    pages->addPopupGoneListener(gone, [&](const Uuid&) { ADD_FAILURE() << "an owner that went away is not told"; });
    gone.reset();

    EXPECT_EQ(pages->detachPopup(entry->tabID()), popup);
    EXPECT_EQ(heard, std::vector<Uuid> { entry->tabID() });
    EXPECT_TRUE(pages->isLeavingPopup(*popup));
    scheduler.advance(449ms);
    EXPECT_TRUE(pages->isLeavingPopup(*popup));
    scheduler.advance(1ms);
    EXPECT_FALSE(pages->isLeavingPopup(*popup));
    EXPECT_FALSE(pages->detachPopup(entry->tabID())) << "nothing attached any more";
}

TEST_F(HostTest, APopupThatGoesByItselfTellsListenersItsOpenersTab)
{
    // Both ways a pop-up leaves on its own find it by walking the pop-ups and
    // detach it while the walk still holds its tab's id.
    struct Row {
        const char* name;
        std::function<void(LivePages&, PageSession&)> leave;
    } rows[] = {
        { "the page closed its window", [](LivePages& pages, PageSession& popup) { pages.pageClosedWindow(popup); } },
        { "it became a download", [](LivePages& pages, PageSession& popup) { pages.sessionShowsNothing(popup); } },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto entry = store->openNewTab(url("https://opener.example/"), space);
        shown = { entry->id() };
        auto popup = popupSession();
        ASSERT_TRUE(pages->attachPopup(*sessionOf(entry), popup, std::nullopt));
        auto owner = std::make_shared<int>(0);
        std::vector<Uuid> heard;
        pages->addPopupGoneListener(owner, [&](const Uuid& tabID) { heard.push_back(tabID); });

        row.leave(*pages, *popup);
        EXPECT_EQ(heard, std::vector<Uuid> { entry->tabID() });
        EXPECT_FALSE(pages->attachedPopup(*entry));
    }
}

TEST_F(HostTest, APopupMovedIntoATabGoesRightAfterItsOpenerAndStaysLive)
{
    auto first = store->openNewTab(url("https://first.example/"), space);
    auto entry = store->openNewTab(url("https://opener.example/"), space);
    shown = { entry->id() };
    auto popup = popupSession();
    popup->tab()->setURL(url("https://user:pw@popup.example/page"));
    ASSERT_TRUE(pages->attachPopup(*sessionOf(entry), popup, std::nullopt));
    int told = 0;
    auto owner = std::make_shared<int>(0);
    pages->addPopupGoneListener(owner, [&](const Uuid&) { ++told; });

    auto moved = pages->movePopupToNewTab(*entry);
    ASSERT_TRUE(moved);
    EXPECT_EQ(told, 0);
    EXPECT_FALSE(popup->isPopup());
    EXPECT_EQ(pages->session(*moved), popup) << "the page lives on as the tab's session";
    EXPECT_EQ(store->tab(*moved)->url()->string(), "https://popup.example/page");
    std::vector<Uuid> order;
    for (auto& loose : store->looseEntries(space))
        order.push_back(loose->id());
    EXPECT_EQ(order, (std::vector<Uuid> { entry->id(), moved->id(), first->id() }));
}

TEST_F(HostTest, APopupListsWhatItBlockedOnItsOpener)
{
    auto entry = store->openNewTab(url("https://opener.example/"), space);
    shown = { entry->id() };
    auto opener = sessionOf(entry);
    auto popup = PageSessionTesting::makePopup(*opener);
    EXPECT_TRUE(popup->isPopup());
    EXPECT_TRUE(popup->wasOpenedAsWindow());
    EXPECT_EQ(popup->popupOpener(), opener);
    PageSessionTesting::noteBlocked(*popup, BlockedItem::Kind::window, url("https://ads.example/"));
    EXPECT_EQ(opener->pageNotes.get().blockedCount, 1);
    EXPECT_EQ(popup->pageNotes.get().blockedCount, 0);
}
