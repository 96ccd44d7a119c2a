/*
 * Keeps a weak reference to the live page behind the window's selected entry and re-emits that
 * page's changes through one signal. Selection, pop-up and tab changes lead to refresh, which
 * works out the page afresh; when it differs from the one held, bind swaps the subscriptions and
 * listeners are told.
 */
#include "sidebar/SelectedPage.h"

#include "engine/PageSession.h"
#include "host/LivePages.h"
#include "store/BrowserStore.h"
#include "store/Tab.h"
#include "window/WindowState.h"

#include <glibmm/main.h>

namespace tavro {

SelectedPage::SelectedPage(std::shared_ptr<WindowState> window, Which which)
    : window_(std::move(window))
    , which_(which)
{
    // The idle call uses mem_fun on this trackable object, so it is dropped if the object dies
    // first.
    selectionConnection_ = window_->selectedEntryID.changed.connect([this] {
        refresh();
        // The window makes the page of the entry it shows right after
        // selecting it; look again once that is done.
        Glib::signal_idle().connect_once(sigc::mem_fun(*this, &SelectedPage::refresh));
    });
    popupsConnection_ = window_->livePages()->popupsChanged.connect([this] { refresh(); });
    refresh();
}

SelectedPage::~SelectedPage() = default;

void SelectedPage::refresh()
{
    auto entry = window_->selectedEntry();
    auto& pages = *window_->livePages();
    std::shared_ptr<PageSession> page;
    if (entry) {
        if (which_ == Which::front) {
            if (auto popup = pages.attachedPopup(*entry))
                page = popup->session;
        }
        if (!page)
            page = pages.existingSession(*entry);
    }
    auto tab = entry ? window_->store()->tab(*entry) : nullptr;
    if (tab != tab_) {
        tab_ = tab;
        tabConnection_ = tab_ ? Connection(tab_->changed.connect([this] { refresh(); })) : Connection();
    }
    // A page that has died reads as null here, the same as having none; subscriptions left over
    // show that one was followed, so its loss is still told.
    if (page != session_.lock() || (!page && !sessionConnections_.empty())) {
        bind(page);
        changed.emit();
    }
}

void SelectedPage::bind(const std::shared_ptr<PageSession>& page)
{
    // The old page's subscriptions go first, so it can no longer trigger changed.
    sessionConnections_.clear();
    session_ = page;
    if (!page)
        return;
    auto tell = [this] { changed.emit(); };
    sessionConnections_.emplace_back(page->url.changed.connect(tell));
    sessionConnections_.emplace_back(page->committedPage.changed.connect(tell));
    sessionConnections_.emplace_back(page->failure.changed.connect(tell));
    sessionConnections_.emplace_back(page->insecureWarning.changed.connect(tell));
    sessionConnections_.emplace_back(page->canGoBack.changed.connect(tell));
    sessionConnections_.emplace_back(page->canGoForward.changed.connect(tell));
    sessionConnections_.emplace_back(page->fraudWarning.changed.connect(tell));
    sessionConnections_.emplace_back(page->loadingAsRead.changed.connect(tell));
}

} // namespace tavro
