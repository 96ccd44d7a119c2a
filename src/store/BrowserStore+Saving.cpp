// Saving: at once after every operation that changes stored data, and one
// second after the first of a burst of page changes, so that a page that
// retitles itself twenty times writes once. Hibernation lets go of every web
// view when the last window closes; quitting saves the live pages' states.
#include "store/BrowserStore.h"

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
    saveCancel_ = environment_.schedule(debouncedSaveDelay, [weakStore] {
        if (auto store = weakStore.lock())
            store->save();
    });
}

bool BrowserStore::hibernate()
{
    setIsHibernating(true);
    if (auto pages = tabPages())
        pages->letGoOfWebViews();
    return save();
}

void BrowserStore::saveSessionsForQuit()
{
    Date quitTime = now();
    for (auto& entryID : shownEntryIDs()) {
        if (auto shown = entry(entryID))
            tab(*shown)->setLastAccessedAt(quitTime);
    }
    if (auto pages = tabPages())
        pages->saveStatesForQuit();
    save();
}

} // namespace tavro
