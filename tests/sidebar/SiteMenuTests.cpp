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
#include "support/PrivateDisplay.h"
#include "support/RenderedWindow.h"

#include <gtkmm/cssprovider.h>
#include <gtkmm/image.h>
#include <gtkmm/stylecontext.h>

namespace tavro::testing {
namespace {

using Kind = SitePermissions::Kind;

// An allow list kept in memory. The tests set and read `sites` and `enabled` directly, while the
// code under test goes through the interface, where setAllowlist replaces the whole set.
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
    // A second window, because the base fixture's own is opened before this class's members exist.
    // The blocking list has to be registered before openWindow runs, and `blocking` must stay
    // declared above this member, as the initialiser uses it.
    std::shared_ptr<WindowState> siteWindow = [this] {
        registry->useSiteBlockingList(blocking);
        return openWindow();
    }();
    // The initialiser hooks the window's reload callback and then returns the empty list that the
    // callback fills. It must come after siteWindow, and the callback may not run before the list
    // is built.
    std::vector<std::string> reloads = [this] {
        siteWindow->reloadForSiteBlocking = [this](PageSession&, const Url& page) { reloads.push_back(page.string()); };
        return std::vector<std::string>();
    }();
    std::shared_ptr<PageSession> session;

    // Selects a live tab showing `address`.
    void showPage(const char* address, bool isPrivate = false)
    {
        // The session is fetched before the tab is selected, and its addresses are set by hand
        // because the store is asleep and loads no page. The turn of the main loop at the end lets
        // the widgets follow before a test looks at them.
        auto entry = store->addTab(makeTab(address, isPrivate), space);
        session = pages->session(*entry);
        siteWindow->select(entry);
        PageSessionTesting::set(session->url, url(address));
        PageSessionTesting::set(session->committedPage, url(address));
        turnMainLoop();
    }

    // Handed back by value, yet an answer set through one copy is seen by the menu and by later
    // copies: they share what is stored.
    SitePermissionStore permissions() { return siteWindow->siteSettings().permissions; }

    // The position in the picker: 0 for Ask, 1 for Allow, 2 for Don't Allow.
    static int selected(SiteMenu& menu, Kind kind) { return int(menu.picker(kind).get_selected()); }
};

TEST_F(SiteMenuTest, ShowsTheStoredStateOfTheSite)
{
    showPage("https://www.site.example/a");
    auto stored = permissions();
    // The camera has a refusal of its own and the microphone has none, so the combined answer
    // allows the microphone and leaves the camera refused.
    stored.setDecision(false, Kind::camera, "site.example");
    stored.setDecision(true, Kind::cameraAndMicrophone, "site.example");
    stored.setDecision(false, Kind::downloads, "site.example");
    stored.setDecision(true, Kind::popups, "site.example");
    // Being on the allow list means that blocking is off for the site, so the switch shows the
    // opposite of membership.
    blocking->sites = { "site.example" };
    PageNotes notes;
    notes.noteBlocked(BlockedItem::Kind::window, url("https://ads.example/1"), PageNotes::blockedLimit);
    notes.noteBlocked(BlockedItem::Kind::move, url("https://ads.example/2"), PageNotes::blockedLimit);
    PageSessionTesting::assign(session->pageNotes, notes);
    siteWindow->openSiteMenu(url("https://www.site.example/a"));

    SiteMenu menu(siteWindow, url("https://www.site.example/a"));
    // Declared after the menu so that it goes first: its destructor takes the menu out of the
    // window while the menu is still alive.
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

    // The clicks below flip the switch from its present state, so they mean nothing unless it
    // starts on.
    ASSERT_TRUE(menu.blockingSwitch().isOn());
    click(menu.blockingSwitch());
    // Switching blocking off puts the bare host on the allow list, while the reload is asked for
    // the page's full address.
    EXPECT_EQ(blocking->sites, std::set<std::string> { "site.example" });
    EXPECT_EQ(reloads, std::vector<std::string> { "https://site.example/a" }) << "the page reloads unblocked";
    EXPECT_FALSE(menu.blockingSwitch().isOn());
    click(menu.blockingSwitch());
    EXPECT_TRUE(blocking->sites.empty());
    EXPECT_TRUE(menu.blockingSwitch().isOn());

    // Position 2 is Don't Allow and is stored as false; position 1 further down is Allow and is
    // stored as true.
    menu.picker(Kind::downloads).set_selected(2);
    EXPECT_EQ(permissions().decision(Kind::downloads, "site.example"), false);
    menu.picker(Kind::camera).set_selected(1);
    EXPECT_EQ(permissions().decision(Kind::camera, "site.example"), true);
    // Ask is the absence of an answer: choosing it erases the stored refusal instead of writing a
    // third value.
    menu.picker(Kind::downloads).set_selected(0);
    EXPECT_EQ(permissions().decision(Kind::downloads, "site.example"), std::nullopt) << "ask removes the answer";
    EXPECT_EQ(menu.answers().at(Kind::downloads), SiteAnswer::ask);

    click(menu.popupsSwitch());
    EXPECT_EQ(permissions().decision(Kind::popups, "site.example"), true);
    EXPECT_TRUE(menu.popupsSwitch().isOn());
    // Switching pop-ups off again removes the answer too, rather than storing a refusal.
    click(menu.popupsSwitch());
    EXPECT_EQ(permissions().decision(Kind::popups, "site.example"), std::nullopt);
    // The two come from the two clicks on the blocking switch above.
    EXPECT_EQ(reloads.size(), 2u) << "answers and pop-ups reload nothing";

    // The same button adds and removes, and its title names what the next click will do.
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
    // Stored as allowed on purpose, so that the switch below can be off only because the tab is
    // private.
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
    // Showing the switch as off must not write to the list: the site itself was never exempted.
    EXPECT_TRUE(blocking->sites.empty());
}

TEST_F(SiteMenuTest, OpeningABlockedItemDropsItFromTheList)
{
    showPage("https://site.example/a");
    BlockedItem first { Uuid::random(), BlockedItem::Kind::window, url("https://one.example/") };
    BlockedItem second { Uuid::random(), BlockedItem::Kind::window, url("https://two.example/") };
    PageNotes notes;
    // Filled in directly rather than through noteBlocked, so that the test knows each item's
    // identity and can compare whole items afterwards.
    notes.blocked = { first, second };
    PageSessionTesting::assign(session->pageNotes, notes);
    siteWindow->openSiteMenu(url("https://site.example/a"));
    SiteMenu menu(siteWindow, url("https://site.example/a"));
    auto shown = show(menu, 340, 600);
    ASSERT_EQ(menu.blockedSection().rows().size(), 2u);

    // The rows run from the last noted item to the first, so row 0 is `second` and `first` is what
    // remains.
    click(menu.blockedSection().rows()[0]->openButton());
    // The item has to leave both the menu's own list and the page's notes.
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
        // Both are C strings, so their text is compared and not their pointers.
        EXPECT_STREQ(look.symbol, test.symbol);
        EXPECT_STREQ(look.accessibilityLabel, test.label);
    }
}

// The button's symbol as drawn at its 11 pixels: which pixels carry ink,
// row by row, over the symbol's own box.
std::vector<std::vector<bool>> inkOf(SiteButton& button, const RenderedWindow& picture)
{
    // The symbol is the button's child, and the picture is read in that widget's own coordinates.
    auto& image = *button.get_child();
    int width = image.get_width(), height = image.get_height();
    // The top left corner is taken as the background, so the symbol must leave that corner empty.
    auto ground = *picture.at(image, 0, 0);
    std::vector<std::vector<bool>> ink(height, std::vector<bool>(width));
    // The bounds start inside out, so the first inked pixel sets all four. Without any ink, bottom
    // stays -1, the loop that copies rows does not run and the result is empty, which the callers
    // check for before they index it.
    int top = height, bottom = -1, left = width, right = -1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Read at the pixel's centre, half a pixel in from its corner.
            auto c = *picture.at(image, x + 0.5, y + 0.5);
            // The differences of the three channels added up. A pixel needs more than 0.45 to
            // count, so the faint edges of smoothed lines are left out and narrow gaps stay open.
            double contrast = std::abs(c.red - ground.red) + std::abs(c.green - ground.green) + std::abs(c.blue - ground.blue);
            // An assignment, not a comparison: the result is stored and tested in one step.
            if ((ink[y][x] = contrast > 0.45)) {
                top = std::min(top, y), bottom = std::max(bottom, y);
                left = std::min(left, x), right = std::max(right, x);
            }
        }
    std::vector<std::vector<bool>> box;
    // Cut to the inked rows and columns, so that empty space around the symbol does not shift the
    // thirds and the middle row that the test measures.
    for (int y = top; y <= bottom; ++y)
        box.emplace_back(ink[y].begin() + left, ink[y].begin() + right + 1);
    return box;
}

TEST_F(SiteMenuTest, AnOpenPadlockForPlainHTTPAndADotInARingForHTTPS)
{
    // The pill's symbols are drawn for the sidebar's dark floor; the test's
    // window lays one under them.
    auto floor = Gtk::CssProvider::create();
    floor->load_from_data("window.site-symbol-floor { background: #202020; }");
    // Above the application priority, so that this background wins over style sheets added at that
    // priority.
    Gtk::StyleContext::add_provider_for_display(Gdk::Display::get_default(), floor, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 10);
    // The provider applies to the whole display. This takes it off again however the test ends,
    // even when an ASSERT returns early.
    struct Lifted {
        Glib::RefPtr<Gtk::CssProvider> floor;
        ~Lifted() { Gtk::StyleContext::remove_provider_for_display(Gdk::Display::get_default(), floor); }
    } lifted { floor };
    // The class is added once the window is shown, so the window must settle and paint again
    // before its picture is taken.
    auto render = [](ShownWindow& shown) {
        shown->add_css_class("site-symbol-floor");
        EXPECT_TRUE(settleWindows());
        return renderWindow(*shown.window);
    };

    // Plain HTTP: the shackle stands clear of the body on one side, as an
    // open padlock's does; a closed one sits on the body.
    showPage("http://site.example/a");
    {
        AddressPill pill(siteWindow);
        auto shown = show(pill);
        ASSERT_TRUE(pill.siteButton().get_mapped());
        auto picture = render(shown);
        ASSERT_TRUE(picture);
        auto ink = inkOf(pill.siteButton(), *picture);
        // Also keeps the code below from reading the first row of an empty result when no ink was
        // found.
        ASSERT_GE(ink.size(), 8u);
        size_t rows = ink.size(), columns = ink[0].size();
        // Looks for a column with ink in the top third and none in the bottom third. With 11 rows
        // these are rows 0 to 2 and 7 to 10; the rows between are ignored, as shackle and body
        // meet there. On a closed padlock each column of the shackle has the body beneath it.
        bool open = false;
        for (size_t x = 0; x < columns; ++x) {
            bool shackle = false, body = false;
            for (size_t y = 0; y < rows / 3; ++y)
                shackle |= ink[y][x];
            for (size_t y = rows * 2 / 3; y < rows; ++y)
                body |= ink[y][x];
            open |= shackle && !body;
        }
        EXPECT_TRUE(open) << "no column of the shackle stands beside the body";
    }
    // HTTPS: a small filled circle inside a ring, a clear gap between.
    showPage("https://site.example/a");
    {
        AddressPill pill(siteWindow);
        auto shown = show(pill);
        auto picture = render(shown);
        ASSERT_TRUE(picture);
        auto ink = inkOf(pill.siteButton(), *picture);
        ASSERT_GE(ink.size(), 8u);
        // Row 5 of 11, which crosses the ring at its widest and runs through the dot.
        const auto& middle = ink[ink.size() / 2];
        // Each run of equal pixels becomes one character, so "##..###..##" reads "#.#.#" and the
        // test does not depend on how thick the strokes are.
        std::string seen;
        for (bool on : middle)
            if (seen.empty() || seen.back() != (on ? '#' : '.'))
                seen += on ? '#' : '.';
        EXPECT_EQ(seen, "#.#.#") << "ring, gap, dot, gap, ring along the middle row";
    }
}

TEST_F(SiteMenuTest, ThePillsButtonPresentsTheWindowsMenu)
{
    // An open popover closes when its window loses the keyboard: another
    // test's window on the shared display would take it mid-test.
    TAVRO_ON_PRIVATE_DISPLAY();
    showPage("https://site.example/a");
    AddressPill pill(siteWindow);
    auto shown = show(pill);
    auto& button = pill.siteButton();
    ASSERT_TRUE(button.get_mapped());
    EXPECT_EQ(button.get_tooltip_text(), "Site Settings");
    EXPECT_FALSE(button.isLit());

    // The window's state changes within the click, so it is checked at once; the popover is mapped
    // later by the main loop and has to be waited for.
    click(button);
    EXPECT_EQ(siteWindow->siteMenu.get(), url("https://site.example/a"));
    ASSERT_TRUE(waitFor([&] { return button.popover().get_mapped(); }));
    ASSERT_TRUE(button.menu());
    EXPECT_EQ(button.menu()->page(), url("https://site.example/a"));
    EXPECT_TRUE(button.isLit()) << "lit while its menu is open, pointer or not";
    // The open menu holds the peek, so that the sidebar it hangs from does not slide away under
    // it.
    EXPECT_TRUE(siteWindow->isPeekHeld());

    // A second click closes the menu. Again the window's state goes first and the popover follows.
    click(button);
    EXPECT_FALSE(siteWindow->siteMenu.get());
    EXPECT_TRUE(waitFor([&] { return !button.popover().get_visible(); }));
    EXPECT_FALSE(button.isLit());

    // Opened some other way, the menu shows all the same; closed from the
    // popover (Escape, a click elsewhere), the window's menu closes.
    siteWindow->openSiteMenu(url("https://site.example/other"));
    ASSERT_TRUE(waitFor([&] { return button.popover().get_mapped(); }));
    // The menu shows the address it was opened for, which here is not the page the pill stands
    // for.
    EXPECT_EQ(button.menu()->page(), url("https://site.example/other"));
    // The other direction: closing the popover clears the window's menu and lets go of the peek
    // before popdown returns, as the checks below do not wait.
    button.popover().popdown();
    EXPECT_FALSE(siteWindow->siteMenu.get());
    EXPECT_FALSE(siteWindow->isPeekHeld());
}

TEST_F(SiteMenuTest, AMenuThatCannotBeSeenHoldsNoPeek)
{
    // An open popover closes when its window loses the keyboard: another
    // test's window on the shared display would take it mid-test.
    TAVRO_ON_PRIVATE_DISPLAY();
    showPage("https://site.example/a");
    AddressPill pill(siteWindow);
    auto shown = show(pill);
    // The pill stays mapped in the test's window; it is the window's state that says the sidebar
    // is hidden.
    siteWindow->toggleSidebar();
    ASSERT_TRUE(siteWindow->isSidebarHidden.get());

    // Opened behind a hidden sidebar, the menu has nothing to hang from.
    siteWindow->openSiteMenu(url("https://site.example/a"));
    // Dropped at once, with no turn of the main loop, so no hold on a peek is left behind.
    EXPECT_FALSE(siteWindow->siteMenu.get());

    // Opened in a peek, it holds the peek; the sidebar going away closes it.
    siteWindow->revealSidebar();
    siteWindow->openSiteMenu(url("https://site.example/a"));
    // Waits until the menu is really on screen, so that ending the peek below closes an open
    // popover and not one still on its way.
    ASSERT_TRUE(waitFor([&] { return pill.siteButton().popover().get_mapped(); }));
    EXPECT_TRUE(siteWindow->isPeekHeld());
    // Ending the peek outright goes through in spite of the menu's hold, and takes the menu and
    // the hold with it.
    siteWindow->endPeek();
    EXPECT_FALSE(siteWindow->siteMenu.get());
    EXPECT_FALSE(siteWindow->isPeekHeld());
    EXPECT_TRUE(waitFor([&] { return !pill.siteButton().popover().get_visible(); }));
}

} // namespace
} // namespace tavro::testing
