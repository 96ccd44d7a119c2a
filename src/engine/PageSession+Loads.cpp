// The person's loads and the session's named loads. Every load the session
// hands to its web view is named (address, time, whether it is the person's
// own) so that the navigation rules can tell the session's own loads from
// moves the page makes. Before a named load reaches the web view the content
// rule lists are applied for its host; right after launch, while they are not
// ready, a load waits for them at most 0.4 seconds.
#include "engine/PageSession.h"

#include "engine/ComparableAddress.h"
#include "engine/TavroWebView.h"
#include "site/PageContentRules.h"

namespace tavro {

namespace {
constexpr auto ruleListWaitLimit = std::chrono::milliseconds(400);
constexpr auto personsLoadTimeout = std::chrono::seconds(60);

// Waits for the content blocker's preparation, or the limit, whichever ends
// first. The preparation is shared by every session and is never cancelled by
// a load; only our wait on it is.
Task<void> waitForRuleLists(std::function<Task<void>()> prepared, Duration limit, ScheduleFunction schedule)
{
    CancellationSource racers;
    // Built before the co_await: g++ 12 destroys a capturing lambda made
    // inside a co_await expression twice when the task is cancelled.
    std::function<void(Promise<bool>)> start = [&racers, prepared, limit, schedule](Promise<bool> done) {
        spawn([done, prepared]() -> Task<void> {
            co_await prepared();
            done.resolve(true);
        }, racers);
        spawn([done, limit, schedule]() -> Task<void> {
            co_await sleepFor(limit, schedule);
            done.resolve(false);
        }, racers);
    };
    auto finished = withCallback<bool>(std::move(start));
    co_await std::move(finished);
    racers.cancel();
}

} // namespace

void PageSession::load(const Url& address, std::optional<DownloadAsker> asker)
{
    if (!webView() && tab_->interactionState())
        ensureWebView(std::nullopt); // the new load lands on top of the restored history
    startPersonsLoad(address, asker);
}

void PageSession::replacePersonsLoad(PersonsLoadGuard::Kind kind, std::optional<URLRequest> request,
    std::optional<DownloadAsker> asker, std::optional<Url> destination, std::optional<BackForwardItem> item)
{
    // A load the browser issued again on its own is still in flight: stop it
    // before the person's new one goes out.
    if (personsLoad_.isWatching() && personsLoad_.issuedByTavro
        && (personsLoad_.stage == PersonsLoadStage::issued || personsLoad_.stage == PersonsLoadStage::letGo
            || personsLoad_.stage == PersonsLoadStage::started)
        && webView())
        webView()->stopLoading();
    auto fresh = PersonsLoad::begin(kind, request, personsLoad_.mark, inputsReceived_);
    fresh.asker = asker;
    fresh.destination = std::move(destination);
    fresh.item = std::move(item);
    personsLoad_ = std::move(fresh);
}

void PageSession::startPersonsLoad(const Url& address, std::optional<DownloadAsker> asker)
{
    failure.set(std::nullopt);
    insecureWarning.set(std::nullopt);
    resetNavigationState();
    clearVisitState();
    hasToldNothingToShow_ = false;
    if (!webView() || !webView()->url())
        awaitFirstPaint();
    url.set(address);
    setTabURL(address);
    openedWith_ = address;
    if (!webView()) {
        tab_->setInteractionState(std::nullopt);
        makeWebView(true);
    }
    needsReloadAfterTermination_ = false;
    URLRequest request { address, "GET", false, personsLoadTimeout };
    reloadsWith_ = address;
    replacePersonsLoad(PersonsLoadGuard::Kind::address(address), request, asker, address, std::nullopt);
    issueNamedLoad(request, asker, true);
}

void PageSession::issueNamedLoad(const URLRequest& request, std::optional<DownloadAsker> asker, bool isThePersonsOwn)
{
    if (!webView())
        return;
    int generation = namedLoad_.nextGeneration();
    nameLoad(request.url, asker, isThePersonsOwn);

    bool waits = bool(seams_.contentRulesWait) || ruleListsMissing_();
    if (!waits) {
        applyContentBlocking(request.url);
        handOverNamedLoad(request, isThePersonsOwn);
        loadingAsRead.set(webView()->isLoading());
        return;
    }

    loadingAsRead.set(true);
    std::weak_ptr<PageSession> weakSelf = weak_from_this();
    auto testWait = seams_.contentRulesWait;
    auto schedule = delaySchedule_;
    auto prepared = ruleListsPrepared_;
    spawn([weakSelf, generation, request, asker, isThePersonsOwn, testWait, schedule, prepared]() -> Task<void> {
        if (testWait)
            co_await testWait();
        else
            co_await waitForRuleLists(prepared, ruleListWaitLimit, schedule);
        auto self = weakSelf.lock();
        if (!self || self->namedLoad_.generation() != generation || !self->webView())
            co_return;
        self->applyContentBlocking(request.url);
        self->nameLoad(request.url, asker, isThePersonsOwn);
        self->handOverNamedLoad(request, isThePersonsOwn);
    });
}

void PageSession::nameLoad(const Url& address, const std::optional<DownloadAsker>& asker, bool isThePersonsOwn)
{
    askers_.noteIssued(address, asker);
    namedLoad_.name(address, clock(), isThePersonsOwn);
}

void PageSession::handOverNamedLoad(const URLRequest& request, bool isThePersonsOwn)
{
    showsOnlyThePageOnScreen_ = false;
    namedLoad_.noteIssued();
    auto navigation = storeNamedNavigation(webView()->loadRequest(request));
    if (isThePersonsOwn)
        notePersonsLoadIssued(navigation);
}

void PageSession::applyContentBlocking(const std::optional<Url>& address)
{
    std::optional<std::string> host;
    if (address && address->host())
        host = *address->host();
    blockingAppliedHost_ = host;
    if (seams_.contentBlocking) {
        seams_.contentBlocking(host);
        return;
    }
    if (webView() && contentRules_)
        contentRules_->apply(webView()->userContentManager(), host);
}

void PageSession::applyContentBlockingForNavigation(const std::optional<Url>& address, const NavigationRef& navigation)
{
    endMove(address, navigation, true);
    if (!blockingAppliedForNavigation_)
        return;
    if (address && comparableAddress(*address) != comparableAddress(*blockingAppliedForNavigation_))
        return;
    blockingAppliedForNavigation_.reset();
    std::optional<Url> onScreen;
    if (webView()) {
        if (auto item = webView()->currentItem())
            onScreen = item->url();
    }
    applyContentBlocking(onScreen);
}

std::optional<MoveStanding> PageSession::standingOfNamedLoad() const
{
    return namedLoad_.standingFor(askers_.issued ? std::optional<Url>(askers_.issued->url) : std::nullopt);
}

void PageSession::refuseNamedLoad()
{
    auto standing = standingOfNamedLoad();
    if (!standing)
        return;
    namedLoad_.refuse(*standing);
    askers_.issued.reset();
    if (webView())
        webView()->stopLoading();
    if (httpsAttempts_.pending() && httpsAttempts_.pending()->upgrade == standing->url)
        httpsAttempts_.forget();
    noteNavigationEnded(standing->url, nullptr);
}

void PageSession::clearVisitState()
{
    personsActionAwaitsACommit_ = true;
    pageNotes.assign(PageNotes());
    heldRequest_.reset();
    dialogsStartAgainAtCommit_ = true;
    downloadRefusal_.visitStarted();
}

} // namespace tavro
