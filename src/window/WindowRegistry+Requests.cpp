// The registry's program-wide duties: addresses from outside find a window or
// wait for one; when something is owed and no window exists, a window is
// asked for, awaited 2 s and asked for again at most twice per action of the
// person; the reopen of the application is answered; idle tabs are archived
// shortly after launch and then every hour; quitting stops the timers and
// saves the pages' state.
#include "window/WindowRegistry.h"

#include "store/BrowserStore.h"
#include "store/TypedText.h"

namespace tavro {

void WindowRegistry::openExternalLinks(const std::vector<Url>& urls)
{
    // Only web addresses with a host open, and never with the user name and
    // password they came with.
    std::vector<Url> kept;
    for (auto& url : urls) {
        if (!url.isHTTPOrHTTPS() || !url.host() || url.host()->empty())
            continue;
        if (auto cleaned = removingCredentials(url))
            kept.push_back(*cleaned);
    }
    if (kept.empty())
        return;
    if (auto window = linkTargetWindow()) {
        window->openLinks(kept);
        return;
    }
    pendingLinks_.insert(pendingLinks_.end(), kept.begin(), kept.end());
    windowRequestsSinceAction = 0;
    requestWindowIfNeeded();
}

void WindowRegistry::requestWindowIfNeeded()
{
    if (!windows_.empty())
        return;
    if (pendingLinks_.empty() && !owesReopenWindow_)
        return;
    if (isLaunching || isWindowOnTheWay_ || !requestWindow)
        return;
    owesReopenWindow_ = false;
    ++windowRequestsSinceAction;
    expectWindow();
    callRequestWindow();
}

void WindowRegistry::callRequestWindow()
{
    std::weak_ptr<WindowRegistry> weakSelf = weak_from_this();
    environment_.nextTurn(Duration::zero(), [weakSelf] {
        auto self = weakSelf.lock();
        if (self && self->requestWindow)
            self->requestWindow();
    });
}

void WindowRegistry::expectWindow()
{
    if (auto wait = std::exchange(windowWait_, std::nullopt); wait && wait->cancel)
        wait->cancel();
    isWindowOnTheWay_ = true;
    int waitID = ++windowWaitCount_;
    std::weak_ptr<WindowRegistry> weakSelf = weak_from_this();
    auto cancel = environment_.windowWaitSchedule(windowWaitDuration, [weakSelf, waitID] {
        if (auto self = weakSelf.lock())
            self->windowWaitEnded(waitID);
    });
    windowWait_ = WindowWait { waitID, std::move(cancel) };
}

void WindowRegistry::windowWaitEnded(int waitID)
{
    // A wait that was cancelled or replaced may still run: it does nothing.
    if (!windowWait_ || windowWait_->id != waitID)
        return;
    windowWait_.reset();
    isWindowOnTheWay_ = false;
    if (windowRequestsSinceAction <= retriesPerAction)
        requestWindowIfNeeded();
}

bool WindowRegistry::handleReopen()
{
    if (!windows_.empty() || !requestWindow)
        return false;
    windowRequestsSinceAction = 0;
    if (isLaunching) {
        owesReopenWindow_ = true;
        return true;
    }
    owesReopenWindow_ = false;
    windowRequestsSinceAction = 1;
    expectWindow();
    callRequestWindow();
    return true;
}

void WindowRegistry::prepareForTermination()
{
    if (auto wait = std::exchange(windowWait_, std::nullopt); wait && wait->cancel)
        wait->cancel();
    isWindowOnTheWay_ = false;
    stopArchiving();
    // The windows are recorded as they are now; closing them on the way out
    // must not take them off the record.
    recordWindows();
    recordsAreFinal_ = true;
    store_->saveSessionsForQuit();
}

void WindowRegistry::start()
{
    if (cancelArchive_)
        return;
    if (!windows_.empty())
        scheduleLaunchArchive();
    else
        owesLaunchArchive_ = true;
    std::weak_ptr<WindowRegistry> weakSelf = weak_from_this();
    cancelArchive_ = environment_.archiveSchedule(archiveInterval, [weakSelf] {
        if (auto self = weakSelf.lock())
            self->hourlyArchiveFired();
    });
}

void WindowRegistry::scheduleLaunchArchive()
{
    if (auto cancel = std::exchange(cancelLaunchArchive_, nullptr))
        cancel();
    std::weak_ptr<WindowRegistry> weakSelf = weak_from_this();
    cancelLaunchArchive_ = environment_.archiveSchedule(launchArchiveDelay, [weakSelf] {
        if (auto self = weakSelf.lock())
            self->launchArchiveFired();
    });
}

void WindowRegistry::stopArchiving()
{
    if (auto cancel = std::exchange(cancelArchive_, nullptr))
        cancel();
    if (auto cancel = std::exchange(cancelLaunchArchive_, nullptr))
        cancel();
    owesLaunchArchive_ = false;
}

void WindowRegistry::launchArchiveFired()
{
    cancelLaunchArchive_ = nullptr;
    archivePass();
}

void WindowRegistry::hourlyArchiveFired()
{
    archivePass();
    // A chain of one-off delays, each armed after the previous pass.
    std::weak_ptr<WindowRegistry> weakSelf = weak_from_this();
    cancelArchive_ = environment_.archiveSchedule(archiveInterval, [weakSelf] {
        if (auto self = weakSelf.lock())
            self->hourlyArchiveFired();
    });
}

void WindowRegistry::archivePass()
{
    // The entries remembered as a space's selection come back when the person
    // returns to that space: they are spared like the ones on screen.
    store_->archiveIdleTabs(store_->now(), WindowState::rememberedEntryIDs(*defaults_));
}

} // namespace tavro
