// The navigation policy of a page session on the real engine: moves a page
// makes without the person, the frames of a page, HTTPS first through a
// proxy, the person's loads against a page that stops them, dialogs, camera,
// sign-in and other apps.
#include "engine/PolicyFixture.h"
#include "engine/PageSessionTesting.h"

#include "support/ManualScheduler.h"

using namespace tavro;
using namespace tavro::testing;
using namespace std::chrono_literals;

TEST_F(PolicyTest, AMoveToAnotherSiteWithoutInputIsHeldForThePerson)
{
    server.route("/page", TestServer::Response { .body = page("Page") });
    // This route exists so that a request for it would be answered and recorded. The test can then
    // show that holding the move kept it from reaching the server at all.
    server.route("/away", TestServer::Response { .body = page("Away") });
    auto session = openPage(server.url("/page"));
    auto away = *Url::parse(elsewhere("/away"));

    // Six seconds after the page loaded, with no input, it moves itself.
    advance(6s);
    runScript(*session, "location.href = '" + away.string() + "';");
    ASSERT_TRUE(waitFor([&] { return session->pageNotes.get().heldMove.has_value(); }));
    EXPECT_EQ(session->pageNotes.get().heldMove->url, away);
    // A held move is also listed among the blocked items, so the page's notes carry it twice: once
    // as the offer to go, once in the list.
    ASSERT_EQ(session->pageNotes.get().blocked.size(), 1u);
    EXPECT_EQ(session->pageNotes.get().blocked[0].kind, BlockedItem::Kind::move);
    // Gives a late request or address change time to show up. Without this wait the two checks
    // below could pass too early.
    settle(*session);
    EXPECT_TRUE(server.requestsTo("/away").empty());
    EXPECT_EQ(session->url.get(), address("/page"));

    // "Go": the person's own load of the held move.
    int mark = PageSessionTesting::personsLoad(*session).mark;
    session->goToHeldMove();
    // The mark goes up by exactly one, so going to the held move counts as a single new load by
    // the person, not as a continuation of the page's own attempt.
    EXPECT_EQ(PageSessionTesting::personsLoad(*session).mark, mark + 1);
    EXPECT_TRUE(PageSessionTesting::personsLoad(*session).isWatching());
    ASSERT_TRUE(waitForPage(*session, away));
    // The page reached this way stands as the person's, although a script first asked for the
    // address.
    EXPECT_EQ(PageSessionTesting::activity(*session).pageStanding, Standing::persons);
    EXPECT_FALSE(session->pageNotes.get().heldMove);

    // "Stay": a second try is listed as blocked, and nothing is held.
    pages->loadInTab(address("/page"), *entry, DownloadAsker::person());
    ASSERT_TRUE(waitForPage(*session, address("/page")));
    advance(6s);
    runScript(*session, "location.href = '" + away.string() + "';");
    ASSERT_TRUE(waitFor([&] { return session->pageNotes.get().heldMove.has_value(); }));
    session->stayOnPage();
    runScript(*session, "location.href = '" + away.string() + "';");
    // The held move was already listed as blocked, so the retry after Stay brings the count to 2.
    // Waiting for the count also makes sure the retry has been judged before heldMove is checked.
    ASSERT_TRUE(waitFor([&] { return session->pageNotes.get().blockedCount == 2; }));
    EXPECT_FALSE(session->pageNotes.get().heldMove);
    EXPECT_TRUE(session->pageNotes.get().choseStay);
    settle(*session);
    EXPECT_EQ(session->url.get(), address("/page"));
}

TEST_F(PolicyTest, FramesThatLoadAndMoveThemselvesAreNeverHeldUpgradedOrBlocked)
{
    proxy.serve("ads.test", server);
    // The three frames cover a frame of the same host, one of another host, and one with a plain
    // HTTP address that would qualify for the HTTPS attempt if it were the main page.
    server.route("/page", TestServer::Response { .body = page("Page",
        "<iframe src='/same'></iframe>"
        "<iframe src='" + elsewhere("/cross") + "'></iframe>"
        "<iframe src='http://ads.test/ad'></iframe>") });
    // The frame moves itself 20 ms after its script runs, without any input, which in a main frame
    // could be held as a move of the page.
    server.route("/same", TestServer::Response { .body = page("Same",
        "<script>setTimeout(function () { location.href = '/same2'; }, 20);</script>") });
    server.route("/same2", TestServer::Response { .body = page("Same again") });
    // The frame moves once its own frame has loaded: a move any earlier could
    // stop the nested load before its request left the engine.
    server.route("/cross", TestServer::Response { .body = page("Cross",
        "<iframe src='/nested'></iframe>"
        "<script>addEventListener('load', function () { location.href = '/cross2'; });</script>") });
    server.route("/cross2", TestServer::Response { .body = page("Cross again") });
    server.route("/nested", TestServer::Response { .body = page("Nested") });
    server.route("/ad", TestServer::Response { .body = page("Ad",
        "<script>setTimeout(function () { location.href = 'http://ads.test/ad2'; }, 20);</script>") });
    server.route("/ad2", TestServer::Response { .body = page("Ad again") });
    auto session = openPage(server.url("/page"));
    // Well after the load, as a page that is settled.
    advance(10s);
    server.route("/dynamic", TestServer::Response { .body = page("Dynamic") });
    runScript(*session, "var frame = document.createElement('iframe'); frame.src = '" + elsewhere("/dynamic") + "';"
                        "document.body.appendChild(frame);");

    // Each address here is the last step of a frame's chain, or a nested or late frame. The checks
    // below say that nothing was noted, which means little until all five have reached the server.
    ASSERT_TRUE(waitFor([&] {
        return !server.requestsTo("/same2").empty() && !server.requestsTo("/cross2").empty()
            && !server.requestsTo("/nested").empty() && !server.requestsTo("/ad2").empty()
            && !server.requestsTo("/dynamic").empty();
    }));
    settle(*session);
    // Equality with a freshly made PageNotes covers the whole set at once: no held move, no
    // blocked item and no choice to stay.
    EXPECT_EQ(session->pageNotes.get(), PageNotes());
    EXPECT_FALSE(session->insecureWarning.get());
    // Frames navigated several times by now, yet the shown and the committed address still belong
    // to the main page.
    EXPECT_EQ(session->url.get(), address("/page"));
    EXPECT_EQ(session->committedPage.get(), address("/page"));
    EXPECT_EQ(proxy.count("CONNECT ads.test:443"), 0u) << "a frame's load is never upgraded";
    // Exactly one plain request also shows that the frame's move was neither dropped nor repeated.
    EXPECT_EQ(proxy.count("GET http://ads.test/ad2"), 1u);
}

TEST_F(PolicyTest, AWindowCloseOfATabThePersonOpenedDoesNothing)
{
    server.route("/page", TestServer::Response { .body = page("Page") });
    auto session = openPage(server.url("/page"));
    // Counted before the script runs, because a closed tab would show as a smaller number
    // afterwards.
    size_t entries = entriesInSpace();
    runScript(*session, "window.close();");
    // A close request reaches the session some time after the script returns, so the test lets
    // things settle before it checks that the tab, its entry and its web view are still there.
    settle(*session);
    EXPECT_EQ(entriesInSpace(), entries);
    EXPECT_TRUE(store->hasEntry(*entry));
    EXPECT_TRUE(session->webView());
    EXPECT_EQ(session->committedPage.get(), address("/page"));
}

TEST_F(PolicyTest, APlainHTTPAddressIsTriedOverHTTPSAndWarnedAboutWhenThatFails)
{
    // This server speaks TLS with a self-signed certificate, so the tunnel for tls.test opens but
    // the engine rejects what it finds there. For shop.test no tunnel is set up, so HTTPS fails
    // one step earlier. Both must end in the same warning.
    TestServer secure(TestServer::selfSignedCertificate().get());
    ASSERT_TRUE(secure.isListening());
    server.route("/", TestServer::Response { .body = page("Shop") });
    server.route("/more", TestServer::Response { .body = page("More") });
    proxy.serve("shop.test", server);
    proxy.serve("tls.test", server);
    // No HTTPS at all for one host; a certificate nobody trusts for the other.
    proxy.tunnel("tls.test", secure);

    for (const char* name : { "shop.test", "tls.test" }) {
        SCOPED_TRACE(name);
        auto plain = *Url::parse(std::string("http://") + name + "/");
        // Each host gets a new tab, and the fixture's entry is pointed at it because the loads
        // below go through that entry.
        entry = newTab();
        auto session = show(entry);
        pages->loadInTab(plain, *entry, DownloadAsker::person());
        host(session);
        // The warning appears only after the HTTPS attempt has failed, so the proxy's counts are
        // read after this point.
        ASSERT_TRUE(waitFor([&] { return session->insecureWarning.get().has_value(); }));
        EXPECT_EQ(session->insecureWarning.get()->url, plain);
        EXPECT_EQ(session->insecureWarning.get()->host, name);
        // The engine may try the tunnel more than once.
        size_t attempts = proxy.count(std::string("CONNECT ") + name + ":443");
        EXPECT_GE(attempts, 1u);
        EXPECT_EQ(proxy.count("GET " + plain.string()), 0u) << "nothing went out unencrypted";
        EXPECT_EQ(session->url.get(), plain) << "the shown address goes back to the plain one";
        // The failed attempt shows as the warning alone. No load failure is reported beside it.
        EXPECT_FALSE(session->failure.get());

        // "Open anyway": the plain page, and the host stays allowed for the run.
        session->continueInsecurely();
        ASSERT_TRUE(waitForPage(*session, plain));
        EXPECT_FALSE(session->insecureWarning.get());
        // One plain request in total: none before the person agreed, and one after.
        EXPECT_EQ(proxy.count("GET " + plain.string()), 1u);
        auto more = *Url::parse(std::string("http://") + name + "/more");
        pages->loadInTab(more, *entry, DownloadAsker::person());
        ASSERT_TRUE(waitForPage(*session, more));
        // The count is compared with the number noted before consent, since the engine may have
        // tried more than once. An unchanged number means the second page went straight to plain
        // HTTP.
        EXPECT_EQ(proxy.count(std::string("CONNECT ") + name + ":443"), attempts);
    }
    // Another tab of the same run.
    size_t attempts = proxy.count("CONNECT shop.test:443");
    openPage("http://shop.test/more");
    // The consent belongs to the host for this run and not to the tab that gave it, so a new tab
    // makes no HTTPS attempt either.
    EXPECT_EQ(proxy.count("CONNECT shop.test:443"), attempts);
}

TEST_F(PolicyTest, TheHTTPSAttemptGivesUpAfterTenSecondsOfItsOwn)
{
    // The proxy leaves this host's connection hanging, so neither success nor an error ends the
    // attempt and only the session's own time limit can.
    proxy.stall("slow.test");
    // A clock moved by hand lets the test pass through ten seconds at once and stop exactly at the
    // edge.
    ManualScheduler delays;
    auto tab = std::make_shared<Tab>(Uuid::random(), std::nullopt, "", std::nullopt, std::chrono::system_clock::now(),
        std::chrono::system_clock::now(), false);
    // The session is made by hand here, because its delays must run on the manual scheduler. It
    // uses the proxy's network session so that its requests arrive at the stalled host.
    PageSession::Collaborators collaborators;
    collaborators.host = pages;
    collaborators.dataStore = proxy.networkSession();
    collaborators.delaySchedule = delays.scheduleFunction();
    collaborators.ruleListsMissing = [] { return false; };
    auto session = PageSession::make(tab, collaborators);
    session->load(*Url::parse("http://slow.test/"), DownloadAsker::person());
    host(session);
    // The clock must not move before the attempt is under way, so the test first waits until the
    // proxy has seen the CONNECT.
    ASSERT_TRUE(waitFor([&] { return proxy.count("CONNECT slow.test:443") >= 1; }));

    // 9999 ms must not be enough and one more millisecond must be, which places the limit at
    // exactly 10 000 ms.
    delays.advance(9999ms);
    // Lets the engine work through what is pending, so a warning given too early would be visible
    // to the next check.
    roundTrip(*session);
    EXPECT_FALSE(session->insecureWarning.get());
    delays.advance(1ms);
    ASSERT_TRUE(waitFor([&] { return session->insecureWarning.get().has_value(); }));
    EXPECT_EQ(session->insecureWarning.get()->url, *Url::parse("http://slow.test/"));
    EXPECT_FALSE(session->failure.get());
    // The test made this session itself, so it also unloads the web view itself.
    session->unloadWebView(false);
}

TEST_F(PolicyTest, OtherPortsAndThisComputersOwnHostsAreNeverUpgraded)
{
    server.route("/page", TestServer::Response { .body = page("Page") });
    proxy.serve("shop.test", server);

    // A plain-HTTP site on its own port gets the warning at once.
    entry = newTab();
    auto session = show(entry);
    // Port 8080 is not the default for plain HTTP, so there is no matching HTTPS address to try.
    pages->loadInTab(*Url::parse("http://shop.test:8080/page"), *entry, DownloadAsker::person());
    host(session);
    ASSERT_TRUE(waitFor([&] { return session->insecureWarning.get().has_value(); }));
    EXPECT_EQ(session->insecureWarning.get()->url, *Url::parse("http://shop.test:8080/page"));
    // No request of either kind left: neither an HTTPS attempt nor the plain page, since the
    // person has not agreed yet.
    EXPECT_TRUE(proxy.requests().empty());

    // The test server is reached under two local addresses, and both must load over plain HTTP
    // without a warning and without going through the proxy.
    for (const auto& local : { server.url("/page"), elsewhere("/page") }) {
        SCOPED_TRACE(local);
        auto opened = openPage(local);
        EXPECT_FALSE(opened->insecureWarning.get());
    }
    EXPECT_TRUE(proxy.requests().empty());
}

TEST_F(PolicyTest, TheTypedAddressArrivesWhileTheOldPageKeepsStoppingLoads)
{
    // The old page calls window.stop() every 2 ms for as long as it lives, so a load started in
    // the same web view is likely to be cancelled before it commits.
    server.route("/stopper", TestServer::Response { .body = page("Stopper",
        "<script>setInterval(function () { window.stop(); }, 2);</script>") });
    server.route("/wanted", TestServer::Response { .body = page("Wanted") });
    auto session = openPage(server.url("/stopper"));

    pages->loadInTab(address("/wanted"), *entry, DownloadAsker::person());
    // A fresh web view the session may carry the load into is shown too.
    auto shown = session->webView();
    // The condition also does work. The session may replace its web view at any moment during the
    // wait, and the new one has to be put into the window then, so the comparison runs on each
    // poll and remembers the last view shown.
    ASSERT_TRUE(waitFor([&] {
        if (session->webView() != shown) {
            shown = session->webView();
            gtk_box_append(GTK_BOX(pane), shown->widget());
        }
        // Both parts are needed: the committed address shows that the new page took over, and the
        // loading flag that nothing is still running.
        return session->committedPage.get() == address("/wanted") && !session->loadingAsRead.get();
    }));
    EXPECT_FALSE(session->failure.get());
    EXPECT_EQ(session->url.get(), address("/wanted"));
}

TEST_F(PolicyTest, AFormThePageStopsIsReportedAndNeverSentAgain)
{
    int posts = 0;
    server.route("/form", TestServer::Response { .body = page("Form",
        "<form id=form method=post action='/result'><input name=item value=1></form>") });
    server.route("/result", [&](const TestServer::Request& request) {
        TestServer::Response response { .body = page("Result") };
        // The counter goes up only for a POST, because the method is tested first. The first
        // submission is answered at once, the second is held for an hour and leaves the old page
        // alive to stop it.
        if (request.method == "POST" && ++posts == 2)
            response.delay = std::chrono::hours(1); // the resubmission waits, so the page can stop it
        return response;
    });
    auto session = openPage(server.url("/form"));
    runScript(*session, "document.getElementById('form').submit();");
    ASSERT_TRUE(waitForPage(*session, address("/result")));
    ASSERT_EQ(posts, 1);

    // The person reloads the page a form led to: the form goes again, and the
    // page being left stops it.
    session->reload();
    // The second POST must have reached the server before the page stops it. Otherwise the test
    // would cover a form that was never sent.
    ASSERT_TRUE(waitFor([&] { return posts == 2; }));
    // This still runs in the old result page, since the reload has had no response to replace it
    // with.
    runScript(*session, "window.stop();");
    ASSERT_TRUE(waitFor([&] { return session->failure.get().has_value(); }));
    EXPECT_EQ(session->failure.get()->message, "This page stopped your form from being sent. Tavro did not send it again.");
    // A resend would need another trip through the engine. Waiting for one gives a third POST the
    // chance to show up before the count is checked.
    ASSERT_TRUE(roundTrip(*session));
    EXPECT_EQ(posts, 2) << "the form was sent once when the person asked, and not again";
}

TEST_F(PolicyTest, FromTheSecondDialogOfAVisitThePersonMaySilenceThePage)
{
    server.route("/page", TestServer::Response { .body = page("Dialogs") });
    auto session = openPage(server.url("/page"));
    // The person ticks the box whenever it is offered.
    answerDialog = [](const PageDialog&, bool offerStop) { return std::pair(PageDialogResult::ok(), offerStop); };

    // Traced through: "one" is shown without the box, "two" is shown with it and the person ticks
    // it, then "three" and "four" are never shown. A confirm that is not shown answers as if
    // cancelled, hence "false".
    EXPECT_EQ(callAsync(*session, "alert('one'); alert('two'); alert('three'); return String(confirm('four'));"), "false");
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[0].dialog.message, "one");
    EXPECT_EQ(dialogs[0].dialog.host, "127.0.0.1");
    EXPECT_FALSE(dialogs[0].offeredStop);
    EXPECT_TRUE(dialogs[1].offeredStop);
    EXPECT_TRUE(PageSessionTesting::dialogLimit(*session).isStopped);
    // A silenced prompt returns null and not its default text "x", as if the person had cancelled
    // it.
    EXPECT_EQ(callAsync(*session, "return String(prompt('five', 'x'));"), "null");
    EXPECT_EQ(dialogs.size(), 2u);

    // The person's load begins a new visit.
    pages->loadInTab(address("/page"), *entry, DownloadAsker::person());
    ASSERT_TRUE(waitForPage(*session, address("/page")));
    // The new visit lifts the silence, so this confirm is shown and the person's OK gives "true".
    // It is the first dialog of its visit, so the box is not offered.
    EXPECT_EQ(callAsync(*session, "return String(confirm('six'));"), "true");
    ASSERT_EQ(dialogs.size(), 3u);
    EXPECT_FALSE(dialogs[2].offeredStop);
}

TEST_F(PolicyTest, CameraRequestsFollowTheSitesStoredAnswerExceptInPrivateTabs)
{
    server.route("/page", TestServer::Response { .body = page("Camera") });
    // Any error, including a refusal, is turned into a word the test can compare. The tracks are
    // stopped at once so that the capture does not go on into the next row.
    const std::string askForCamera = "try { var stream = await navigator.mediaDevices.getUserMedia({ video: true });"
                                     " stream.getTracks().forEach(function (track) { track.stop(); }); return 'granted'; }"
                                     " catch (error) { return 'refused'; }";
    // Mock devices stand in for a camera, so the result depends on the permission and not on the
    // machine. Media streams are switched on as well, since getUserMedia needs them.
    auto withMockCamera = [](const PageSession& session) {
        WebKitSettings* settings = webkit_web_view_get_settings(session.webView()->engineView());
        webkit_settings_set_enable_media_stream(settings, TRUE);
        webkit_settings_set_enable_mock_capture_devices(settings, TRUE);
    };
    // Every question would be answered with yes, so "refused" in the second row can only come from
    // the stored answer.
    captureAnswer = true;
    struct Case {
        const char* name;
        std::optional<bool> stored;
        bool isPrivate;
        const char* expected;
        size_t questions;
    } cases[] = {
        { "a stored allow grants without asking", true, false, "granted", 0 },
        { "a stored deny refuses without asking", false, false, "refused", 0 },
        { "a private tab always asks", true, true, "granted", 1 },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        captureQuestions.clear();
        pages->sitePermissions().setDecision(*row.stored, SitePermissions::Kind::camera, "127.0.0.1");
        // The tab is built directly, and not with newTab(), so that the row can set the private
        // flag.
        auto tab = std::make_shared<Tab>(Uuid::random(), std::nullopt, "New Tab", std::nullopt,
            std::chrono::system_clock::now(), std::chrono::system_clock::now(), false, row.isPrivate);
        entry = store->addTab(tab, space);
        auto session = show(entry);
        withMockCamera(*session);
        pages->loadInTab(address("/page"), *entry, DownloadAsker::person());
        host(session);
        ASSERT_TRUE(waitForPage(*session, address("/page")));
        EXPECT_EQ(callAsync(*session, askForCamera), row.expected);
        // In the private row an allow is stored too, so "granted" alone would not tell the cases
        // apart. The single question shows that the stored answer was passed over.
        EXPECT_EQ(captureQuestions.size(), row.questions);
    }
}

TEST_F(PolicyTest, SignInIsAskedForThePagesHostOnlyAndNotAfterThreeFailures)
{
    // The server answers 401 whatever it is sent, so no sign-in can succeed and the engine comes
    // back with a new challenge each time.
    server.route("/secret", TestServer::Response { .status = 401, .body = page("Locked"),
        .headers = { { "WWW-Authenticate", "Basic realm=\"Shop\"" } } });
    server.route("/page", TestServer::Response { .body = page("Page", "<iframe src='" + elsewhere("/secret") + "'></iframe>") });

    // Every answer is wrong: the page's host asks three times, then no more.
    entry = newTab();
    auto session = show(entry);
    pages->loadInTab(address("/secret"), *entry, DownloadAsker::person());
    host(session);
    // Waits for the load to end as well as for three questions, because a fourth question could
    // otherwise still be on its way.
    ASSERT_TRUE(waitFor([&] { return signIns.size() == 3 && !session->loadingAsRead.get(); }));
    settle(*session);
    EXPECT_EQ(signIns.size(), 3u);
    EXPECT_EQ(signIns[0].host, "127.0.0.1");
    EXPECT_EQ(signIns[0].realm, "Shop");
    // The count of earlier failures starts at 0, so the third question carries 2.
    EXPECT_EQ(signIns[2].previousFailures, 2);

    // A frame of an unrelated host is refused without asking.
    signIns.clear();
    // The first half already requested this address, so the test remembers the number and later
    // waits for it to grow. Waiting for any request at all would be satisfied at once.
    size_t frameRequests = server.requestsTo("/secret").size();
    pages->loadInTab(address("/page"), *entry, DownloadAsker::person());
    ASSERT_TRUE(waitForPage(*session, address("/page")));
    ASSERT_TRUE(waitFor([&] { return server.requestsTo("/secret").size() > frameRequests; }));
    // The frame's request has arrived, but its challenge may still be on the way back, so the
    // check for no questions has to wait a little longer.
    settle(*session);
    EXPECT_TRUE(signIns.empty());
}

TEST_F(PolicyTest, AScriptsMoveToAnotherAppIsAskedEveryTime)
{
    server.route("/page", TestServer::Response { .body = page("Page") });
    auto session = openPage(server.url("/page"));
    auto mail = *Url::parse("mailto:someone@example.com");
    // The second round is the point of the test: a yes given the first time is not remembered, so
    // the number of questions keeps step with the number of openings.
    for (size_t time = 1; time <= 2; ++time) {
        runScript(*session, "location.href = '" + mail.string() + "';");
        ASSERT_TRUE(waitFor([&] { return openedElsewhere.size() == time; }));
        EXPECT_EQ(openQuestions.size(), time);
        EXPECT_EQ(openedElsewhere.back(), mail);
    }
    settle(*session);
    // Handing the address to another app does not replace the page, which stays committed.
    EXPECT_EQ(session->committedPage.get(), address("/page"));
}

TEST_F(PolicyTest, AMenuChoiceLetsOnlyItsOwnAddressOpenATabAndOnlyOnceWithinASecond)
{
    // The engine asks for the window of the page's "Open Link in New Window"
    // as it asks for a script's; the menu's watcher tells the session first.
    server.route("/page", TestServer::Response { .body = page("Page") });
    server.route("/chosen", TestServer::Response { .body = page("Chosen") });
    server.route("/other", TestServer::Response { .body = page("Other") });
    auto session = openPage(server.url("/page"));
    auto& view = *session->webView();

    // Called directly in place of the menu's watcher, so the test needs no real menu.
    session->menuOpenChosen(view, address("/chosen"));
    // The choice is still unused at this point. A window for a different address must neither
    // profit from it nor use it up.
    runScript(*session, "window.open('/other');");
    ASSERT_TRUE(waitFor([&] { return session->pageNotes.get().blockedCount == 1; }))
        << "a script's window for another address is judged as before";
    runScript(*session, "window.open('/chosen');");
    ASSERT_TRUE(waitFor([&] { return foregroundTabs.size() == 1; })) << "and leaves the choice standing";
    // The tab that opened holds the chosen address, which rules out that the earlier window for
    // the other address came through late.
    EXPECT_EQ(store->tab(*foregroundTabs[0])->url(), address("/chosen"));

    runScript(*session, "window.open('/chosen');");
    // The same address that was allowed a moment ago is now blocked, so a choice is good for one
    // window.
    ASSERT_TRUE(waitFor([&] { return session->pageNotes.get().blockedCount == 2; })) << "the choice is used up";

    session->menuOpenChosen(view, address("/chosen"));
    // The clock moves 1100 ms, just past the second a choice lasts. The choice was made anew right
    // before, so age is the only reason left for the block that follows.
    advance(1100ms);
    runScript(*session, "window.open('/chosen');");
    ASSERT_TRUE(waitFor([&] { return session->pageNotes.get().blockedCount == 3; })) << "a choice over a second old";
    EXPECT_EQ(foregroundTabs.size(), 1u);
    // The one window that was let through became an ordinary tab. None was attached to the page as
    // a popup.
    EXPECT_FALSE(pages->attachedPopup(*entry));
}
