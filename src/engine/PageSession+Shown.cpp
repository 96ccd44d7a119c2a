// Commit, finish and the shown address: how the session brings its shown
// values (address, title, committed page, loading, progress) in line at the
// moments that matter for a main-frame navigation, and which address it shows
// while its own load is in progress.
#include "engine/PageSession.h"

#include "engine/EffectiveHost.h"
#include "engine/TavroWebView.h"

namespace tavro {

// The sources are tried in order: the view's own address under a fraud warning, the history item
// alone when only the page on screen may be shown, and otherwise whatever namedLoad_ picks from
// the item and the view's address.
std::optional<Url> PageSession::webViewAddress() const
{
    if (!webView())
        return std::nullopt;
    if (fraudWarning.get().isUp && webView()->url())
        return webView()->url();
    std::optional<Url> itemAddress;
    if (auto item = webView()->currentItem())
        itemAddress = item->url();
    if (showsOnlyThePageOnScreen_)
        return itemAddress;
    return namedLoad_.shownAddress(itemAddress, webView()->url());
}

// With no address to show, the last one stays in place. The host is told at most once, and only if
// the session's value or the tab's changed.
void PageSession::refreshShownAddress()
{
    showsANavigationInProgress.set(!showsOnlyThePageOnScreen_ && namedLoad_.address().has_value());
    auto shown = webViewAddress();
    if (!shown)
        return;
    bool changed = url.set(shown);
    // The tab is compared separately because it can differ from the session's value even when that
    // did not change.
    if (tab_->url() != shown) {
        setTabURL(shown);
        changed = true;
    }
    if (changed)
        tellHost();
}

// The order matters here: the facts about the navigation that led to this page are read first, and
// the in-flight records are cleared only at the end.
void PageSession::didCommit(const NavigationRef& navigation)
{
    if (dialogsStartAgainAtCommit_) {
        dialogsStartAgainAtCommit_ = false;
        dialogLimit_ = DialogLimit();
        ++dialogVisit_;
    }
    std::optional<Url> page;
    std::optional<BackForwardItem> current;
    if (webView()) {
        current = webView()->currentItem();
        // The current history item is preferred, and the view's address is used only when there is
        // no item.
        page = current ? current->url() : webView()->url();
    }
    swap_.noteCommitted(current);
    if (current)
        reloadsWith_.reset();
    noteCommittedPage(page);

    std::optional<std::string> pageHost;
    if (page && page->host())
        pageHost = *page->host();
    // The rules are applied again only when no host is recorded or the recorded one differs.
    // Moving from one path to another on the same host keeps them as they are.
    if (!blockingAppliedHost_ || *blockingAppliedHost_ != pageHost)
        applyContentBlocking(page);

    openerPageHost_.reset();
    swap_.forgetDeclaredIcon();
    // The old title must go, because noteFinishedLoad fills in the web view's title only when this
    // one is empty.
    if (!title.get().empty() || !tab_->title().empty()) {
        title.set("");
        setTabTitle("");
        tellHost();
    }
    httpsAttempts_.forget();
    blockingAppliedForNavigation_.reset();
    missingResponse_.reset();
    // Dropped before refreshLoadState, which works out the shown address from namedLoad_.
    namedLoad_.dropIssuedAddress();
    refreshLoadState();
    restoreMark_.reset();
    activity_.lastInput.reset();

    // Looked up before allowedMove_ is reset below. A commit without a matching move gets the
    // pages standing.
    auto move = allowedMoveFor(navigation);
    Standing newStanding = move ? move->standing : Standing::pages;
    // A move of the person's own makes their input count as unspent again.
    if (move && move->isThePersonsOwn) {
        activity_.inputSpent = false;
        activity_.spentAt.reset();
    }
    realClickNavigation_.reset();

    // A host that decodes to an empty string counts as no host.
    bool pageHasNoHost = !page || !page->host() || percentDecoded(*page->host()).empty();
    if (pageHasNoHost && lastPageHost_ && !(move && move->isThePersonsOwn)) {
        // A page without a host (a blank page a script wrote) after a real
        // page keeps that page's timing, so it cannot pass as a fresh one.
        if (activity_.pageStanding != Standing::persons)
            newStanding = Standing::pages;
    } else {
        // The commit time restarts after an action by the person, on the first commit, or for a
        // move that is unknown or has the pages standing. Otherwise it is kept: a page committed
        // at 5 s and followed at 9 s by a move with another standing still counts from 5 s.
        if (personsActionAwaitsACommit_ || !activity_.committedAt || !move || move->standing == Standing::pages)
            activity_.committedAt = clock();
        personsActionAwaitsACommit_ = false;
        // Cleared so that noteFinishedLoad, which records only the first finish, can record one
        // for this page.
        activity_.finishedAt.reset();
    }
    // A page without an effective host leaves the last one in place, so a following page without a
    // host is still measured against the last real page.
    if (auto host = effectiveHost(page))
        lastPageHost_ = host;
    activity_.pageStanding = newStanding;
    resetPageNotes(newStanding, move ? move->isBackForward : false);
    activity_.inFlight.reset();
    inFlightNavigation_.reset();
    allowedMove_.reset();
    // Askers of the person and page kinds end with the commit, while one of another kind stays.
    if (askers_.issued && askers_.issued->asker
        && (askers_.issued->asker->kind == DownloadAsker::Kind::person || askers_.issued->asker->kind == DownloadAsker::Kind::page))
        askers_.issued.reset();
    if (askers_.record)
        askers_.record->isInFlight = false;
    askers_.unfinished.reset();
    httpsAttempts_.personActed();
    clearInsecureWarning();
}

bool PageSession::noteCommittedPage(const std::optional<Url>& page)
{
    if (!committedPage.set(page))
        return false;
    tellHost();
    return true;
}

// The finish also reveals a fresh web view whose first paint was not reported. Later finishes of
// the same page keep the first finish time.
void PageSession::noteFinishedLoad(const std::optional<std::string>& webViewTitle)
{
    revealFreshWebView();
    if (!activity_.finishedAt)
        activity_.finishedAt = clock();
    std::optional<Url> page;
    if (webView()) {
        auto current = webView()->currentItem();
        page = current ? current->url() : webView()->url();
    }
    noteCommittedPage(page);
    if (title.get().empty() && webViewTitle && !webViewTitle->empty()) {
        title.set(*webViewTitle);
        setTabTitle(*webViewTitle);
        tellHost();
    }
}

// Without an address, the clean-up tied to one load is skipped and only the shown values are
// settled, which is what the return to a retired web view needs.
void PageSession::noteNavigationEnded(const std::optional<Url>& address, const NavigationRef& navigation)
{
    if (address) {
        namedLoad_.dropAddress();
        forgetAskerOnFailure(address, navigation);
        applyContentBlockingForNavigation(address, navigation);
    }
    // Another move is still under way or a warning is up, so the shown address must stay and only
    // the loading flag is read again.
    if (activity_.inFlight || (allowedMove_ && allowedMove_->hasStarted) || insecureWarning.get()) {
        refreshLoadingAsRead();
        return;
    }
    showsOnlyThePageOnScreen_ = true;
    showsANavigationInProgress.set(false);
    std::optional<Url> itemAddress;
    if (webView()) {
        if (auto item = webView()->currentItem())
            itemAddress = item->url();
    }
    // With no history item the session's address becomes empty, but the tab keeps its own.
    bool changed = url.set(itemAddress);
    if (itemAddress && tab_->url() != itemAddress) {
        setTabURL(itemAddress);
        changed = true;
    }
    loadingAsRead.set(false);
    // A page on screen counts as fully loaded. An empty view goes back to zero.
    progress.set(itemAddress ? 1.0 : 0.0);
    if (changed)
        tellHost();
}

// Forgets the navigation under way but keeps the committed page and its timing: of activity_, only
// inFlight is cleared.
void PageSession::resetNavigationState()
{
    httpsAttempts_.forget();
    missingResponse_.reset();
    namedLoad_.forget();
    stoppedByAWindow_.reset();
    showsOnlyThePageOnScreen_ = false;
    activity_.inFlight.reset();
    inFlightNavigation_.reset();
    allowedMove_.reset();
    httpsAttempts_.personActed();
    askers_.issued.reset();
}

void PageSession::refreshLoadState()
{
    // Cleared first, because refreshShownAddress reads it to decide whether a load in progress may
    // be shown.
    showsOnlyThePageOnScreen_ = false;
    if (!webView())
        return;
    loadingAsRead.set(webView()->isLoading());
    progress.set(webView()->estimatedProgress());
    hasOnlySecureContent.set(webView()->hasOnlySecureContent());
    refreshShownAddress();
    tellHost();
}

void PageSession::refreshLoadingAsRead()
{
    loadingAsRead.set(webView() ? webView()->isLoading() : false);
}

} // namespace tavro
