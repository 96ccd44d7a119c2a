// The live page of one tab, or of one pop-up window a page opened and that is
// shown over its opener's tab. It owns the web view, is its delegate, and
// keeps every piece of state the navigation rules, the person's-load guard,
// the HTTPS upgrade, the dialogs and the page pane read. It reaches the store
// only through its weak host and never saves anything itself: what outlives
// it goes to its tab.
//
// The public side is the engine's delegate and what views and the host call;
// views observe the `ObservedField` properties, which only the session
// writes. The private side is a table of contents: steps and fields are
// grouped by the file that holds them, and self-contained rules live in
// owned objects (HTTPS-first attempts, the download refusal, the named load,
// the web view and its swap). Tests reach
// inside through `PageSessionTesting` alone.
#pragma once

#include "engine/DownloadAsker.h"
#include "engine/DownloadRefusal.h"
#include "engine/DialogLimit.h"
#include "engine/DownloadRequest.h"
#include "engine/DownloadStarts.h"
#include "engine/FreshWebViewStep.h"
#include "engine/FraudWarning.h"
#include "engine/HTTPSAttempts.h"
#include "engine/HeldRequest.h"
#include "engine/InsecureHosts.h"
#include "engine/InsecureLoadWarning.h"
#include "engine/InsecureNavigationStep.h"
#include "engine/MenuDownload.h"
#include "engine/MissingResponse.h"
#include "engine/MoveJudgement.h"
#include "engine/MoveStanding.h"
#include "engine/MoveVerdict.h"
#include "engine/NamedAddress.h"
#include "engine/NamedLoad.h"
#include "engine/Navigation.h"
#include "engine/NavigationAskers.h"
#include "engine/NavigationDecision.h"
#include "engine/NavigationFacts.h"
#include "engine/PageActivity.h"
#include "engine/PageDialog.h"
#include "engine/PageScriptReceivers.h"
#include "engine/PageSessionHost.h"
#include "engine/PersonsLoad.h"
#include "engine/PersonsLoadGate.h"
#include "engine/StartWatchRunner.h"
#include "engine/SessionWaiter.h"
#include "engine/StoppedMove.h"
#include "engine/TabLoadFailure.h"
#include "engine/URLRequest.h"
#include "engine/WebViewConfiguration.h"
#include "engine/WindowRequest.h"
#include "engine/WebViewDelegate.h"
#include "engine/WebViewSwap.h"
#include "platform/GObjectRef.h"
#include "platform/ObservedField.h"
#include "platform/Scheduler.h"
#include "platform/Task.h"
#include "platform/Uuid.h"
#include "store/PageNotes.h"
#include "store/Tab.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _WebKitNetworkSession WebKitNetworkSession;

namespace tavro {

class PageContentRules;
class TavroWebView;
class PageSessionTesting;

class PageSession : public std::enable_shared_from_this<PageSession>, public WebViewDelegate,
                    public FirstPaintReceiver, public InputReceiver, public IconReceiver {
public:
    // ---- Construction (PageSession.cpp) ----
    struct Collaborators {
        std::weak_ptr<PageSessionHost> host;
        std::shared_ptr<InsecureHosts> insecureHosts;
        // A network session of its own (Quick Search, tests); none in normal use.
        GRef<WebKitNetworkSession> dataStore;
        // None: a real-time waiter of its own.
        std::shared_ptr<SessionWaiter> waiter;
        // The continuous clock the session clock reads; tests drive it.
        std::function<Duration()> continuousClock;
        // Wall-clock time for the tab's dates.
        DateSupplier now;
        // Delays that are not the waiter's (the wait for the rule lists, a
        // same-document visit, the full-screen fallback, request time-outs);
        // tests drive them.
        ScheduleFunction delaySchedule;
        // The content rules of the session's web views; none: pages load
        // unblocked and nothing waits for rules.
        std::shared_ptr<PageContentRules> contentRules;
        // Whether the content rule lists are still missing, and the wait for
        // their preparation; the content rules' own unless replaced.
        std::function<bool()> ruleListsMissing;
        std::function<Task<void>()> ruleListsPrepared;
        // A web view made ahead whose web process has started, for a web
        // view that begins with a load of an address; none: made then.
        std::function<std::shared_ptr<TavroWebView>()> readyWebView;
    };
    static std::shared_ptr<PageSession> make(std::shared_ptr<Tab>, Collaborators);
    ~PageSession() override;

    const Uuid& id() const { return id_; }
    bool isPrivate() const { return isPrivate_; }
    const std::shared_ptr<Tab>& tab() const { return tab_; }
    std::shared_ptr<PageSessionHost> host() const { return host_.lock(); }
    const std::shared_ptr<SessionWaiter>& waiter() const { return waiter_; }
    // The session clock: continuous time since the session was made.
    Duration clock() const;

    // ---- What the page pane and the sidebar show; only the session writes it ----
    ObservedField<std::optional<Url>, PageSession> url;
    ObservedField<std::string, PageSession> title;
    ObservedField<bool, PageSession> loadingAsRead { false };
    ObservedField<double, PageSession> progress { 0.0 };
    ObservedField<bool, PageSession> canGoBack { false };
    ObservedField<bool, PageSession> canGoForward { false };
    ObservedField<bool, PageSession> hasOnlySecureContent { false };
    ObservedField<std::optional<TabLoadFailure>, PageSession> failure;
    ObservedField<std::optional<InsecureLoadWarning>, PageSession> insecureWarning;
    ObservedField<std::optional<Url>, PageSession> committedPage;
    ObservedField<FraudWarning, PageSession> fraudWarning;
    ObservedField<bool, PageSession> isAwaitingFirstPaint { false };
    struct Capturing {
        bool camera = false;
        bool microphone = false;
        bool any() const { return camera || microphone; }
        bool operator==(const Capturing&) const = default;
    };
    const Capturing& isCapturing() const { return isCapturing_; }
    sigc::signal<void()> isCapturingChanged; // told on every write
    ObservedField<bool, PageSession> isPageFullScreen { false };
    ObservedField<int, PageSession> webViewGeneration { 0 };
    ObservedField<PageNotes, PageSession> pageNotes;
    ObservedField<bool, PageSession> showsANavigationInProgress { false };

    // ---- The web view and its swap (PageSession+WebViews.cpp) ----
    const std::shared_ptr<TavroWebView>& webView() const { return swap_.current(); }
    const WebViewSwap& swap() const { return swap_; }
    // The page pane calls this once it shows the revealed generation.
    void noteGenerationShown(int generation);
    std::shared_ptr<TavroWebView> ensureWebView(std::optional<DownloadAsker>);
    // A page on screen that makes the web view it lacks after the frame that
    // shows it says so here, so that the tab's activation leaves the making
    // to it.
    void setWebViewAwaitsFrame(bool awaits) { webViewAwaitsFrame_ = awaits; }
    bool webViewAwaitsFrame() const { return webViewAwaitsFrame_ && !webView(); }
    void unloadWebView(bool saving);
    void saveInteractionState();

    // ---- The person's page commands (PageSession+Loads.cpp, PageSession+Reload.cpp) ----
    void load(const Url&, std::optional<DownloadAsker>);
    void reload();
    void stopLoading();
    void goBack();
    void goForward();
    // Forgets the navigation under way: the named load, its HTTPS attempt and
    // the page's move in flight.
    void resetNavigationState();
    // Applies the content rule lists for an address's host to the web view.
    void applyContentBlocking(const std::optional<Url>&);

    // ---- The insecure-site warning (PageSession+HTTPS.cpp) ----
    void continueInsecurely();
    void clearInsecureWarning();

    // ---- The held move and the blocked list (PageSession+Moves.cpp, PageSession.cpp) ----
    void goToHeldMove();
    void stayOnPage();
    void removeBlockedItem(const BlockedItem&);

    // ---- Page hosts, full screen and capture (PageSession+PageHost.cpp, PageSession+Observation.cpp) ----
    std::optional<std::string> pageHostFor(const std::optional<Url>&) const;
    std::optional<std::string> inheritedPageHost() const;
    void afterLeavingFullScreen(Action);
    void stopCapture();
    const std::optional<Url>& declaredIcon() const { return swap_.declaredIcon(); }

    // ---- Downloads: the visit's refusal and what an owed question needs (PageSession+Downloads.cpp) ----
    // The person refused a download on this visit (or the tab took over its
    // opener's refusal): downloads that do not follow a real click are
    // refused without a question until the next visit.
    bool hasRefusedDownloadsThisVisit() const { return downloadRefusal_.isRefusing(); }
    void refuseDownloadsThisVisit() { downloadRefusal_.refuse(); }
    // The person allowed a download: the refusal ends here, and at the
    // opener it was inherited from while the opener is still on that visit.
    void clearDownloadRefusal() { downloadRefusal_.clear(); }
    // The web view has a current page, or the one a swap replaced had.
    bool hasShownAPage() const;
    // The address the current page was opened with.
    const std::optional<Url>& openedWith() const { return openedWith_; }
    const std::optional<std::string>& openerPageHost() const { return openerPageHost_; }
    // Who asked for the main-frame navigation recorded last, when known.
    std::optional<DownloadAsker> recordedNavigationAsker() const;

    // ---- Tabs a page opened and pop-ups (PageSession.cpp) ----
    void setOpenerPageHost(std::optional<std::string> host) { openerPageHost_ = std::move(host); }
    // A tab a page opened remembers the address of the real click behind it.
    void setRealClickThatOpenedIt(std::optional<Url> address) { realClickThatOpenedIt_ = std::move(address); }
    // A tab a page opened keeps its opener's download refusal for its first load.
    void inheritDownloadRefusal(PageSession& opener);
    bool isPopup() const { return isPopup_; }
    bool wasOpenedAsWindow() const { return wasOpenedAsWindow_; }
    std::shared_ptr<PageSession> popupOpener() const { return popupOpener_.lock(); }
    // The pop-up moved into a tab of its own.
    void becomeTab();

    // ---- The web view's delegate and the page's reports ----
    // PageSession+Policy.cpp
    void decidePolicyForNavigationAction(TavroWebView&, const NavigationAction&, PolicyDecision) override;
    // PageSession+Response.cpp
    void decidePolicyForNavigationResponse(TavroWebView&, const NavigationResponse&, PolicyDecision) override;
    // PageSession+Downloads.cpp
    void didBecomeDownload(TavroWebView&, WebKitDownload*) override;
    // PageSession+Progress.cpp
    void didStartProvisionalNavigation(TavroWebView&, const NavigationRef&) override;
    void didReceiveServerRedirect(TavroWebView&, const NavigationRef&) override;
    void didCommitNavigation(TavroWebView&, const NavigationRef&) override;
    void didFinishNavigation(TavroWebView&, const NavigationRef&) override;
    void didFailProvisionalNavigation(TavroWebView&, const NavigationRef&, const LoadError&) override;
    void didFailNavigation(TavroWebView&, const NavigationRef&, const LoadError&) override;
    // PageSession+Observation.cpp
    void webContentProcessDidTerminate(TavroWebView&) override;
    // PageSession+Windows.cpp
    std::shared_ptr<TavroWebView> createWebView(TavroWebView&, const WebViewConfiguration&, const NavigationAction&) override;
    void webViewDidClose(TavroWebView&) override;
    bool savesVideos(TavroWebView&) override;
    void menuDownloadChosen(TavroWebView&, MenuDownload) override;
    void menuOpenChosen(TavroWebView&, const Url&) override;
    // PageSession+Dialogs.cpp
    void runJavaScriptAlert(TavroWebView&, const std::string& message, const FrameInfo&, std::function<void()> done) override;
    void runJavaScriptConfirm(TavroWebView&, const std::string& message, const FrameInfo&,
        std::function<void(bool)> answer) override;
    void runJavaScriptTextInput(TavroWebView&, const std::string& prompt, const std::optional<std::string>& defaultText,
        const FrameInfo&, std::function<void(std::optional<std::string>)> answer) override;
    void runOpenPanel(TavroWebView&, const FileChoiceRequest&, const FrameInfo&,
        std::function<void(std::optional<std::vector<Url>>)> answer) override;
    void requestMediaCapturePermission(TavroWebView&, const std::string& originHost, const FrameInfo&, MediaCaptureType,
        std::function<void(bool)> answer) override;
    void didReceiveSignInRequest(TavroWebView&, const SignInRequest&,
        std::function<void(std::optional<Credential>)> answer) override;
    // PageSession+WebViews.cpp
    void firstPaintArrived() override;
    // PageSession.cpp
    void inputReceived(bool isMainFrame, const std::optional<std::string>& frameHost) override;
    void iconDeclared(const Url&) override;

private:
    // Tests reach the session's inner state and seams through this one friend.
    friend class PageSessionTesting;

    PageSession(std::shared_ptr<Tab>, Collaborators);

    // The only doors by which the testing friend writes an observed value.
    template <typename T>
    static void setObserved(ObservedField<T, PageSession>& field, T value) { field.set(std::move(value)); }
    template <typename T>
    static void assignObserved(ObservedField<T, PageSession>& field, T value) { field.assign(std::move(value)); }

    // ---- Construction and pop-ups (PageSession.cpp) ----
    // The session of a window the opener's page asked for, with a transient
    // tab of its own (never in the store), private like its opener, sharing
    // the opener's host, clock, waiter and HTTPS allowances; no web view yet.
    static std::shared_ptr<PageSession> makePopup(PageSession& opener, GRef<WebKitNetworkSession> dataStore = {});
    // The same, with the web view for the engine's new window made from the
    // configuration the engine handed over (its content manager replaced by
    // one with the page relays).
    static std::shared_ptr<PageSession> openedForPopup(PageSession& opener, const WebViewConfiguration&);
    void setIsCapturing(Capturing);
    void tellHost();
    // Sets the tab's address and title through its own setters.
    void setTabURL(const std::optional<Url>&);
    void setTabTitle(const std::string&);

    // ---- The web view and its swap (PageSession+WebViews.cpp) ----
    // `forALoad`: the view's first act is loading an address (no history is
    // restored into it), so one made ahead will do.
    std::shared_ptr<TavroWebView> makeWebView(bool forALoad = false);
    void attachWebView(const std::shared_ptr<TavroWebView>&);
    void carryIntoFreshWebView(bool keepingHistory);
    // By value: the web view retired is normally the current one, which the
    // swap lets go of on the way.
    void retireWebView(std::shared_ptr<TavroWebView>);
    void returnToRetiredWebView();
    void watchFreshWebView();
    void revealFreshWebView();
    void clearPageState();
    void awaitFirstPaint();
    void dropObservations();
    void takeDown(const std::shared_ptr<TavroWebView>&);

    // ---- Loads of the person and the session's named loads (PageSession+Loads.cpp) ----
    void startPersonsLoad(const Url&, std::optional<DownloadAsker>);
    void issueNamedLoad(const URLRequest&, std::optional<DownloadAsker>, bool isThePersonsOwn);
    void applyContentBlockingForNavigation(const std::optional<Url>&, const NavigationRef&);
    std::optional<MoveStanding> standingOfNamedLoad() const;
    void refuseNamedLoad();
    void clearVisitState();
    // Replaces the person's load with a fresh one for this kind of load.
    void replacePersonsLoad(PersonsLoadGuard::Kind, std::optional<URLRequest>, std::optional<DownloadAsker>,
        std::optional<Url> destination, std::optional<BackForwardItem>);
    void nameLoad(const Url&, const std::optional<DownloadAsker>&, bool isThePersonsOwn);
    void handOverNamedLoad(const URLRequest&, bool isThePersonsOwn);

    // ---- Reload, stop, back and forward (PageSession+Reload.cpp) ----
    struct ReloadPlan {
        enum class Type { inPlace, toItem, byAddress, nothing };
        Type type = Type::nothing;
        std::optional<Url> address; // inPlace: the page; byAddress: the address
        std::optional<DownloadAsker> asker;
        std::optional<BackForwardItem> item;
        std::optional<Url> shown;
        static ReloadPlan inPlace(std::optional<Url> page, std::optional<DownloadAsker> asker) { return { Type::inPlace, std::move(page), std::move(asker), std::nullopt, std::nullopt }; }
        static ReloadPlan toItem(BackForwardItem item, Url shown) { return { Type::toItem, std::nullopt, std::nullopt, std::move(item), std::move(shown) }; }
        static ReloadPlan byAddress(Url address, std::optional<DownloadAsker> asker) { return { Type::byAddress, std::move(address), std::move(asker), std::nullopt, std::nullopt }; }
        static ReloadPlan nothing() { return {}; }
    };
    void issuePersonsLoadAgain(const PersonsLoadGuard::Kind&);
    void checkForNothingToShow();
    void settleSwapForCommand();
    ReloadPlan makeReloadPlan(TavroWebView&, const std::optional<Url>& failed);
    NavigationRef carryOutReloadPlan(const ReloadPlan&, TavroWebView&);
    NavigationRef storeNamedNavigation(NavigationRef);
    NavigationRef issueAddressLoad(const URLRequest&, const std::optional<DownloadAsker>&, bool askerIsThePerson);
    std::optional<BackForwardItem> backForwardItemMatching(const Url& shown, TavroWebView&) const;
    NavigationRef goBackOrForwardAgain(bool back, TavroWebView&);
    void goBackOrForward(bool back);

    // ---- HTTPS first and the insecure-site warning (PageSession+HTTPS.cpp) ----
    InsecureNavigationStep insecureNavigationStep(const Url&, bool isGET) const;
    void takeInsecureNavigationStep(const InsecureNavigationStep&, const std::optional<DownloadAsker>&, Standing,
        std::optional<Standing> withoutInput, bool showsItsAddress, bool isThePersonsOwn);
    void showInsecureWarning(const Url&, const std::optional<DownloadAsker>&);
    bool httpsAttemptFailed(const LoadError&, const std::optional<Url>& fallback, const NavigationRef&);

    // ---- The person's load (PageSession+PersonsLoad.cpp) ----
    void notePersonsLoadIssued(const NavigationRef&);
    void handPersonsLoadTo(const NavigationRef&);
    void carryOutPersonsLoadStep(PersonsLoad::IssueOutcome);
    void letPersonsLoadGo(bool samePage, bool sendsAForm);
    void notePersonsLoadRedirected(const NavigationRef&, const std::optional<Url>&);
    void notePersonsLoadDropped();
    PersonsLoadGuard::Action personsLoadFailed(const NavigationRef&, const LoadError&);
    void endBackForwardLoadIfArrived();
    void endPersonsLoad(PersonsLoadEnd, FreshWebViewStep);
    void carryOutGuardAction(const PersonsLoadGuard::Action&);
    void carryPersonsLoadIntoFreshWebView(const PersonsLoadGuard::Kind&);
    void showGuardFailure(const std::string& message);
    void armStartWatch();
    void holdPersonsLoad();
    void releaseHeldPersonsLoad(int token);
    StartWatchHooks startWatchHooks();

    // ---- Moves the page makes (PageSession+Moves.cpp) ----
    void noteAllowedMoveStarted(const NavigationRef&);
    std::optional<MoveStanding> allowedMoveFor(const NavigationRef&) const;
    void endMove(const std::optional<Url>&, const NavigationRef&, bool forget);
    void spendInput();
    void claimNamedAddress(bool isTheNamedLoad, const NavigationRef&);
    void noteNamedAddressStarted(const NavigationRef&);
    void dropNamedAddressOnFailure(const NavigationRef&);
    bool isStoppedMove(const NavigationRef&, const std::optional<Url>&) const;
    void noteBlocked(BlockedItem::Kind, const Url&);
    void holdOrBlockMove(MoveVerdict, const URLRequest&, const std::optional<DownloadAsker>&);
    void resetPageNotes(Standing, bool isBackForward);

    // ---- Loading again after a missing response (PageSession+MissingResponse.cpp) ----
    // `loading`: the address the main frame was loading, when the engine
    // told it.
    void noteMissingResponse(bool isForMainFrame, const NavigationRef&, const std::optional<Url>& loading);
    std::optional<LoadAgain> takeLoadAgain(const NavigationRef&, const std::optional<Url>& failingAddress);
    void loadAgain(const LoadAgain&);

    // ---- Downloads (PageSession+PageHost.cpp) ----
    DownloadRequest makeDownloadRequest(const std::optional<std::string>& filename, const std::optional<Url>&,
        const std::optional<DownloadAsker>&, bool followsARealClick) const;

    // ---- Commit, finish and the shown address (PageSession+Shown.cpp) ----
    void didCommit(const NavigationRef&);
    bool noteCommittedPage(const std::optional<Url>&);
    void noteFinishedLoad(const std::optional<std::string>& title);
    void noteNavigationEnded(const std::optional<Url>&, const NavigationRef&);
    void refreshLoadState();
    void refreshLoadingAsRead();
    std::optional<Url> webViewAddress() const;
    void refreshShownAddress();

    // ---- Web view observation and the end of the web content process (PageSession+Observation.cpp) ----
    void observeWebView(TavroWebView&);
    void noteAddressChange();
    void noteCurrentItemPage();
    void recheckShownAddress();
    void webContentEnded();
    void reloadAfterTermination();
    void refreshCaptureState();
    void noteFullScreen(bool);
    void runAfterFullScreen();
    void webViewTitleChanged();
    void webViewProgressChanged();
    void webViewLoadingChanged();
    void webViewBackForwardChanged();
    // The page still in the web view under a failure of a load that never
    // replaced it: Back returns to it.
    std::optional<BackForwardItem> pageUnderFailure() const;
    void webViewSecureContentChanged();
    void webViewFullScreenChanged();
    bool isLoadingForVisits() const;
    void recordVisit(const Url& page, const std::string& title);

    // ---- Askers of the session's navigations (PageSession+Askers.cpp) ----
    void recordNavigationAsker(const Url&, const std::optional<DownloadAsker>&, bool followsARealClick);
    bool consumeRealClickThatOpenedIt(const Url&, bool isThePersonsClick, bool fromThePagesFrame);
    bool isRealClickNavigationInFlight() const;
    bool responseFollowsRealClick(const std::optional<Url>&) const;
    std::optional<DownloadAsker> takeResponseAsker(const std::optional<Url>&);
    void forgetAskerOnFailure(const std::optional<Url>&, const NavigationRef&);

    // ---- The decision on a navigation (PageSession+Policy.cpp) ----
    bool isThisPagesMainFrame(const NavigationAction&) const;
    std::optional<Url> currentItemURL() const;
    bool isPersonsLoadNavigation(const NavigationAction&, const NavigationFacts&) const;
    PersonsLoadGate personsLoadGate(const NavigationFacts&) const;
    void refusePageMoveDuringPersonsLoad(const NavigationFacts&, bool awaitRestore);
    bool siteAllowsPopups() const;
    std::optional<std::string> currentPageHost() const;
    MoveJudgement judgeMove(const NavigationAction&, const NavigationFacts&, bool continuesInFlight, bool seededStanding,
        bool isRestore, bool isPersonsLoad);
    void answerByDecision(const NavigationDecision&, const NavigationFacts&, PolicyDecision);

    // ---- Response and download (PageSession+Response.cpp) ----
    void refuseDownloadResponse(const NavigationResponse&, PolicyDecision);
    void showLoadFailure(const LoadError&);

    // ---- Windows a page opens (PageSession+Windows.cpp) ----
    // Whether a window request for the address is the person's fresh menu
    // choice; a match, or a mark too old, is used up.
    bool takeMenuOpenMark(const Url& requested);
    WindowRequest windowRequest(const NavigationAction&) const;
    void noteBlockedWindow(const std::optional<Url>&);

    // ---- Downloads chosen from the context menu, and those the page starts (PageSession+Downloads.cpp) ----
    void startMenuDownload(MenuDownload, const URLRequest&);
    void takeMenuDownload(WebKitDownload*, MenuDownload, const std::optional<std::string>& pageHost);
    void askAboutPageDownload(WebKitDownload*, const std::optional<Url>&, const DownloadStarts::Action&);
    // Records the download as refused when the site's stored answer refuses
    // the page's downloads; false when it does not.
    bool refuseBySitesAnswer(PageSessionHost&, WebKitDownload*, const std::optional<std::string>& pageHost);

    // ---- Dialogs (PageSession+Dialogs.cpp) ----
    void askPageDialog(PageDialog, std::function<void(PageDialogResult)> answer);

    // Constant after construction.
    Uuid id_;
    bool isPrivate_;
    std::shared_ptr<Tab> tab_;
    std::weak_ptr<PageSessionHost> host_;
    std::shared_ptr<InsecureHosts> insecureHosts_;
    GRef<WebKitNetworkSession> dataStore_;
    std::shared_ptr<SessionWaiter> waiter_;
    std::function<Duration()> continuousClock_;
    Duration madeAt_ {};
    DateSupplier now_;
    ScheduleFunction delaySchedule_;
    std::shared_ptr<PageContentRules> contentRules_;
    std::function<bool()> ruleListsMissing_;
    std::function<Task<void>()> ruleListsPrepared_;
    std::function<std::shared_ptr<TavroWebView>()> readyWebView_;

    // Seams that only tests set, through PageSessionTesting.
    struct Seams {
        // Stands in for the person: the page's requests count as unscripted
        // and its site as one that may open windows. Pop-ups inherit it.
        bool standsInForThePerson = false;
        // The next decision continues the move in flight.
        bool nextDecisionContinuesInFlight = false;
        // Main-frame responses to treat as never sent.
        int missingResponses = 0;
        std::function<Url(const Url&)> httpsUpgrade;
        // Replaces the wait for the content rule lists before a named load.
        std::function<Task<void>()> contentRulesWait;
        // Replaces applying the content rule lists for a host.
        std::function<void(const std::optional<std::string>& host)> contentBlocking;
    };
    Seams seams_;

    Capturing isCapturing_;

    // The web view and its swap.
    WebViewSwap swap_;
    std::vector<sigc::connection> observations_;
    bool needsReloadAfterTermination_ = false;
    std::optional<Url> reloadsWith_;
    std::optional<Url> openedWith_;
    std::vector<Action> afterFullScreen_;
    int fullScreenExitMark_ = 0;
    int firstPaintMark_ = 0;
    CancellationSource spaVisitTask_;
    // The page whose visit was recorded last: its title, when the engine
    // tells it later (or the page changes it), goes to that visit.
    std::optional<Url> visitedPage_;

    // The named load and the shown address.
    NamedLoad namedLoad_;
    bool showsOnlyThePageOnScreen_ = false;
    std::optional<std::string> lastPageHost_;
    std::optional<Url> restoreMark_;
    std::optional<Url> blockingAppliedForNavigation_;
    // Outer none: not applied since the web view was made; inner none: applied for no host.
    std::optional<std::optional<std::string>> blockingAppliedHost_;

    // Who asked, and the person's input.
    NavigationAskers askers_;
    std::optional<Url> realClickThatOpenedIt_;
    std::optional<Url> realClickNavigation_;
    std::optional<DownloadAsker> warnedAsker_;
    PageActivity activity_;
    int inputsReceived_ = 0;
    bool personsActionAwaitsACommit_ = false;
    std::optional<Duration> personsStandingSeededAt_;
    PersonsLoad personsLoad_;
    int startBoundsArmed_ = 0;
    struct MenuDownloadMark {
        MenuDownload kind;
        Duration armedAt;
    };
    std::optional<MenuDownloadMark> menuDownloadMark_;
    struct MenuOpenMark {
        Url address;
        Duration armedAt;
    };
    std::optional<MenuOpenMark> menuOpenMark_;

    // Moves the page makes.
    std::optional<MoveStanding> allowedMove_;
    NavigationRef inFlightNavigation_;
    std::optional<StoppedMove> stoppedByAWindow_;
    std::optional<HeldRequest> heldRequest_;

    HTTPSAttempts httpsAttempts_;

    // Missing responses.
    std::optional<MissingResponse> missingResponse_;

    // Dialogs, downloads and the check for a web view with nothing to show.
    DialogLimit dialogLimit_;
    int dialogVisit_ = 0;
    bool dialogsStartAgainAtCommit_ = false;
    DownloadRefusal downloadRefusal_;
    DownloadStarts downloadStarts_;
    // A menu download is taken by the session itself, never as the page's
    // download. The engine reports it as started either while the session
    // starts it (then it is seen here) or after handing it back (then it
    // waits in the list until its report comes).
    bool startsMenuDownload_ = false;
    WebKitDownload* menuDownloadReported_ = nullptr;
    std::vector<GRef<WebKitDownload>> menuDownloadsToCome_;
    bool hasToldNothingToShow_ = false;

    // Opener and pop-up.
    std::weak_ptr<PageSession> popupOpener_;
    bool isPopup_ = false;
    bool wasOpenedAsWindow_ = false;
    bool webViewAwaitsFrame_ = false;
    std::optional<std::string> openerPageHost_;
};

} // namespace tavro
