/*
 * Drives page sessions against a local test server and checks what the session, the store and the
 * server show of a load from its request to its end. The tests take one of two ways in: a tab from
 * newTab() and show(), loaded through `pages`, or a session made directly with its own
 * Collaborators, whose delays the test moves by hand. In both, the engine answers in its own time,
 * so waitFor(), waitForPage() or roundTrip() has to come before an assertion that depends on it.
 * Whether something was really loaded is judged by the server's request counts, and inner state is
 * read and set through PageSessionTesting.
 */
#include "engine/PageSessionFixture.h"
#include "engine/PageSessionTesting.h"

#include "store/HistoryEntry.h"
#include "support/TestProxy.h"

#include <webkit/webkit.h>

using namespace tavro;
using namespace tavro::testing;
using namespace std::chrono_literals;

namespace {

// Keeps the order of latestVisits(), newest first, which the expected lists rely on: after /one
// and then /two the result is /two, /one. It stops at 100 visits, far more than a test here makes.
// The addresses are strings so that they compare directly with server.url().
std::vector<std::string> visitedAddresses(BrowserStore& store)
{
    std::vector<std::string> addresses;
    for (auto& visit : store.latestVisits(100))
        addresses.push_back(visit->url().string());
    return addresses;
}

// The title of the newest visit to the address, if there is one.
std::optional<std::string> visitTitle(BrowserStore& store, const Url& address)
{
    for (auto& visit : store.latestVisits(100)) {
        if (visit->url() == address)
            return visit->title();
    }
    // No visit gives nullopt, which is unequal to any title, so a waitFor() on a title keeps
    // asking until the visit has been recorded.
    return std::nullopt;
}

} // namespace

// Loads two pages in one tab because the second shows what the first can't: a step back, a title
// cleared in between and the order of two visits.
TEST_F(PageSessionTest, ATypedAddressLoadsAsThePersonsLoadAndTheSessionFollowsThePage)
{
    server.route("/one", TestServer::Response { .body = page("Page One") });
    server.route("/two", TestServer::Response { .body = page("Page Two") });
    auto entry = newTab();
    auto session = show(entry);

    std::vector<std::string> titles;
    // Keeps every title the session announces, not just the last one. The empty title between the
    // two pages is gone again by the time the waits below end, so reading the field then would
    // miss it.
    auto titleConnection = session->title.changed.connect([&] { titles.push_back(session->title.get()); });
    pages->loadInTab(address("/one"), *entry, DownloadAsker::person());
    host(session);
    ASSERT_TRUE(waitForPage(*session, address("/one")));
    // The title has a wait of its own because the engine reports it apart from the load, and it
    // may still be empty when the page has arrived.
    ASSERT_TRUE(waitFor([&] { return session->title.get() == "Page One"; }));

    EXPECT_EQ(session->url.get(), address("/one"));
    EXPECT_EQ(store->tab(*entry)->url(), address("/one"));
    EXPECT_EQ(store->tab(*entry)->title(), "Page One");
    EXPECT_DOUBLE_EQ(session->progress.get(), 1.0);
    EXPECT_FALSE(session->canGoBack.get());
    EXPECT_FALSE(PageSessionTesting::personsLoad(*session).isWatching()) << "the person's load arrived";

    pages->loadInTab(address("/two"), *entry, DownloadAsker::person());
    ASSERT_TRUE(waitForPage(*session, address("/two")));
    ASSERT_TRUE(waitFor([&] { return session->title.get() == "Page Two"; }));
    EXPECT_TRUE(session->canGoBack.get());
    EXPECT_FALSE(session->canGoForward.get());
    // The title is cleared when the new page commits, then set from the page.
    auto cleared = std::find(titles.begin(), titles.end(), "");
    ASSERT_NE(cleared, titles.end());
    EXPECT_EQ(titles.back(), "Page Two");
    // Exactly two visits: neither clearing the title nor setting it adds a visit of its own.
    EXPECT_EQ(visitedAddresses(*store), (std::vector<std::string> { server.url("/two"), server.url("/one") }));
}

// The load goes to the web view when the rule lists are prepared or when 400 ms have passed,
// whichever comes first. Lists ready after 100 ms let it go at 100 ms; lists that need 2 s let it
// go at 400 ms, without waiting for the rest.
TEST_F(PageSessionTest, ALoadWaitsForTheRuleListsAtMostFourTenthsOfASecond)
{
    server.route("/page", TestServer::Response { .body = page("Page") });
    // One clock serves both rows. Each advance is relative, so the second row needn't know how far
    // the first has moved it.
    ManualScheduler delays;
    auto tab = std::make_shared<Tab>(Uuid::random(), std::nullopt, "", std::nullopt, std::chrono::system_clock::now(),
        std::chrono::system_clock::now(), false);
    struct Case {
        const char* name;
        std::optional<Duration> preparedAfter;
        Duration handedOverAfter;
    } cases[] = {
        { "the preparation ends first", 100ms, 100ms },
        { "the preparation takes longer", 2s, 400ms },
    };
    for (auto& row : cases) {
        SCOPED_TRACE(row.name);
        PageSession::Collaborators collaborators;
        collaborators.delaySchedule = delays.scheduleFunction();
        // The lists are reported missing so that the load has something to wait for. Sessions in
        // other tests answer false here, and their pages load without the clock being moved.
        collaborators.ruleListsMissing = [] { return true; };
        auto preparedAt = row.preparedAfter;
        // The preparation sleeps on the same manual clock as the session's own limit, so which of
        // the two ends first depends on the numbers in the row and not on the speed of the
        // machine.
        auto schedule = delays.scheduleFunction();
        collaborators.ruleListsPrepared = [schedule, preparedAt]() -> Task<void> {
            co_await sleepFor(*preparedAt, schedule);
        };
        auto session = PageSession::make(tab, collaborators);
        session->load(address("/page"), DownloadAsker::person());
        host(session);
        // The server's log runs on from row to row, so the second row begins with the request of
        // the first already counted. Comparing with this number keeps the rows apart.
        size_t before = server.requestsTo("/page").size();
        // Stops one millisecond short, at 99 ms in the first row and 399 ms in the second. The
        // round trip then gives a request handed over too early the time to show up in the count.
        delays.advance(row.handedOverAfter - 1ms);
        roundTrip(*session);
        EXPECT_EQ(server.requestsTo("/page").size(), before) << "nothing reaches the web view during the wait";
        EXPECT_TRUE(session->loadingAsRead.get());
        delays.advance(1ms);
        EXPECT_TRUE(waitFor([&] { return server.requestsTo("/page").size() > before; }));
        session->unloadWebView(false);
    }
}

// Shows nine tabs in turn, one more than may hold a web view, so the ninth costs tab 0 its own.
// Showing tab 0 again must then bring back its history and not merely its last address.
TEST_F(PageSessionTest, AtMostEightWebViewsLiveAndAnUnloadedTabComesBackWithItsHistory)
{
    for (int i = 0; i < 9; ++i) {
        auto path = "/tab" + std::to_string(i);
        server.route(path, TestServer::Response { .body = page("Tab " + std::to_string(i)) });
        server.route(path + "/next", TestServer::Response { .body = page("Tab " + std::to_string(i) + " next") });
    }
    std::vector<std::shared_ptr<SidebarEntry>> entries;
    for (int i = 0; i < 9; ++i) {
        auto entry = newTab();
        entries.push_back(entry);
        auto session = show(entry);
        pages->loadInTab(address("/tab" + std::to_string(i)), *entry, DownloadAsker::person());
        host(session);
        ASSERT_TRUE(waitForPage(*session, address("/tab" + std::to_string(i))));
        // Gives the tab that will be unloaded two history entries, /tab0 and /tab0/next. With a
        // single page, a restored history would look the same as a fresh load of the address.
        if (i == 0) {
            pages->loadInTab(address("/tab0/next"), *entry, DownloadAsker::person());
            ASSERT_TRUE(waitForPage(*session, address("/tab0/next")));
        }
    }
    // A session outlives its web view, so the session of the unloaded tab is still in the list and
    // has to be left out of the count.
    size_t live = 0;
    for (auto& [id, session] : pages->sessions())
        live += session->webView() ? 1 : 0;
    EXPECT_EQ(live, 8u);
    auto first = pages->existingSession(*entries[0]);
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->webView()) << "the least recently used tab gave its web view up";
    EXPECT_TRUE(store->tab(*entries[0])->interactionState()) << "with its state saved first";

    // Both counts are taken just before the tab returns, so that what they are compared with is
    // its return alone.
    size_t loadsOfNext = server.requestsTo("/tab0/next").size();
    size_t loadsOfFirst = server.requestsTo("/tab0").size();
    show(entries[0]);
    ASSERT_TRUE(waitForPage(*first, address("/tab0/next")));
    EXPECT_EQ(server.requestsTo("/tab0").size(), loadsOfFirst) << "the tab's address is not loaded anew";
    // The restored page may be fetched again or come from a cache, so one more request is allowed
    // but not demanded.
    EXPECT_LE(server.requestsTo("/tab0/next").size(), loadsOfNext + 1);
    EXPECT_TRUE(first->canGoBack.get());
    // canGoBack only claims that there is a step back; taking it proves that the restored entry
    // can be loaded.
    first->goBack();
    EXPECT_TRUE(waitForPage(*first, address("/tab0")));
}

// One script moves the address to /app/a, /app/b and /app/c, and only the last becomes a visit,
// one second later. The same steps in a private tab leave the history as it was.
TEST_F(PageSessionTest, AddressChangesInPlaceRecordOneVisitASecondAfterTheLast)
{
    server.route("/app", TestServer::Response { .body = page("App") });
    for (bool isPrivate : { false, true }) {
        SCOPED_TRACE(isPrivate ? "private" : "ordinary");
        ManualScheduler delays;
        auto tab = std::make_shared<Tab>(Uuid::random(), std::nullopt, "", std::nullopt,
            std::chrono::system_clock::now(), std::chrono::system_clock::now(), false, isPrivate);
        // This tab goes into the store and its session gets `pages` as host, unlike the bare
        // sessions of other tests, because the outcome is read from the store's visits.
        auto entry = store->addTab(tab, space);
        shownEntry = entry->id();
        PageSession::Collaborators collaborators;
        collaborators.host = pages;
        collaborators.delaySchedule = delays.scheduleFunction();
        collaborators.ruleListsMissing = [] { return false; };
        auto session = PageSession::make(tab, collaborators);
        session->load(address("/app"), DownloadAsker::person());
        host(session);
        ASSERT_TRUE(waitForPage(*session, address("/app")));
        // Taken once the page has arrived, so that a visit made by the load itself isn't put down
        // to the address changes. The private pass also finds the visits of the ordinary one here,
        // which is why it compares with this list and not with an empty one.
        auto visitsBefore = visitedAddresses(*store);

        bool ran = false;
        // The callback writes to `ran` on this stack frame when the script has finished, so the
        // wait below asks for the flag as well as for the address.
        webkit_web_view_evaluate_javascript(session->webView()->engineView(),
            "history.pushState({}, '', '/app/a'); history.pushState({}, '', '/app/b'); history.pushState({}, '', '/app/c');",
            -1, nullptr, nullptr, nullptr, [](GObject*, GAsyncResult*, gpointer ran) { *static_cast<bool*>(ran) = true; }, &ran);
        // The clock stands still until the session has seen /app/c. Moving it sooner could let the
        // second run out for /app/a or /app/b.
        ASSERT_TRUE(waitFor([&] { return ran && session->url.get() == address("/app/c"); }));
        // The second is split into 999 ms and 1 ms to pin it from both sides: no visit just before
        // it is over, one visit as soon as it is.
        delays.advance(999ms);
        EXPECT_EQ(visitedAddresses(*store), visitsBefore);
        delays.advance(1ms);
        auto after = visitedAddresses(*store);
        if (isPrivate) {
            EXPECT_EQ(after, visitsBefore);
        } else {
            // One more visit, not three. The size is asserted first because front() needs a list
            // that isn't empty.
            ASSERT_EQ(after.size(), visitsBefore.size() + 1);
            EXPECT_EQ(after.front(), server.url("/app/c"));
        }
        session->unloadWebView(false);
    }
}

// A title can come with the document, from a script after the page was recorded, or 50 ms after
// the load event of a document that has none. Later titles change the visit that is already there,
// so the test ends with two visits for its two pages.
TEST_F(PageSessionTest, AVisitCarriesThePagesTitleAlsoWhenTheTitleComesAfterTheLoad)
{
    server.route("/titled", TestServer::Response { .body = page("Form received") });
    // No title in the document: the page names itself once it has loaded.
    server.route("/late", TestServer::Response { .body = "<!doctype html><html><body><p>Late</p><script>"
                                                          "addEventListener('load', () => setTimeout(() => {"
                                                          " document.title = 'Named late'; }, 50));"
                                                          "</script></body></html>" });
    auto entry = newTab();
    auto session = show(entry);
    pages->loadInTab(address("/titled"), *entry, DownloadAsker::person());
    host(session);
    // The 60 s are a ceiling for slow machines and not a pause. If the wait fails, the message
    // tells a wrong title from a visit that was never recorded.
    EXPECT_TRUE(waitFor([&] { return visitTitle(*store, address("/titled")) == "Form received"; }, 60s))
        << visitTitle(*store, address("/titled")).value_or("no visit");

    // A title the page sets later replaces the one recorded.
    webkit_web_view_evaluate_javascript(session->webView()->engineView(), "document.title = 'Form received again'",
        -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(waitFor([&] { return visitTitle(*store, address("/titled")) == "Form received again"; }, 60s))
        << visitTitle(*store, address("/titled")).value_or("no visit");

    pages->loadInTab(address("/late"), *entry, DownloadAsker::person());
    ASSERT_TRUE(waitForPage(*session, address("/late")));
    EXPECT_TRUE(waitFor([&] { return visitTitle(*store, address("/late")) == "Named late"; }, 60s))
        << visitTitle(*store, address("/late")).value_or("no visit");
    EXPECT_EQ(visitTitle(*store, address("/titled")), "Form received again") << "the page left keeps its own title";
    EXPECT_EQ(visitedAddresses(*store), (std::vector<std::string> { server.url("/late"), server.url("/titled") }));
}

// Ends the content process of each tab by hand. The shown tab loads again at once, while the
// hidden one only remembers that it has to and does so at show(). Both go from one request to two.
TEST_F(PageSessionTest, TheEndOfTheContentProcessReloadsAShownTabOnceAndAHiddenOneWhenShown)
{
    server.route("/shown", TestServer::Response { .body = page("Shown") });
    server.route("/hidden", TestServer::Response { .body = page("Hidden") });
    // The tab to be hidden is loaded first, so it has a web view and a finished page of its own
    // when the other tab takes its place.
    auto hiddenEntry = newTab();
    auto hidden = show(hiddenEntry);
    pages->loadInTab(address("/hidden"), *hiddenEntry, DownloadAsker::person());
    ASSERT_TRUE(waitForPage(*hidden, address("/hidden")));
    auto shownEntry = newTab();
    auto shown = show(shownEntry);
    pages->loadInTab(address("/shown"), *shownEntry, DownloadAsker::person());
    host(shown);
    ASSERT_TRUE(waitForPage(*shown, address("/shown")));

    webkit_web_view_terminate_web_process(shown->webView()->engineView());
    // The server counts a request before its page is done, so the wait also asks for the end of
    // the loading.
    EXPECT_TRUE(waitFor([&] { return server.requestsTo("/shown").size() == 2 && !shown->webView()->isLoading(); }));
    EXPECT_EQ(shown->url.get(), address("/shown"));

    webkit_web_view_terminate_web_process(hidden->webView()->engineView());
    // The flag shows that the session has noticed the end of its process. Without this wait the
    // request count below could be taken too early and would prove nothing.
    EXPECT_TRUE(waitFor([&] { return PageSessionTesting::needsReloadAfterTermination(*hidden); }));
    // The round trip goes through the shown session, since the content process of the hidden one
    // has just been ended.
    ASSERT_TRUE(roundTrip(*shown));
    EXPECT_EQ(server.requestsTo("/hidden").size(), 1u) << "nothing loads while the tab is hidden";
    show(hiddenEntry);
    EXPECT_TRUE(waitFor([&] { return server.requestsTo("/hidden").size() == 2; }));
    ASSERT_TRUE(waitForPage(*hidden, address("/hidden")));
    // Gives a second, unwanted reload the time to reach the server before the count is settled at
    // two.
    ASSERT_TRUE(roundTrip(*hidden));
    EXPECT_EQ(server.requestsTo("/hidden").size(), 2u) << "once";
}

// Brings about three failures without leaving the machine: a closed local port, a data store in
// which no host is found, and an answer held back while the clock moves on by 60 s. A load that is
// stopped then shows the opposite, an end without a failure.
TEST_F(PageSessionTest, LoadFailuresShowTheirSentencesAndIgnorableOnesShowNothing)
{
    ManualScheduler delays;
    // The server's delay doesn't run on `delays`, so moving that clock by 60 s times the load out
    // without bringing the answer any nearer.
    server.route("/slow", TestServer::Response { .body = page("Slow"), .delay = 1h });
    // A port that was open a moment ago and refuses connections now.
    std::string refused;
    {
        // Leaving the block destroys the server, which is what closes the port; the address has to
        // be copied out before that.
        TestServer closed;
        refused = closed.url("/gone");
    }
    struct Case {
        const char* name;
        std::string address;
        std::optional<std::string> message; // none: the error's own description
        bool advanceTimeOut = false;
        bool noHostIsFound = false;
    } cases[] = {
        { "connection refused", refused, "Could not connect to the server." },
        { "unknown host", "https://no-such-host.invalid/", "The server can't be found. Check the address for typos.",
            false, true },
        { "time-out", server.url("/slow"), "The server took too long to respond.", true },
    };
    for (auto& row : cases) {
        SCOPED_TRACE(row.name);
        auto tab = std::make_shared<Tab>(Uuid::random(), std::nullopt, "", std::nullopt,
            std::chrono::system_clock::now(), std::chrono::system_clock::now(), false);
        PageSession::Collaborators collaborators;
        collaborators.delaySchedule = delays.scheduleFunction();
        collaborators.ruleListsMissing = [] { return false; };
        // The name goes to no resolver.
        if (row.noHostIsFound)
            collaborators.dataStore = TestProxy::sessionWhereNoHostIsFound();
        auto session = PageSession::make(tab, collaborators);
        session->load(*Url::parse(row.address), DownloadAsker::person());
        host(session);
        // The clock moves only once the request has reached the server, so what times out is a
        // load under way and not one still being handed over.
        if (row.advanceTimeOut) {
            ASSERT_TRUE(waitFor([&] { return server.requestsTo("/slow").size() > 0; }));
            delays.advance(60s);
        }
        ASSERT_TRUE(waitFor([&] { return session->failure.get().has_value(); }));
        if (row.message)
            EXPECT_EQ(session->failure.get()->message, *row.message);
        else
            EXPECT_FALSE(session->failure.get()->message.empty());
        EXPECT_EQ(session->failure.get()->url, Url::parse(row.address));
        session->unloadWebView(false);
    }

    // Stopping a load is no failure.
    auto tab = std::make_shared<Tab>(Uuid::random(), std::nullopt, "", std::nullopt, std::chrono::system_clock::now(),
        std::chrono::system_clock::now(), false);
    PageSession::Collaborators collaborators;
    collaborators.delaySchedule = delays.scheduleFunction();
    collaborators.ruleListsMissing = [] { return false; };
    auto session = PageSession::make(tab, collaborators);
    // The time-out row has already asked for /slow, so the wait below looks for a rise and not for
    // a first request.
    size_t before = server.requestsTo("/slow").size();
    session->load(address("/slow"), DownloadAsker::person());
    ASSERT_TRUE(waitFor([&] { return server.requestsTo("/slow").size() > before; }));
    session->stopLoading();
    // The engine reports a cancelled load a little after the call that stopped it. The round trip
    // lets that report in, so a failure made from it would be seen here.
    roundTrip(*session);
    EXPECT_FALSE(session->failure.get());
    EXPECT_FALSE(session->loadingAsRead.get());
}

// Fills the session with page state first, as clearing empty fields would prove nothing. Unloading
// then parts two groups: what belonged to the page is dropped, while the address and the title
// stay.
TEST_F(PageSessionTest, UnloadingLetsTheWebViewGoAndForgetsThePageState)
{
    server.route("/page", TestServer::Response { .body = page("Page") });
    auto entry = newTab();
    auto session = show(entry);
    pages->loadInTab(address("/page"), *entry, DownloadAsker::person());
    host(session);
    ASSERT_TRUE(waitForPage(*session, address("/page")));
    ASSERT_TRUE(waitFor([&] { return session->title.get() == "Page"; }));
    // The notes are copied, changed and set as a whole, because observers hear of a change through
    // the set and not through an edit of the value.
    auto notes = session->pageNotes.get();
    notes.noteBlocked(BlockedItem::Kind::window, address("/popup"), PageNotes::blockedLimit);
    PageSessionTesting::set(session->pageNotes, notes);
    // Held weakly, so that the test itself isn't what keeps the web view alive when its end is
    // checked below.
    std::weak_ptr<TavroWebView> view = session->webView();
    int generation = PageSessionTesting::loadGeneration(*session);

    session->unloadWebView(true);
    EXPECT_FALSE(session->webView());
    EXPECT_TRUE(store->tab(*entry)->interactionState());
    EXPECT_EQ(session->pageNotes.get(), PageNotes());
    EXPECT_FALSE(session->isAwaitingFirstPaint.get());
    EXPECT_FALSE(session->loadingAsRead.get());
    EXPECT_FALSE(session->committedPage.get());
    EXPECT_FALSE(session->showsANavigationInProgress.get());
    EXPECT_FALSE(PageSessionTesting::namedAddress(*session));
    EXPECT_FALSE(PageSessionTesting::restoreMark(*session));
    EXPECT_EQ(PageSessionTesting::activity(*session), PageActivity());
    EXPECT_GT(PageSessionTesting::loadGeneration(*session), generation);
    EXPECT_FALSE(PageSessionTesting::personsLoad(*session).isWatching());
    // What the window shows stays until the page comes back.
    EXPECT_EQ(session->url.get(), address("/page"));
    EXPECT_EQ(session->title.get(), "Page");
    host(session);
    // Waited for and not asserted at once, since a holder of the web view may let go only later in
    // the main loop.
    EXPECT_TRUE(waitFor([&] { return view.expired(); })) << "nothing holds the web view any more";
}

// Follows a swap through its steps. The carry makes a fresh web view and retires the old one, the
// first paint reveals the fresh one and raises the generation, and noteGenerationShown() closes
// the exchange.
TEST_F(PageSessionTest, AFreshWebViewStaysBeneathTheOldOneUntilItsFirstPaint)
{
    server.route("/old", TestServer::Response { .body = page("Old") });
    server.route("/new", TestServer::Response { .body = page("New") });
    auto entry = newTab();
    auto session = show(entry);
    pages->loadInTab(address("/old"), *entry, DownloadAsker::person());
    host(session);
    ASSERT_TRUE(waitForPage(*session, address("/old")));
    auto old = session->webView();
    int generation = session->webViewGeneration.get();

    PageSessionTesting::carryIntoFreshWebView(*session, true);
    EXPECT_EQ(session->swap().retiredUntilRevealed(), old) << "the old web view stays on screen";
    EXPECT_NE(session->webView(), old);
    EXPECT_TRUE(session->webView()->isBeneath());
    EXPECT_TRUE(session->isAwaitingFirstPaint.get());
    EXPECT_FALSE(session->committedPage.get()) << "the page state belonged to the old web view";
    // The generation follows what is revealed, not what is created: webView() is already the fresh
    // one here, yet the number rises by one only at the first paint. That makes it the value to
    // wait for below.
    EXPECT_EQ(session->webViewGeneration.get(), generation);

    // The page pane puts the fresh web view under the retired one.
    gtk_box_append(GTK_BOX(pane), session->webView()->widget());
    // Gives the fresh web view something to paint; until it does, the old one stays on top.
    pages->loadInTab(address("/new"), *entry, DownloadAsker::person());
    ASSERT_TRUE(waitFor([&] { return session->webViewGeneration.get() == generation + 1; }));
    EXPECT_FALSE(session->swap().retiredUntilRevealed());
    EXPECT_FALSE(session->webView()->isBeneath());
    // Revealing leaves one step open: the session still waits to hear that this generation is on
    // screen. Telling it the same number clears the wait.
    EXPECT_EQ(session->swap().awaitedGeneration(), generation + 1);
    session->noteGenerationShown(generation + 1);
    EXPECT_FALSE(session->swap().awaitedGeneration());
    ASSERT_TRUE(waitForPage(*session, address("/new")));
    EXPECT_TRUE(session->canGoBack.get()) << "the fresh web view kept the history";
}

// A page that is never answered never paints, so only the eight-second wait can reveal the fresh
// web view. The test fires that wait itself.
TEST_F(PageSessionTest, WithoutAFirstPaintTheFreshWebViewIsRevealedAfterEightSeconds)
{
    server.route("/old", TestServer::Response { .body = page("Old") });
    server.route("/slow", TestServer::Response { .body = page("Slow"), .delay = 1h });
    // With timing by hand the waits are collected for takeArmed() and not run, so no real seconds
    // pass.
    auto waiter = std::make_shared<SessionWaiter>(SessionWaiter::Timing::byHand);
    auto tab = std::make_shared<Tab>(Uuid::random(), std::nullopt, "", std::nullopt, std::chrono::system_clock::now(),
        std::chrono::system_clock::now(), false);
    PageSession::Collaborators collaborators;
    collaborators.waiter = waiter;
    collaborators.ruleListsMissing = [] { return false; };
    auto session = PageSession::make(tab, collaborators);
    session->load(address("/old"), DownloadAsker::person());
    host(session);
    ASSERT_TRUE(waitForPage(*session, address("/old")));
    int generation = session->webViewGeneration.get();

    PageSessionTesting::carryIntoFreshWebView(*session, true);
    session->load(address("/slow"), DownloadAsker::person());
    ASSERT_TRUE(waitFor([&] { return server.requestsTo("/slow").size() == 1; }));
    // The load is still being watched, so the reveal below can't be owed to its end.
    ASSERT_TRUE(PageSessionTesting::personsLoad(*session).isWatching());
    auto armed = waiter->takeArmed();
    // An empty list would make the loop do nothing, and the expectations after it would then fail
    // without showing why.
    ASSERT_FALSE(armed.empty());
    // Only the newest first-paint wait is still current; the older ones are
    // stale and do nothing.
    for (auto& call : armed) {
        // Waits of other lengths are left unfired, so the reveal can be put down to this one.
        if (call.delay == std::chrono::seconds(8))
            call.fire();
    }
    // One step up, even if several eight-second waits were fired.
    EXPECT_EQ(session->webViewGeneration.get(), generation + 1);
    EXPECT_FALSE(session->isAwaitingFirstPaint.get());
    EXPECT_FALSE(session->swap().retiredUntilRevealed());
    session->stopLoading();
}

// A step through the history is kept like a typed address: it gets a new mark, clears the notes of
// the visit before and is watched until its page arrives.
TEST_F(PageSessionTest, BackAndForwardArePersonsLoadsThatBeginAVisit)
{
    server.route("/a", TestServer::Response { .body = page("A") });
    server.route("/b", TestServer::Response { .body = page("B") });
    auto entry = newTab();
    auto session = show(entry);
    pages->loadInTab(address("/a"), *entry, DownloadAsker::person());
    host(session);
    ASSERT_TRUE(waitForPage(*session, address("/a")));
    pages->loadInTab(address("/b"), *entry, DownloadAsker::person());
    ASSERT_TRUE(waitForPage(*session, address("/b")));

    int mark = PageSessionTesting::personsLoad(*session).mark;
    auto notes = session->pageNotes.get();
    // A blocked item is noted by hand to make the clearing visible; untouched notes would equal
    // PageNotes() anyway.
    notes.noteBlocked(BlockedItem::Kind::move, address("/elsewhere"), PageNotes::blockedLimit);
    PageSessionTesting::set(session->pageNotes, notes);
    session->goBack();
    // Checked without a wait, because goBack() itself begins the person's load: mark and notes
    // have changed before the engine answers.
    EXPECT_EQ(PageSessionTesting::personsLoad(*session).mark, mark + 1);
    EXPECT_EQ(session->pageNotes.get(), PageNotes()) << "a new visit";
    ASSERT_TRUE(waitForPage(*session, address("/a")));
    EXPECT_TRUE(session->canGoForward.get());
    EXPECT_FALSE(PageSessionTesting::personsLoad(*session).isWatching());
    session->goForward();
    ASSERT_TRUE(waitForPage(*session, address("/b")));
    EXPECT_EQ(session->url.get(), address("/b"));

    // A reload of a committed page is done in place.
    size_t loads = server.requestsTo("/b").size();
    session->reload();
    EXPECT_TRUE(waitFor([&] { return server.requestsTo("/b").size() == loads + 1 && !session->loadingAsRead.get(); }));
    EXPECT_EQ(session->url.get(), address("/b"));
}

// Leaves the tab with /a, /b and a load that was refused. Going back must first undo the failure,
// which gives /b, and only then move through the history to /a.
TEST_F(PageSessionTest, BackAfterALoadThatFailedBeforeReplacingThePageReturnsToThatPage)
{
    server.route("/a", TestServer::Response { .body = page("A") });
    server.route("/b", TestServer::Response { .body = page("B") });
    std::string refused;
    {
        TestServer closed;
        refused = closed.url("/gone");
    }
    auto entry = newTab();
    auto session = show(entry);
    pages->loadInTab(address("/a"), *entry, DownloadAsker::person());
    host(session);
    ASSERT_TRUE(waitForPage(*session, address("/a")));
    EXPECT_FALSE(session->canGoBack.get());
    pages->loadInTab(address("/b"), *entry, DownloadAsker::person());
    ASSERT_TRUE(waitForPage(*session, address("/b")));

    // The refused load never commits, so the engine's own history still stands at /b, and a plain
    // step back from there would lead to /a.
    pages->loadInTab(*Url::parse(refused), *entry, DownloadAsker::person());
    ASSERT_TRUE(waitFor([&] { return session->failure.get().has_value(); }));
    EXPECT_TRUE(session->canGoBack.get());
    // The page the failed load never replaced, not the one before it.
    session->goBack();
    ASSERT_TRUE(waitForPage(*session, address("/b")));
    EXPECT_FALSE(session->failure.get());
    EXPECT_EQ(session->url.get(), address("/b"));
    session->goBack();
    ASSERT_TRUE(waitForPage(*session, address("/a")));

    // A failure of the page itself leaves nothing under it to return to.
    auto first = newTab();
    auto alone = show(first);
    pages->loadInTab(*Url::parse(refused), *first, DownloadAsker::person());
    host(alone);
    ASSERT_TRUE(waitFor([&] { return alone->failure.get().has_value(); }));
    EXPECT_FALSE(alone->canGoBack.get());
}

// Takes a pop-up through its life: opened by a script, given its size, the one window allowed at a
// time, closed by its own page and finally let go.
TEST_F(PageSessionTest, AWindowThePageOpensIsAttachedToItsTabAsAPopup)
{
    server.route("/opener", TestServer::Response { .body = page("Opener") });
    server.route("/popup", TestServer::Response { .body = page("Popup") });
    auto entry = newTab();
    auto session = show(entry);
    // The window.open() calls below come from scripts with no click behind them; this makes the
    // session count them as the person's.
    PageSessionTesting::standInForThePerson(*session);
    pages->loadInTab(address("/opener"), *entry, DownloadAsker::person());
    host(session);
    ASSERT_TRUE(waitForPage(*session, address("/opener")));

    webkit_web_view_evaluate_javascript(session->webView()->engineView(), "window.open('/popup', 'x', 'width=400,height=300')",
        -1, nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(waitFor([&] { return pages->attachedPopup(*entry).has_value(); }));
    // Kept in a variable because attachedPopup() is empty once the window has closed, while the
    // last checks still need the session.
    auto popup = pages->attachedPopup(*entry)->session;
    // The engine tells the size the page asked for once the window exists.
    EXPECT_TRUE(waitFor([&] { return pages->attachedPopup(*entry)->size == std::optional(std::pair(400, 300)); }));
    EXPECT_TRUE(popup->isPopup());
    EXPECT_EQ(popup->popupOpener(), session);
    EXPECT_TRUE(waitFor([&] { return server.requestsTo("/popup").size() == 1; }));

    // A second window from the same page while one is attached is blocked and listed.
    webkit_web_view_evaluate_javascript(session->webView()->engineView(), "window.open('/second')", -1, nullptr, nullptr,
        nullptr, nullptr, nullptr);
    // The count is waited for first, so the server's empty list is read after the window was
    // refused and not before it was tried.
    EXPECT_TRUE(waitFor([&] { return session->pageNotes.get().blockedCount == 1; }));
    EXPECT_TRUE(server.requestsTo("/second").empty());

    // The pop-up's page closes its own window.
    webkit_web_view_evaluate_javascript(popup->webView()->engineView(), "window.close()", -1, nullptr, nullptr, nullptr,
        nullptr, nullptr);
    EXPECT_TRUE(waitFor([&] { return !pages->attachedPopup(*entry).has_value(); }));
    // Detached is not yet gone: the pop-up counts as leaving until 450 ms have passed on the
    // `saves` clock, and then has no web view. As the test moves that clock, the state in between
    // holds still long enough to be checked.
    EXPECT_TRUE(pages->isLeavingPopup(*popup));
    saves.advance(450ms);
    EXPECT_FALSE(pages->isLeavingPopup(*popup));
    EXPECT_FALSE(popup->webView());
}
