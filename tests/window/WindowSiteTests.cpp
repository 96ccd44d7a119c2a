// The window's site menu: which page has site settings, when the menu opens,
// follows its page and closes, and what its switches, its bookmark button and
// the sidebar's blocked marks change.
#include "WindowFixture.h"
#include "engine/PageSessionTesting.h"

#include "engine/PageSession.h"
#include "site/SiteBlockingList.h"
#include "site/SiteSettings.h"
#include "store/Bookmark.h"
#include "store/BookmarkAddress.h"
#include "window/SiteSettingsPage.h"

#include <set>
#include <string>
#include <vector>

using namespace tavro;
using namespace tavro::testing;

namespace {

class AllowList final : public SiteBlockingList {
public:
    std::set<std::string> allowlist() const override { return keys; }
    void setAllowlist(const std::set<std::string>& changed) override
    {
        keys = changed;
        ++writes;
    }
    bool isEnabled() const override { return true; }

    std::set<std::string> keys;
    int writes = 0;
};

class WindowSiteTest : public WindowFixture {
protected:
    std::shared_ptr<AllowList> allowList = [this] {
        auto list = std::make_shared<AllowList>();
        registry->useSiteBlockingList(list);
        return list;
    }();
    std::shared_ptr<WindowState> window = openWindow();
    std::vector<std::shared_ptr<SidebarEntry>> tabs = looseTabs(space, { "example.com", "other.example" });
    // The pages the reload hook was asked to load again.
    std::vector<Url> reloads;

    WindowSiteTest()
    {
        window->reloadForSiteBlocking = [this](PageSession&, const Url& page) { reloads.push_back(page); };
    }

    // Selects the entry with a live page that has committed the address.
    std::shared_ptr<PageSession> showPage(const std::shared_ptr<SidebarEntry>& entry, const char* committed,
        WindowState* in = nullptr)
    {
        auto session = pages->session(*entry);
        (in ? *in : *window).select(entry);
        commit(*session, committed);
        return session;
    }

    // The page moves on, and tells its host as a page session does.
    void commit(PageSession& session, const char* committed)
    {
        PageSessionTesting::set(session.committedPage, url(committed));
        pages->sessionDidChange(session);
    }

    std::optional<bool> popupsAnswer(const char* host)
    {
        return window->siteSettings().permissions.decision(SitePermissions::Kind::popups, host);
    }
};

} // namespace

TEST(SiteSettingsPageRule, OnlyAWebPageThatNothingStandsInForHasSiteSettings)
{
    auto secure = url("https://example.com/a");
    auto plain = url("http://example.com/a");
    TabLoadFailure failure { "Could not connect", secure };
    InsecureLoadWarning warning { plain, "example.com" };
    struct Row {
        const char* name;
        std::optional<Url> address;
        std::optional<TabLoadFailure> failure;
        std::optional<InsecureLoadWarning> warning;
        std::optional<Url> page;
    };
    const Row rows[] = {
        { "an https page", secure, std::nullopt, std::nullopt, secure },
        { "a plain-HTTP page", plain, std::nullopt, std::nullopt, plain },
        { "an https page that failed", secure, failure, std::nullopt, std::nullopt },
        { "a plain-HTTP page under the warning", plain, std::nullopt, warning, std::nullopt },
        { "no page", std::nullopt, std::nullopt, std::nullopt, std::nullopt },
        { "a blank page", url("about:blank"), std::nullopt, std::nullopt, std::nullopt },
        { "a local file", url("file:///home/someone/a.html"), std::nullopt, std::nullopt, std::nullopt },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(siteSettingsPage(row.address, row.failure, row.warning), row.page);
    }
}

TEST_F(WindowSiteTest, TheMenuOpensOnlyForASiteAndClosesTheCommandBarAndLibrary)
{
    window->openSiteMenu(url("about:blank"));
    window->openSiteMenu(url("file:///home/someone/a.html"));
    EXPECT_FALSE(window->siteMenu.get()) << "an address without a site host opens no menu";
    EXPECT_TRUE(window->commandBar.get()) << "and closes nothing";

    auto page = url("https://example.com/a");
    window->openSiteMenu(page);
    EXPECT_EQ(window->siteMenu.get(), page);
    EXPECT_FALSE(window->commandBar.get()) << "opening the menu closes the command bar";

    window->presentLibrary(LibrarySection::history, false, false);
    window->openSiteMenu(page);
    EXPECT_FALSE(window->library.get()) << "and the Library";

    // The site button closes whichever menu is open, and opens its own.
    window->toggleSiteMenuForPage(url("https://other.example/"));
    EXPECT_FALSE(window->siteMenu.get());
    window->toggleSiteMenuForPage(url("https://other.example/"));
    EXPECT_EQ(window->siteMenu.get(), url("https://other.example/"));
    window->closeSiteMenu();
    EXPECT_FALSE(window->siteMenu.get());

    window->markClosed();
    window->openSiteMenu(page);
    window->toggleSiteMenuForPage(page);
    EXPECT_FALSE(window->siteMenu.get()) << "a closed window opens nothing";
}

TEST_F(WindowSiteTest, TheSiteSettingsCommandOpensTheMenuForTheSelectedPageAndClosesIt)
{
    window->toggleSiteMenu();
    EXPECT_FALSE(window->siteMenu.get()) << "nothing is selected";

    window->select(tabs[0]);
    window->toggleSiteMenu();
    EXPECT_FALSE(window->siteMenu.get()) << "the tab has no live page yet";

    auto session = showPage(tabs[0], "https://example.com/a");
    window->setIsSidebarHidden(true);
    window->toggleSiteMenu();
    EXPECT_EQ(window->siteMenu.get(), url("https://example.com/a"));
    EXPECT_TRUE(window->isSidebarPeeking.get()) << "the hidden sidebar shows the menu's anchor";
    window->toggleSiteMenu();
    EXPECT_FALSE(window->siteMenu.get());

    // An open menu closes even when the page no longer has site settings.
    window->toggleSiteMenu();
    PageSessionTesting::set(session->failure, TabLoadFailure { "Could not connect", url("https://example.com/a") });
    EXPECT_FALSE(window->selectedSiteSettingsPage());
    window->toggleSiteMenu();
    EXPECT_FALSE(window->siteMenu.get());
    window->toggleSiteMenu();
    EXPECT_FALSE(window->siteMenu.get()) << "a failed page opens no menu";
}

TEST_F(WindowSiteTest, TheMenuFollowsItsPageWithinTheSiteAndClosesWhenTheSiteChanges)
{
    struct Row {
        const char* name;
        const char* next; // committed after "https://example.com/a"
        bool staysOpen;
    };
    const Row rows[] = {
        { "another page of the site", "https://example.com/b", true },
        { "the www. form of the site", "https://www.example.com/c", true },
        { "the plain-HTTP form", "http://example.com/a", false },
        { "another host", "https://other.example/", false },
        { "a subdomain", "https://shop.example.com/", false },
        { "a blank page", "about:blank", false },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto session = showPage(tabs[0], "https://example.com/a");
        window->toggleSiteMenu();
        ASSERT_TRUE(window->siteMenu.get());
        commit(*session, row.next);
        EXPECT_EQ(window->siteMenu.get().has_value(), row.staysOpen);
        if (row.staysOpen) {
            EXPECT_EQ(window->siteMenuPage(), url(row.next)) << "the menu acts on the current page";
        }
        window->closeSiteMenu();
    }

    // What stands in for the page closes the menu as well.
    auto session = showPage(tabs[0], "https://example.com/a");
    window->toggleSiteMenu();
    PageSessionTesting::set(session->failure, TabLoadFailure { "Could not connect", url("https://example.com/a") });
    pages->sessionDidChange(*session);
    EXPECT_FALSE(window->siteMenu.get()) << "a load failure";
    PageSessionTesting::set(session->failure, std::nullopt);
    window->toggleSiteMenu();
    PageSessionTesting::set(session->insecureWarning, InsecureLoadWarning { url("http://example.com/"), "example.com" });
    pages->sessionDidChange(*session);
    EXPECT_FALSE(window->siteMenu.get()) << "an insecure-site warning";
}

TEST_F(WindowSiteTest, OnlyTheWindowShowingAChangedPageChecksItsMenu)
{
    auto second = openWindow();
    auto mine = showPage(tabs[0], "https://example.com/a");
    auto theirs = showPage(tabs[1], "https://other.example/", second.get());
    window->toggleSiteMenu();
    second->toggleSiteMenu();

    commit(*mine, "https://example.com/b");
    commit(*theirs, "https://example.com/x");
    EXPECT_TRUE(window->siteMenu.get()) << "another window's page changed, not this one's";
    EXPECT_FALSE(second->siteMenu.get());

    // Selecting another entry closes the menu too.
    window->select(tabs[1]);
    EXPECT_EQ(window->selectedEntryID.get(), tabs[1]->id());
    EXPECT_FALSE(window->siteMenu.get());
}

TEST_F(WindowSiteTest, TheBlockedMarkSelectsItsEntryAndOpensTheMenuOnItsPage)
{
    // The entry is on show in another window, whose page is live.
    auto other = openWindow();
    auto session = showPage(tabs[1], "https://other.example/page", other.get());
    window->select(tabs[0]);
    window->openCommandBar(CommandBarMode::newTab);
    window->setEditingFolderID(Uuid::random());

    window->showBlocked(tabs[1]);
    EXPECT_EQ(window->selectedEntryID.get(), tabs[1]->id());
    EXPECT_NE(other->selectedEntryID.get(), std::optional(tabs[1]->id())) << "the other window picks another entry";
    EXPECT_FALSE(window->commandBar.get());
    EXPECT_FALSE(window->editingFolderID.get());
    EXPECT_EQ(window->siteMenu.get(), url("https://other.example/page"));

    // A failed page is selected, with no menu to open.
    auto failed = pages->session(*tabs[0]);
    PageSessionTesting::set(failed->committedPage, url("https://example.com/"));
    PageSessionTesting::set(failed->failure, TabLoadFailure { "Could not connect", url("https://example.com/") });
    window->showBlocked(tabs[0]);
    EXPECT_EQ(window->selectedEntryID.get(), tabs[0]->id());
    EXPECT_FALSE(window->siteMenu.get());

    // An entry the store no longer holds changes nothing.
    auto gone = tabs[1];
    store->closeEntry(gone, false);
    window->showBlocked(gone);
    EXPECT_EQ(window->selectedEntryID.get(), tabs[0]->id());

    window->markClosed();
    window->showBlocked(tabs[0]);
    EXPECT_FALSE(window->selectedEntryID.get()) << "a closed window selects nothing";
}

TEST_F(WindowSiteTest, TheBlockingSwitchChangesTheAllowListAndReloadsOnlyAPageOfTheSite)
{
    window->setSiteBlocking(false);
    EXPECT_EQ(allowList->writes, 0) << "no menu is open";

    auto session = showPage(tabs[0], "https://www.example.com/a");
    window->toggleSiteMenu();
    window->setSiteBlocking(false);
    EXPECT_EQ(allowList->keys, std::set<std::string> { "example.com" }) << "filed under the site key";
    EXPECT_EQ(reloads, std::vector { url("https://www.example.com/a") });

    // Already on the list: the list stays, the page still loads again.
    window->setSiteBlocking(false);
    EXPECT_EQ(allowList->writes, 1);
    EXPECT_EQ(reloads.size(), 2u);

    // The page went on to plain HTTP before the menu closed: the site's
    // setting changes, but the page is not of that site any more.
    PageSessionTesting::set(session->committedPage, url("http://example.com/a"));
    window->setSiteBlocking(true);
    EXPECT_TRUE(allowList->keys.empty());
    EXPECT_EQ(reloads.size(), 2u);

    window->markClosed();
    window->setSiteBlocking(false);
    EXPECT_TRUE(allowList->keys.empty()) << "a closed window changes nothing";
}

TEST_F(WindowSiteTest, ThePopupsSwitchStoresTheSitesAnswerButNeverForAPrivateTab)
{
    showPage(tabs[0], "https://www.example.com/a");
    window->setSitePopupsAllowed(true);
    EXPECT_FALSE(popupsAnswer("example.com")) << "no menu is open";

    window->toggleSiteMenu();
    window->setSitePopupsAllowed(true);
    EXPECT_EQ(popupsAnswer("example.com"), true);
    window->setSitePopupsAllowed(false);
    EXPECT_FALSE(popupsAnswer("example.com")) << "a refusal is no stored answer";
    EXPECT_TRUE(reloads.empty()) << "pop-ups need no reload";

    auto hidden = store->addTab(makeTab("https://private.example/", true), space);
    showPage(hidden, "https://private.example/");
    window->toggleSiteMenu();
    ASSERT_TRUE(window->siteMenu.get());
    window->setSitePopupsAllowed(true);
    EXPECT_FALSE(popupsAnswer("private.example"));
}

TEST_F(WindowSiteTest, TheBookmarkButtonTitlesThePageOrElseNamesItsSite)
{
    auto titleOf = [&](const char* page) {
        auto bookmark = store->bookmarkForAddress(*bookmarkAddress(url(page)));
        return bookmark ? bookmark->title() : std::string("(none)");
    };
    window->toggleSiteMenuBookmark();
    EXPECT_TRUE(store->bookmarkedAddresses().empty()) << "no menu is open";

    auto session = showPage(tabs[0], "https://www.Example.com/a");
    PageSessionTesting::set(session->title, std::string());
    window->toggleSiteMenu();
    EXPECT_EQ(window->siteMenuBookmarkState(), false);
    window->toggleSiteMenuBookmark();
    EXPECT_EQ(window->siteMenuBookmarkState(), true);
    EXPECT_EQ(titleOf("https://www.example.com/a"), "example.com") << "an untitled page goes under its site";
    window->toggleSiteMenuBookmark();
    EXPECT_EQ(window->siteMenuBookmarkState(), false);

    PageSessionTesting::set(session->title, std::string("Example Home"));
    window->toggleSiteMenuBookmark();
    EXPECT_EQ(titleOf("https://www.example.com/a"), "Example Home");

    // A menu opened for another page than the one shown keeps that page's
    // title out of it.
    window->closeSiteMenu();
    window->openSiteMenu(url("https://other.example/b"));
    EXPECT_EQ(window->siteMenuPage(), url("https://other.example/b"));
    window->toggleSiteMenuBookmark();
    EXPECT_EQ(titleOf("https://other.example/b"), "other.example");
}
