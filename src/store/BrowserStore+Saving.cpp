// Saving: at once after every operation that changes stored data, and one
// second after the first of a burst of page changes, so that a page that
// retitles itself twenty times writes once. Hibernation lets go of every web
// view when the last window closes.
#include "store/BrowserStore.h"

#include "engine/PageSession.h"
#include "platform/Logger.h"

namespace tavro {

namespace {
constexpr auto debouncedSaveDelay = std::chrono::seconds(1);
}

bool BrowserStore::save()
{
    if (auto cancel = std::exchange(saveCancel_, nullptr))
        cancel();
    if (launchReadFailed_)
        return false;
    std::string error;
    if (modelContext_->save(&error))
        return true;
    tabsLog().error("Save failed: {}", error);
    return false;
}

void BrowserStore::scheduleSave()
{
    if (launchReadFailed_ || saveCancel_)
        return;
    std::weak_ptr<BrowserStore> weakStore = weak_from_this();
    saveCancel_ = environment_.delayTimer.schedule(debouncedSaveDelay, [weakStore] {
        if (auto store = weakStore.lock())
            store->save();
    });
}

bool BrowserStore::hibernate()
{
    setIsHibernating(true);
    owedDownloadQuestions_.clear();
    std::vector<Uuid> withPopups;
    for (auto& [tabID, popup] : popups_)
        withPopups.push_back(tabID);
    for (auto& tabID : withPopups)
        detachPopup(tabID); // while hibernating this unloads the pop-up at once
    for (auto leaving : std::exchange(leavingPopups_, {}))
        leaving->unloadWebView(false);
    for (auto& [tabID, session] : sessions_)
        session->unloadWebView(true);
    liveOrder_.clear();
    return save();
}

} // namespace tavro
