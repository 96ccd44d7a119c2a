/*
 * Ties a pop-up card to live state: it builds the page for the pop-up's session, follows the
 * session's address and keeps the page's cover in step with the window's command bar and library.
 * The buttons work the other way, asking the window at click time which entry has a pop-up and
 * acting on that one. The panel shares ownership of window and session, while the button callbacks
 * do not.
 */
#include "browser/PopupPanel.h"

#include "browser/SessionPage.h"
#include "engine/PageSession.h"
#include "store/SharedAnimations.h"
#include "store/SidebarEntry.h"
#include "window/WindowState.h"

namespace tavro {

namespace {

// The buttons hold the window weakly: a card on its way out may outlive it.
std::function<void()> onMove(std::weak_ptr<WindowState> weakWindow)
{
    return [weakWindow] {
        auto window = weakWindow.lock();
        // Looked up on each click and not remembered, so a null window or entry makes the click do
        // nothing.
        auto entry = window ? window->entryWithPopup() : nullptr;
        if (entry)
            window->withAnimation(SharedAnimations::quickSpring, [&] { window->movePopupToNewTab(*entry); });
    };
}

std::function<void()> onClose(std::weak_ptr<WindowState> weakWindow)
{
    return [weakWindow] {
        auto window = weakWindow.lock();
        auto entry = window ? window->entryWithPopup() : nullptr;
        if (entry)
            window->withAnimation(SharedAnimations::settleSpring, [&] { window->closePopup(*entry); });
    };
}

// Used both before the panel's members exist, for the page's first state, and later through
// isCovered(), so the two cannot disagree.
bool overlayIsOpen(const WindowState& window)
{
    return window.commandBar.get() || window.library.get();
}

} // namespace

// The page must exist before the PopupCard base is built, since the base appends it; delegating
// creates it first and lets the second constructor keep a pointer to it.
PopupPanel::PopupPanel(std::shared_ptr<WindowState> window, std::shared_ptr<PageSession> popup)
    : PopupPanel(window, popup, *Gtk::make_managed<SessionPage>(popup, window, PageHostTarget::popup, overlayIsOpen(*window)))
{
}

// The base is initialised before the members, so it reads `popup` and `window` before they are
// moved from.
PopupPanel::PopupPanel(std::shared_ptr<WindowState> window, std::shared_ptr<PageSession> popup, SessionPage& page)
    : PopupCard(popup->url.get(), onMove(window), onClose(window), page)
    , window_(std::move(window))
    , session_(std::move(popup))
    , page_(&page)
{
    add_css_class("popup-panel");
    // Disposed before it is destroyed: it stops following the state at once.
    disposal_ = signal_destroy().connect([this] { connections_.clear(); });
    connections_.emplace_back(session_->url.changed.connect([this] { setURL(session_->url.get()); }));
    auto coverChanged = [this] { page_->setCovered(isCovered()); };
    connections_.emplace_back(window_->commandBar.changed.connect(coverChanged));
    connections_.emplace_back(window_->library.changed.connect(coverChanged));
}

PopupPanel::~PopupPanel() = default;

bool PopupPanel::isCovered() const
{
    return overlayIsOpen(*window_);
}

} // namespace tavro
