// The site menu of a window and what its controls change: when the menu opens
// and closes, which page it acts on, the blocking and pop-ups switches, the
// bookmark button, and the blocked marks that open it on a tab's page. The
// menu's whole state is `siteMenu`; its assignment rule closes the command
// bar and the Library, and a change of selection or closing the window
// clears it (WindowState.cpp).
#include "window/WindowState.h"

#include "engine/PageSession.h"
#include "host/LivePages.h"
#include "site/SiteAddress.h"
#include "site/SiteSettings.h"
#include "store/BookmarkAddress.h"
#include "store/BrowserStore.h"
#include "window/SiteSettingsPage.h"

namespace tavro {

namespace {

// The selected page's committed address while it is on the menu's site.
std::optional<Url> committedPageOnSite(const PageSession* session, const Url& menu)
{
    if (!session)
        return std::nullopt;
    auto& committed = session->committedPage.get();
    if (committed && isSameSite(menu, *committed))
        return committed;
    return std::nullopt;
}

} // namespace

std::optional<Url> WindowState::selectedSiteSettingsPage() const
{
    // Only a live page can have committed an address, so a tab without one
    // has no settings page; reading never makes a page.
    auto session = selectedSession();
    if (!session)
        return std::nullopt;
    return siteSettingsPage(session->committedPage.get(), session->failure.get(), session->insecureWarning.get());
}

std::optional<Url> WindowState::siteMenuPage() const
{
    auto& menu = siteMenu.get();
    if (!menu)
        return std::nullopt;
    auto session = selectedSession();
    if (auto followed = committedPageOnSite(session.get(), *menu))
        return followed;
    return menu;
}

std::optional<bool> WindowState::siteMenuBookmarkState() const
{
    auto page = siteMenuPage();
    auto address = page ? bookmarkAddress(*page) : std::nullopt;
    if (!address)
        return std::nullopt;
    return store_->bookmarkedAddresses().contains(*address);
}

SiteSettings WindowState::siteSettings() const
{
    return SiteSettings { livePages_->sitePermissions(), environment_.siteBlockingList.get() };
}

void WindowState::openSiteMenu(const Url& page)
{
    if (isClosed_ || !siteHost(page))
        return;
    // Assigning the same address again would close the command bar and the
    // Library for a menu that is already up.
    if (siteMenu.get() == std::optional(page))
        return;
    setSiteMenu(page);
}

void WindowState::closeSiteMenu()
{
    if (siteMenu.get())
        setSiteMenu(std::nullopt);
}

void WindowState::toggleSiteMenu()
{
    if (siteMenu.get()) {
        closeSiteMenu();
        return;
    }
    if (isClosed_)
        return;
    auto page = selectedSiteSettingsPage();
    if (!page)
        return;
    // The menu hangs from the site button in the sidebar, which must show.
    revealSidebar();
    openSiteMenu(*page);
}

void WindowState::toggleSiteMenuForPage(const Url& page)
{
    if (siteMenu.get())
        closeSiteMenu();
    else
        openSiteMenu(page);
}

void WindowState::closeSiteMenuIfSiteChanged(const std::optional<Url>& page)
{
    auto& menu = siteMenu.get();
    if (!menu)
        return;
    if (!page || !isSameSite(*menu, *page))
        setSiteMenu(std::nullopt);
}

void WindowState::showBlocked(const std::shared_ptr<SidebarEntry>& entry)
{
    if (isClosed_ || !entry || !store_->hasEntry(*entry))
        return;
    withAnimation(SharedAnimations::quickSpring, [&] {
        setEditingFolderID(std::nullopt);
        dismissCommandBar();
        select(entry);
    });
    if (selectedEntryID.get() != std::optional(entry->id()))
        return;
    if (auto page = selectedSiteSettingsPage())
        openSiteMenu(*page);
}

void WindowState::setSiteBlocking(bool isBlocking)
{
    auto& menu = siteMenu.get();
    if (isClosed_ || !menu)
        return;
    auto host = siteHost(*menu);
    if (!host)
        return;
    // Copied: the reload below may change what the menu holds.
    Url menuPage = *menu;
    siteSettings().setAllowlisted(!isBlocking, *host);
    // Only a page of the changed site loads again; one that has moved on to
    // another site keeps its page until its next load.
    auto session = selectedSession();
    if (auto page = committedPageOnSite(session.get(), menuPage); page && reloadForSiteBlocking)
        reloadForSiteBlocking(*session, *page);
}

void WindowState::setSitePopupsAllowed(bool allowed)
{
    if (isClosed_)
        return;
    if (auto session = selectedSession(); session && session->isPrivate())
        return;
    auto& menu = siteMenu.get();
    auto host = menu ? siteHost(*menu) : std::nullopt;
    if (host)
        siteSettings().setPopupsAllowed(allowed, *host);
}

void WindowState::toggleSiteMenuBookmark()
{
    if (isClosed_)
        return;
    auto page = siteMenuPage();
    if (!page)
        return;
    std::string title;
    // The page's own title only when the menu's page is exactly what the
    // selected tab shows; another page of the site would borrow a wrong one.
    if (auto session = selectedSession(); session && session->committedPage.get() == page)
        title = session->title.get();
    if (title.empty())
        title = siteDisplayHost(*page).value_or("");
    store_->toggleBookmark(*page, title);
}

} // namespace tavro
