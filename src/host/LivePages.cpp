// Construction, what registers with the live pages, and the store's side: the
// questions the store asks of the pages that show its tabs, and the pages'
// ends (a tab that leaves, a pinned tab reset, the last window closed, quit).
#include "host/LivePages.h"

#include "engine/PageSession.h"
#include "engine/SpareWebView.h"
#include "engine/TavroWebView.h"
#include "platform/UserDefaults.h"
#include "site/SitePermissionStore.h"
#include "store/BrowserStore.h"

namespace tavro {

LivePages::Environment::Environment()
    : schedule(scheduleOnMainLoop)
{
}

// Registration with the store needs a shared pointer to the finished object, which the constructor
// cannot give, so it follows as a second step.
std::shared_ptr<LivePages> LivePages::make(std::shared_ptr<BrowserStore> store, Collaborators collaborators,
    Environment environment)
{
    std::shared_ptr<LivePages> pages(new LivePages(std::move(store), std::move(collaborators), std::move(environment)));
    pages->store_->setTabPages(pages);
    return pages;
}

// The site defaults are read from collaborators_, not from the parameter, which has been moved
// from by then. This relies on collaborators_ being declared before sitePermissionDefaults_.
LivePages::LivePages(std::shared_ptr<BrowserStore> store, Collaborators collaborators, Environment environment)
    : store_(std::move(store))
    , collaborators_(std::move(collaborators))
    , environment_(std::move(environment))
    , sitePermissionDefaults_(collaborators_.sitePermissionDefaults)
{
    // The random name keeps scratch suites of different instances apart. It is set only here, so
    // the destructor removes a scratch suite but never defaults that were handed in.
    if (!sitePermissionDefaults_) {
        scratchSuiteName_ = "TavroScratch." + Uuid::random().string();
        sitePermissionDefaults_ = UserDefaults::suite(*scratchSuiteName_);
    }
    sitePermissions_ = std::make_unique<SitePermissionStore>(SitePermissionStore { sitePermissionDefaults_ });
}

LivePages::~LivePages()
{
    if (scratchSuiteName_)
        UserDefaults::removePersistentDomain(*scratchSuiteName_);
}

void LivePages::setWindows(std::weak_ptr<PageWindows> windows)
{
    windows_ = std::move(windows);
}

void LivePages::setSheets(std::weak_ptr<PageSheets> sheets)
{
    sheets_ = std::move(sheets);
}

std::optional<Uuid> LivePages::spaceOfWindowShowing(const Uuid& entryID) const
{
    auto registered = windows();
    return registered ? registered->spaceOfWindowShowing(entryID) : std::nullopt;
}

std::optional<Uuid> LivePages::windowIDShowing(const Uuid& entryID) const
{
    auto registered = windows();
    return registered ? registered->windowIDShowing(entryID) : std::nullopt;
}

std::optional<Uuid> LivePages::lastUsedSpaceID() const
{
    auto registered = windows();
    return registered ? registered->lastUsedSpaceID() : std::nullopt;
}

bool LivePages::isCapturing(const Uuid& tabID) const
{
    auto it = sessions_.find(tabID);
    return it != sessions_.end() && it->second->isCapturing().any();
}

bool LivePages::hasPopup(const Uuid& tabID) const
{
    return popups_.contains(tabID);
}

// A session alone is not enough: it stays in sessions_ after its view is unloaded.
bool LivePages::hasWebView(const Uuid& tabID) const
{
    auto it = sessions_.find(tabID);
    return it != sessions_.end() && it->second->webView();
}

void LivePages::saveInteractionState(const Uuid& tabID)
{
    if (auto it = sessions_.find(tabID); it != sessions_.end())
        it->second->saveInteractionState();
}

// Unlike forgetTab, keeps the tab's confirmed external address, because the tab itself remains.
void LivePages::resetTab(const Uuid& tabID)
{
    endSession(tabID);
    pendingLoads_.erase(tabID);
}

void LivePages::forgetTab(const Uuid& tabID)
{
    endSession(tabID);
    confirmedExternalURLs_.erase(tabID);
    pendingLoads_.erase(tabID);
}

void LivePages::letGoOfWebViews()
{
    owedDownloadQuestions_.clear();
    // The ids are copied first because detachPopup erases from popups_, which would upset a loop
    // over the map.
    std::vector<Uuid> withPopups;
    for (auto& [tabID, popup] : popups_)
        withPopups.push_back(tabID);
    for (auto& tabID : withPopups)
        detachPopup(tabID); // while hibernating this unloads the pop-up at once
    // Emptied before the unloading starts, so the loop runs over a list that nothing else can
    // change.
    for (auto leaving : std::exchange(leavingPopups_, {}))
        leaving->unloadWebView(false);
    // The sessions stay registered without their views, and pendingLoads_ is untouched, so
    // activateEntry can bring each tab back later.
    for (auto& [tabID, session] : sessions_)
        session->unloadWebView(true);
    liveOrder_.clear();
    if (spareWebView_)
        spareWebView_->letGo();
}

// Copies each live page's state into its tab and leaves the views running. Private pages are
// skipped, so their state is not written to the tab here.
void LivePages::saveStatesForQuit()
{
    for (auto& [id, page] : sessions_) {
        if (!page->webView() || page->isPrivate())
            continue;
        // When the view gives no state, the tab keeps the one it already had.
        if (auto state = page->webView()->interactionState())
            page->tab()->setInteractionState(std::move(state));
    }
}

} // namespace tavro
