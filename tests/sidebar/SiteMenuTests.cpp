// The site menu and the site button over a window whose selected page is
// live: what the menu shows for a site's stored state, that each control
// changes what it stands for, and that the button's popover follows the
// window's menu, whoever opened it.
#include "SidebarFixture.h"
#include "engine/PageSessionTesting.h"

#include "design/TavroSwitch.h"
#include "engine/PageSession.h"
#include "site/SiteBlockingList.h"
#include "site/SitePermissionStore.h"
#include "site/SiteSettings.h"
#include "sidebar/AddressPill.h"
#include "sidebar/BlockedSection.h"
#include "sidebar/SiteButton.h"
#include "sidebar/SiteMenu.h"
#include "store/BrowserStore.h"

#include <gtkmm/image.h>

namespace tavro::testing {
namespace {

using Kind = SitePermissions::Kind;

class ListedSites : public SiteBlockingList {
public:
    std::set<std::string> sites;
    bool enabled = true;
    std::set<std::string> allowlist() const override { return sites; }
    void setAllowlist(const std::set<std::string>& list) override { sites = list; }
    bool isEnabled() const override { return enabled; }
};

class SiteMenuTest : public SidebarFixture {
protected:
    std::shared_ptr<ListedSites> blocking = std::make_shared<ListedSites>();
    std::shared_ptr<WindowState> siteWindow = [this] {
        registry->useSiteBlockingList(blocking);
        return openWindow();
    }();
    std::vector<std::string> reloads = [this] {
        siteWindow->reloadForSiteBlocking = [this](PageSession&, const Url& page) { reloads.push_back(page.string()); };
        return std::vector<std::string>();
    }();
    std::shared_ptr<PageSession> session;

    // Selects a live tab showing `address`.
    void showPage(const char* address, bool isPrivate = false)
    {
        auto entry = store->addTab(makeTab(address, isPrivate), space);
        session = pages->session(*entry);
        siteWindow->select(entry);
        PageSessionTesting::set(session->url, url(address));
        PageSessionTesting::set(session->committedPage, url(address));
        turnMainLoop();
    }

    SitePermissionStore permissions() { return siteWindow->siteSettings().permissions; }

    static int selected(SiteMenu& menu, Kind kind) { return int(menu.picker(kind).get_selected()); }
};

TEST_F(SiteMenuTest, ShowsTheStoredStateOfTheSite)
{
    showPage("https://www.site.example/a");
    auto stored = permissions();
    stored.setDecision(false, Kind::camera, "site.example");
    stored.setDecision(true, Kind::cameraAndMicrophone, "site.example");
    stored.setDecision(false, Kind::downloads, "site.example");
    stored.setDecision(true, Kind::popups, "site.example");
    blocking->sites = { "site.example" };
    PageNotes notes;
    notes.noteBlocked(BlockedItem::Kind::window, url("https://ads.example/1"), PageNotes::blockedLimit);
    notes.noteBlocked(BlockedItem::Kind::move, url("https://ads.example/2"), PageNotes::blockedLimit);
    PageSessionTesting::assign(session->pageNotes, notes);
    siteWindow->openSiteMenu(url("https://www.site.example/a"));

    SiteMenu menu(siteWindow, url("https://www.site.example/a"));
    auto shown = show(menu, 340, 600);
    EXPECT_EQ(menu.titleLabel().get_text(), "site.example");
    EXPECT_EQ(menu.connectionLabel().get_text(), "Encrypted connection (HTTPS)");
    EXPECT_FALSE(menu.blockingSwitch().isOn()) << "the site is on the allow list";
    EXPECT_TRUE(menu.blockingSwitch().get_sensitive());
    EXPECT_FALSE(menu.blockingNote().get_visible());
    EXPECT_EQ(selected(menu, Kind::camera), 2) << "its own refusal";
    EXPECT_EQ(selected(menu, Kind::microphone), 1) << "the combined answer";
    EXPECT_EQ(selected(menu, Kind::downloads), 2);
    EXPECT_TRUE(menu.popupsSwitch().isOn());
    EXPECT_FALSE(menu.popupsNote().get_visible());
    EXPECT_TRUE(menu.blockedSection().get_visible());
    EXPECT_EQ(menu.blockedSection().rows().size(), 2u);
    EXPECT_TRUE(menu.bookmarkButton().get_visible());
    EXPECT_EQ(menu.bookmarkButton().title(), "Add Bookmark");
}

TEST_F(SiteMenuTest, EachControlChangesWhatItStandsFor)
{
    showPage("https://site.example/a");
    siteWindow->openSiteMenu(url("https://site.example/a"));
    SiteMenu menu(siteWindow, url("https://site.example/a"));
    auto shown = show(menu, 340, 600);
    EXPECT_FALSE(menu.blockedSection().get_visible()) << "nothing blocked, no section";

    ASSERT_TRUE(menu.blockingSwitch().isOn());
    click(menu.blockingSwitch());
    EXPECT_EQ(blocking->sites, std::set<std::string> { "site.example" });
    EXPECT_EQ(reloads, std::vector<std::string> { "https://site.example/a" }) << "the page reloads unblocked";
    EXPECT_FALSE(menu.blockingSwitch().isOn());
    click(menu.blockingSwitch());
    EXPECT_TRUE(blocking->sites.empty());
    EXPECT_TRUE(menu.blockingSwitch().isOn());

    menu.picker(Kind::downloads).set_selected(2);
    EXPECT_EQ(permissions().decision(Kind::downloads, "site.example"), false);
    menu.picker(Kind::camera).set_selected(1);
    EXPECT_EQ(permissions().decision(Kind::camera, "site.example"), true);
    menu.picker(Kind::downloads).set_selected(0);
    EXPECT_EQ(permissions().decision(Kind::downloads, "site.example"), std::nullopt) << "ask removes the answer";
    EXPECT_EQ(menu.answers().at(Kind::downloads), SiteAnswer::ask);

    click(menu.popupsSwitch());
    EXPECT_EQ(permissions().decision(Kind::popups, "site.example"), true);
    EXPECT_TRUE(menu.popupsSwitch().isOn());
    click(menu.popupsSwitch());
    EXPECT_EQ(permissions().decision(Kind::popups, "site.example"), std::nullopt);
    EXPECT_EQ(reloads.size(), 2u) << "answers and pop-ups reload nothing";

    click(menu.bookmarkButton().button());
    EXPECT_EQ(menu.bookmarkButton().title(), "Remove Bookmark");
    EXPECT_EQ(store->bookmarkedAddresses().size(), 1u);
    click(menu.bookmarkButton().button());
    EXPECT_EQ(menu.bookmarkButton().title(), "Add Bookmark");
    EXPECT_TRUE(store->bookmarkedAddresses().empty());
    EXPECT_TRUE(siteWindow->siteMenu.get()) << "the menu stays open";
}

TEST_F(SiteMenuTest, SwitchesThatCannotApplyShowOffAndSaySo)
{
    showPage("http://site.example/a", true);
    permissions().setDecision(true, Kind::popups, "site.example");
    blocking->enabled = false;
    siteWindow->openSiteMenu(url("http://site.example/a"));
    SiteMenu menu(siteWindow, url("http://site.example/a"));
    auto shown = show(menu, 340, 600);
    EXPECT_EQ(menu.connectionLabel().get_text(), "Not encrypted (HTTP)");

    EXPECT_FALSE(menu.blockingSwitch().isOn());
    EXPECT_FALSE(menu.blockingSwitch().get_sensitive());
    EXPECT_TRUE(menu.blockingNote().get_visible());
    EXPECT_EQ(menu.blockingNote().get_text(), "Blocking is off in Settings.");
    EXPECT_FALSE(menu.popupsSwitch().isOn()) << "a private tab shows off whatever the site allows";
    EXPECT_FALSE(menu.popupsSwitch().get_sensitive());
    EXPECT_TRUE(menu.popupsNote().get_visible());
    EXPECT_EQ(menu.popupsNote().get_text(), "Not allowed in a private tab.");
    EXPECT_TRUE(blocking->sites.empty());
}

TEST_F(SiteMenuTest, OpeningABlockedItemDropsItFromTheList)
{
    showPage("https://site.example/a");
    BlockedItem first { Uuid::random(), BlockedItem::Kind::window, url("https://one.example/") };
    BlockedItem second { Uuid::random(), BlockedItem::Kind::window, url("https://two.example/") };
    PageNotes notes;
    notes.blocked = { first, second };
    PageSessionTesting::assign(session->pageNotes, notes);
    siteWindow->openSiteMenu(url("https://site.example/a"));
    SiteMenu menu(siteWindow, url("https://site.example/a"));
    auto shown = show(menu, 340, 600);
    ASSERT_EQ(menu.blockedSection().rows().size(), 2u);

    click(menu.blockedSection().rows()[0]->openButton());
    EXPECT_EQ(menu.blocked(), std::vector<BlockedItem> { first });
    EXPECT_EQ(session->pageNotes.get().blocked, std::vector<BlockedItem> { first });
    EXPECT_EQ(menu.blockedSection().rows().size(), 1u);
}

TEST_F(SiteMenuTest, TheButtonsLookFollowsTheScheme)
{
    struct Case {
        const char* page;
        const char* symbol;
        const char* label;
    } cases[] = {
        { "https://site.example/", "smallcircle.filled.circle", "Site Settings, encrypted connection" },
        { "HTTPS://site.example/", "smallcircle.filled.circle", "Site Settings, encrypted connection" },
        { "http://site.example/", "lock.open", "Site Settings, not encrypted" },
        { "http://127.0.0.1:8080/", "lock.open", "Site Settings, not encrypted" },
    };
    for (auto& test : cases) {
        SCOPED_TRACE(test.page);
        auto look = SiteButton::lookOf(url(test.page));
        EXPECT_STREQ(look.symbol, test.symbol);
        EXPECT_STREQ(look.accessibilityLabel, test.label);
    }
}

TEST_F(SiteMenuTest, ThePillsButtonPresentsTheWindowsMenu)
{
    showPage("https://site.example/a");
    AddressPill pill(siteWindow);
    auto shown = show(pill);
    auto& button = pill.siteButton();
    ASSERT_TRUE(button.get_mapped());
    EXPECT_EQ(button.get_tooltip_text(), "Site Settings");
    EXPECT_FALSE(button.isLit());

    click(button);
    EXPECT_EQ(siteWindow->siteMenu.get(), url("https://site.example/a"));
    ASSERT_TRUE(waitFor([&] { return button.popover().get_mapped(); }));
    ASSERT_TRUE(button.menu());
    EXPECT_EQ(button.menu()->page(), url("https://site.example/a"));
    EXPECT_TRUE(button.isLit()) << "lit while its menu is open, pointer or not";
    EXPECT_TRUE(siteWindow->isPeekHeld());

    click(button);
    EXPECT_FALSE(siteWindow->siteMenu.get());
    EXPECT_TRUE(waitFor([&] { return !button.popover().get_visible(); }));
    EXPECT_FALSE(button.isLit());

    // Opened some other way, the menu shows all the same; closed from the
    // popover (Escape, a click elsewhere), the window's menu closes.
    siteWindow->openSiteMenu(url("https://site.example/other"));
    ASSERT_TRUE(waitFor([&] { return button.popover().get_mapped(); }));
    EXPECT_EQ(button.menu()->page(), url("https://site.example/other"));
    button.popover().popdown();
    EXPECT_FALSE(siteWindow->siteMenu.get());
    EXPECT_FALSE(siteWindow->isPeekHeld());
}

TEST_F(SiteMenuTest, AMenuThatCannotBeSeenHoldsNoPeek)
{
    showPage("https://site.example/a");
    AddressPill pill(siteWindow);
    auto shown = show(pill);
    siteWindow->toggleSidebar();
    ASSERT_TRUE(siteWindow->isSidebarHidden.get());

    // Opened behind a hidden sidebar, the menu has nothing to hang from.
    siteWindow->openSiteMenu(url("https://site.example/a"));
    EXPECT_FALSE(siteWindow->siteMenu.get());

    // Opened in a peek, it holds the peek; the sidebar going away closes it.
    siteWindow->revealSidebar();
    siteWindow->openSiteMenu(url("https://site.example/a"));
    ASSERT_TRUE(waitFor([&] { return pill.siteButton().popover().get_mapped(); }));
    EXPECT_TRUE(siteWindow->isPeekHeld());
    siteWindow->endPeek();
    EXPECT_FALSE(siteWindow->siteMenu.get());
    EXPECT_FALSE(siteWindow->isPeekHeld());
    EXPECT_TRUE(waitFor([&] { return !pill.siteButton().popover().get_visible(); }));
}

} // namespace
} // namespace tavro::testing
