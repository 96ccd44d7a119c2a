// Construction of a page session, the page scripts' reports (input, declared
// icon) and the small pieces every other part of the session uses.
#include "engine/PageSession.h"

#include "engine/TavroWebView.h"
#include "site/PageContentRules.h"

namespace tavro {

// Sessions are made through here so that a shared pointer owns them from the start. attachWebView
// and the popup link rely on that.
std::shared_ptr<PageSession> PageSession::make(std::shared_ptr<Tab> tab, Collaborators collaborators)
{
    return std::shared_ptr<PageSession>(new PageSession(std::move(tab), std::move(collaborators)));
}

// The address, title, id and private flag are read from the tab before it is moved into tab_, so
// those members must stay declared ahead of it. Missing clocks, waiter, schedule and insecure-host
// list get working defaults, so the other methods use them without checking.
PageSession::PageSession(std::shared_ptr<Tab> tab, Collaborators collaborators)
    : url(tab->url())
    , title(tab->title())
    , id_(tab->id())
    , isPrivate_(tab->isPrivate())
    , tab_(std::move(tab))
    , host_(std::move(collaborators.host))
    , insecureHosts_(collaborators.insecureHosts ? std::move(collaborators.insecureHosts) : std::make_shared<InsecureHosts>())
    , dataStore_(std::move(collaborators.dataStore))
    , waiter_(collaborators.waiter ? std::move(collaborators.waiter) : std::make_shared<SessionWaiter>())
    , continuousClock_(collaborators.continuousClock ? std::move(collaborators.continuousClock) : continuousNow)
    , now_(collaborators.now ? std::move(collaborators.now) : [] { return std::chrono::system_clock::now(); })
    , delaySchedule_(collaborators.delaySchedule ? std::move(collaborators.delaySchedule) : scheduleOnMainLoop)
    , contentRules_(std::move(collaborators.contentRules))
    , ruleListsMissing_(std::move(collaborators.ruleListsMissing))
    , ruleListsPrepared_(std::move(collaborators.ruleListsPrepared))
    , readyWebView_(std::move(collaborators.readyWebView))
{
    // Taken once the clock is in place, because clock() counts from here.
    madeAt_ = continuousClock_();
    // The fallback holds the rules rather than the session, so it stays usable on its own. With no
    // rules at all it answers that none are missing.
    if (!ruleListsMissing_)
        ruleListsMissing_ = [rules = contentRules_] { return rules && rules->areRulesMissing(); };
    // Used only when there are rules, because the function calls them without a check.
    if (!ruleListsPrepared_ && contentRules_)
        ruleListsPrepared_ = [rules = contentRules_] { return rules->preparationTask(); };
    // Without rules the preparation is a task that ends at once, so a caller can wait for it in
    // either case.
    if (!ruleListsPrepared_)
        ruleListsPrepared_ = []() -> Task<void> { co_return; };
}

PageSession::~PageSession()
{
    // The web view may outlive us in a container for a moment: it must not
    // call back into a session that is gone.
    if (webView()) {
        webView()->setDelegate(nullptr);
        webView()->clearReceivers();
    }
    // A retired view lost its receivers when it was retired, so only its delegate is left to
    // clear.
    if (const auto& retired = swap_.retiredUntilRevealed())
        retired->setDelegate(nullptr);
    for (auto& connection : observations_)
        connection.disconnect();
    spaVisitTask_.cancel();
}

// Time since the session was made, not the time of day: made at 100 s on the continuous clock and
// asked at 130 s, it gives 30 s.
Duration PageSession::clock() const
{
    return continuousClock_() - madeAt_;
}

// The host is held weakly. Once it is gone, changes are still recorded here but nobody is told.
void PageSession::tellHost()
{
    if (auto owner = host_.lock())
        owner->sessionDidChange(*this);
}

void PageSession::setTabURL(const std::optional<Url>& address)
{
    tab_->setURL(address);
}

void PageSession::setTabTitle(const std::string& text)
{
    tab_->setTitle(text);
}

// The signal goes out on each call, even when the value is the same as before.
void PageSession::setIsCapturing(Capturing capturing)
{
    isCapturing_ = capturing;
    isCapturingChanged.emit();
}

void PageSession::inputReceived(bool isMainFrame, const std::optional<std::string>& frameHost)
{
    activity_.noteInput(clock(), isMainFrame, frameHost);
    ++inputsReceived_;
    // The next commit reads this and restarts the page's commit time, which it might otherwise
    // keep.
    personsActionAwaitsACommit_ = true;
}

void PageSession::iconDeclared(const Url& icon)
{
    // Only an https address with a host is taken: anything else (a data
    // address, a plain-HTTP one, a local file) is dropped rather than fetched.
    if (icon.scheme() != "https" || !icon.lowercasedHost())
        return;
    // Noted before the host is told, so the icon is recorded even without a host and is already in
    // place if the host asks back.
    swap_.noteDeclaredIcon(icon);
    if (auto owner = host_.lock())
        owner->sessionDeclaredIcon(*this, icon);
}

// The notes are edited in a copy and put back whole, so observers see one finished change.
void PageSession::removeBlockedItem(const BlockedItem& item)
{
    auto notes = pageNotes.get();
    notes.removeBlocked(item.id);
    pageNotes.assign(std::move(notes));
}

// The pointer addresses the opener's refusal record but shares ownership with the opener's
// session, so the record needs no allocation of its own.
void PageSession::inheritDownloadRefusal(PageSession& opener)
{
    // Held through the opener's session, so the link lapses with it.
    downloadRefusal_.inherit(std::shared_ptr<DownloadRefusal>(opener.shared_from_this(), &opener.downloadRefusal_));
}

// The popup gets its own tab, without an address and private if the opener is, and shares the
// opener's host, clocks and rules. The ready-view supplier is not passed on, since openedForPopup
// builds the view from the engine's configuration.
std::shared_ptr<PageSession> PageSession::makePopup(PageSession& opener, GRef<WebKitNetworkSession> dataStore)
{
    Date made = opener.now_();
    auto tab = std::make_shared<Tab>(Uuid::random(), std::nullopt, "", std::nullopt, made, made, false, opener.isPrivate_);
    Collaborators collaborators;
    collaborators.host = opener.host_;
    collaborators.insecureHosts = opener.insecureHosts_;
    // The network session from the window request comes first, and the opener's is used when there
    // is none.
    collaborators.dataStore = dataStore ? std::move(dataStore) : opener.dataStore_;
    collaborators.waiter = opener.waiter_;
    collaborators.continuousClock = opener.continuousClock_;
    collaborators.now = opener.now_;
    collaborators.delaySchedule = opener.delaySchedule_;
    collaborators.contentRules = opener.contentRules_;
    collaborators.ruleListsMissing = opener.ruleListsMissing_;
    collaborators.ruleListsPrepared = opener.ruleListsPrepared_;
    auto popup = make(std::move(tab), std::move(collaborators));
    popup->seams_.standsInForThePerson = opener.seams_.standsInForThePerson;
    // Both clocks count from the opener's start.
    popup->madeAt_ = opener.madeAt_;
    // Held weakly, so a popup does not keep its opener alive.
    popup->popupOpener_ = opener.weak_from_this();
    popup->isPopup_ = true;
    popup->wasOpenedAsWindow_ = true;
    // The host the opener itself inherited is preferred, and the host of its shown address is used
    // only when there is none. The value lasts until the popup's first commit.
    popup->openerPageHost_ = opener.inheritedPageHost();
    if (!popup->openerPageHost_)
        popup->openerPageHost_ = opener.pageHostFor(opener.url.get());
    popup->inheritDownloadRefusal(opener);
    return popup;
}

std::shared_ptr<PageSession> PageSession::openedForPopup(PageSession& opener, const WebViewConfiguration& configuration)
{
    auto popup = makePopup(opener, configuration.networkSession);
    // The given configuration is copied because the script manager is replaced. The popup needs
    // one of its own for its page scripts to report to its own session.
    auto withRelays = configuration;
    withRelays.userContentManager = makeUserContentController(true, popup->contentRules_.get());
    withRelays.hasPageRelays = true;
    auto view = TavroWebView::make(withRelays, popup->delaySchedule_);
    popup->attachWebView(view);
    // Set after attaching, and needed because makeWebView, which sets it to false, was not used.
    popup->swap_.setMadeForAnOpener(true);
    return popup;
}

// Only the popup role ends. wasOpenedAsWindow_ stays true, so a script may still close the page
// after it has become a tab.
void PageSession::becomeTab()
{
    popupOpener_.reset();
    isPopup_ = false;
}

// The answering half of the reveal, which raised the generation and set the swap waiting for it.
void PageSession::noteGenerationShown(int generation)
{
    swap_.noteGenerationShown(generation);
}

} // namespace tavro
