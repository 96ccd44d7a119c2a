// Clearing history and website data for a range: the store's part in one
// stretch, saved before and after so that a failed write leaves everything
// as it was, then the engine's website data, store by store.
#include "store/BrowserStore.h"
#include "store/DownloadStore.h"

#include "platform/Logger.h"

#include "store/Calendar.h"
#include "store/ModelContext.h"
#include "store/WebsiteDataClearing.h"

namespace tavro {

void BrowserStore::setWebsiteData(std::shared_ptr<WebsiteDataClearing> websiteData)
{
    websiteData_ = std::move(websiteData);
}

void BrowserStore::setForgetIcons(std::function<void()> forgetIcons)
{
    forgetIcons_ = std::move(forgetIcons);
}

std::vector<std::string> BrowserStore::deleteHistorySince(std::optional<Date> start)
{
    auto fetched = modelContext_->fetchVisits({ .limit = std::nullopt, .visitedSince = start, .visitedBefore = std::nullopt });
    std::set<std::string> hosts;
    for (auto& visit : fetched.items) {
        if (auto host = visit->url().lowercasedHost(); host && !host->empty())
            hosts.insert(*host);
        modelContext_->remove(visit);
    }
    return { hosts.begin(), hosts.end() };
}

void BrowserStore::forgetUnloadedInteractionStates()
{
    auto pages = tabPages();
    for (auto& [tabID, tab] : tabs_) {
        if (pages && pages->hasWebView(tabID))
            continue;
        tab->setInteractionState(std::nullopt);
    }
}

void BrowserStore::clearFinishedDownloads()
{
    // The files stay in the Downloads folder; only the list forgets them.
    if (downloads_)
        downloads_->clearFinished();
}

Task<ClearResult> BrowserStore::clearHistoryAndWebsiteData(ClearRange range, Date now, Calendar calendar)
{
    // Held across the engine's removal, which runs while the main loop goes on.
    auto self = shared_from_this();
    if (launchReadFailed_ || !save())
        co_return ClearResult::nothingRemoved;

    auto start = startDate(range, now, calendar);
    // Read before the visits go: the engine cannot tell when a cookie was
    // set, so the sites visited in the range lose all their cookies.
    auto visitedHosts = deleteHistorySince(start);
    bool deletedArchivedTabs = false;
    if (range == ClearRange::allTime) {
        deletedArchivedTabs = deleteArchivedTabsUnsaved();
        forgetUnloadedInteractionStates();
    }
    if (!save()) {
        modelContext_->rollback();
        co_return ClearResult::nothingRemoved;
    }

    ++historyRevision_;
    historyRevisionChanged.emit();
    if (deletedArchivedTabs) {
        ++archiveRevision_;
        archiveRevisionChanged.emit();
    }
    browsingDataCleared.emit();
    if (range == ClearRange::allTime) {
        forgetRecentlyClosed();
        clearFinishedDownloads();
        if (forgetIcons_)
            forgetIcons_();
    }

    if (!websiteData_)
        co_return ClearResult::cleared;
    // All time reaches back to the engine's earliest moment, so all data goes.
    auto websiteData = websiteData_;
    bool removed = co_await websiteData->removeData(start.value_or(Date {}), std::move(visitedHosts));
    if (!removed) {
        persistenceLog().error("Clearing website data failed");
        co_return ClearResult::websiteDataLeft;
    }
    co_return ClearResult::cleared;
}

} // namespace tavro
