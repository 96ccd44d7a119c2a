// The window's side of the command bar: opening it in a mode, committing the
// row the person chose (switch to a tab, or open an address in the selected
// tab or a new one), and dismissing it.
#include "window/WindowState.h"

#include "window/CommandBarResult.h"
#include "engine/PageSession.h"
#include "host/LivePages.h"
#include "platform/UserDefaults.h"
#include "store/BrowserStore.h"
#include "store/TypedText.h"

namespace tavro {

namespace {

constexpr const char* searchEngineKey = "searchEngine";

} // namespace

void WindowState::openCommandBar(CommandBarMode mode)
{
    std::weak_ptr<WindowState> weakSelf = weak_from_this();
    Action opening = [weakSelf, mode] {
        auto self = weakSelf.lock();
        if (!self || self->isClosed_)
            return;
        self->withAnimation(SharedAnimations::quickSpring, [&] { self->setCommandBar(mode); });
        self->requestCommandBarFocus();
    };
    afterPageLeavesFullScreen(std::move(opening));
}

void WindowState::afterPageLeavesFullScreen(Action action)
{
    // A page showing a video in full screen leaves it first.
    auto entry = selectedEntry();
    if (auto session = entry ? livePages_->existingSession(*entry) : nullptr)
        session->afterLeavingFullScreen(std::move(action));
    else
        action();
}

void WindowState::openLocation()
{
    std::weak_ptr<WindowState> weakSelf = weak_from_this();
    Action opening = [weakSelf] {
        auto self = weakSelf.lock();
        if (!self)
            return;
        self->withAnimation(SharedAnimations::quickSpring, [&] {
            if (self->isClosed_)
                return;
            self->setCommandBar(self->selectedEntry() ? CommandBarMode::editCurrent : CommandBarMode::newTab);
            self->requestCommandBarFocus();
        });
    };
    afterPageLeavesFullScreen(std::move(opening));
}

void WindowState::performCommandBarResult(const CommandBarResult& result, CommandBarMode mode)
{
    if (isClosed_)
        return;
    if (auto entryID = result.kind.entryID()) {
        dismissCommandBar();
        if (auto entry = store_->entry(*entryID))
            select(entry);
        return;
    }
    auto url = result.kind.url();
    if (!url || !openTypedResult(url->string(), mode))
        dismissCommandBar();
}

bool WindowState::openTypedResult(const std::string& text, CommandBarMode mode)
{
    if (isClosed_)
        return false;
    // Read at every commit, so a change in the settings applies at once.
    auto engine = SearchEngine::fromStoredValue(defaults_->stringForKey(searchEngineKey));
    // Made into an address again: a row whose address is not for the web
    // opens nothing, whatever built it.
    auto url = navigableURL(text, engine);
    if (!url)
        return false;
    Uuid spaceID = validCurrentSpaceID();
    auto selected = selectedEntry();
    bool editsCurrent = mode == CommandBarMode::editCurrent && selected;
    if (editsCurrent) {
        livePages_->loadInTab(*url, *selected, DownloadAsker::person());
    } else {
        auto opened = livePages_->openNewTab(*url, spaceID, nullptr, DownloadAsker::person());
        // Its page starts loading before the page pane shows the tab, which
        // would otherwise start a load of its own first.
        livePages_->activateEntry(*opened);
        showOpenedEntry(opened);
    }
    setCommandBar(std::nullopt);
    // Asked once the bar is gone: a page under the bar gives up the
    // keyboard, and a request made while it lay over the page was spent.
    if (editsCurrent)
        requestPageFocus();
    return true;
}

void WindowState::dismissCommandBar()
{
    if (isClosed_ || !commandBar.get())
        return;
    setCommandBar(std::nullopt);
    if (selectedEntryID.get())
        requestPageFocus();
}

} // namespace tavro
