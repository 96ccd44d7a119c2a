/*
 * Checks the rules for when a page may move the top page or open a window, on plain values with no
 * engine running. Two tables put single requests to moveVerdict and windowVerdict, most move rows
 * changing a shared scripted move on a settled page. The judgeMove tests start from the same
 * settled page and add what came before the move: a recorded named load, an allowed move in
 * flight, a seeded standing. The last tests cover the helpers that work out such inputs, some of
 * which use up a mark passed by reference, so the order of calls matters there. Times are counted
 * back from a fixed `now`, which lets age limits be tested exactly.
 */
#include "engine/MoveJudgement.h"
#include "engine/MoveVerdict.h"
#include "engine/PageMoveInputs.h"
#include "engine/WindowVerdict.h"
#include "support/TestAddress.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

namespace tavro {
namespace {

using namespace std::chrono_literals;

using testing::address;

// Fixed, and larger than the longest age used below (60 s), so the times counted back from it stay
// positive.
constexpr Duration now = 100s;

// Taking milliseconds lets 5s and 5100ms both be passed without rounding: ago(5100ms) is 94.9 s.
Duration ago(std::chrono::milliseconds d) { return now - d; }

PageActivity::Input inputAt(Duration at) { return { at, true, std::nullopt }; }

// A script on a news page that sends the top page to another site.
MoveRequest scriptedMove()
{
    // Left unchanged on a settled page, this move is held. A row that expects another verdict
    // shows what its own changes bring about.
    return MoveRequest {
        .url = address("https://ads.other.example/landing"),
        .kind = NavigationKind::other,
        .scripted = true,
        .sourceIsMainFrame = true,
        .sourceHost = std::string("news.example"),
        .pageHost = std::string("news.example"),
    };
}

// A page that committed long ago and finished: settled.
PageActivity settledPage()
{
    // Both times lie well outside the spans after a commit and a finish that rows below test, and
    // no input, spending or move in flight is set. Nothing here speaks for a move.
    PageActivity activity;
    activity.committedAt = ago(60s);
    activity.finishedAt = ago(59s);
    return activity;
}

// Unspent input makes a move the person's up to and including 5 s: 4.9 s and 5 s pass, 5.1 s is
// held. Held is the answer when nothing speaks for the move, blocked when fresh input was already
// spent, and pages when the move is one the page may make without input.
TEST(MoveVerdict, ACaseTable)
{
    struct Case {
        const char* name;
        MoveRequest request;
        PageActivity activity;
        MoveVerdict expected;
    };
    // Builds a fresh request and activity for each row, so one row's changes cannot reach another.
    auto with = [](auto change) {
        MoveRequest request = scriptedMove();
        PageActivity activity = settledPage();
        change(request, activity);
        return std::pair { request, activity };
    };
    auto row = [&](const char* name, MoveVerdict expected, auto change) {
        auto [request, activity] = with(change);
        return Case { name, request, activity, expected };
    };
    using V = MoveVerdict;
    const Case cases[] = {
        row("unspent input 4.9 s old", V::persons, [](MoveRequest&, PageActivity& a) { a.lastInput = inputAt(ago(4900ms)); }),
        row("input exactly 5 s old is still fresh", V::persons, [](MoveRequest&, PageActivity& a) { a.lastInput = inputAt(ago(5s)); }),
        row("input 5.1 s old on a settled page", V::held, [](MoveRequest&, PageActivity& a) { a.lastInput = inputAt(ago(5100ms)); }),
        row("no input on a settled page", V::held, [](MoveRequest&, PageActivity&) {}),
        row("input spent 3 s ago on a pop-up", V::blocked, [](MoveRequest&, PageActivity& a) {
            // The input is 3.5 s old and was spent 3 s ago, both within 5 s. A page that has
            // already used it for a pop-up is blocked, not merely held.
            a.lastInput = inputAt(ago(3500ms));
            a.inputSpent = true;
            a.spentAt = ago(3s);
        }),
        row("input and its spending both over 5 s old", V::held, [](MoveRequest&, PageActivity& a) {
            // The same shape with both times past 5 s: the spending no longer counts against the
            // page, and the move is judged as one without input.
            a.lastInput = inputAt(ago(7s));
            a.inputSpent = true;
            a.spentAt = ago(6s);
        }),
        row("spent input without a time", V::blocked, [](MoveRequest&, PageActivity& a) {
            // spentAt stays empty. Input marked as spent blocks even so; a missing time is not
            // read as one long past.
            a.lastInput = inputAt(ago(1s));
            a.inputSpent = true;
        }),
        row("the person's page still arriving 2 s after commit", V::persons, [](MoveRequest&, PageActivity& a) {
            // The page is the person's, committed 2 s ago and has not finished, so its script's
            // move still counts as part of the person's own.
            a.committedAt = ago(2s);
            a.finishedAt.reset();
            a.pageStanding = Standing::persons;
        }),
        row("the page's own page 2 s after commit", V::held, [](MoveRequest&, PageActivity& a) {
            // The same timing as the row before, without the person's standing: arriving is not
            // enough by itself.
            a.committedAt = ago(2s);
            a.finishedAt.reset();
        }),
        row("the person's page 6 s after commit", V::held, [](MoveRequest&, PageActivity& a) {
            // Still unfinished, but 6 s after the commit the allowance has run out, so a page that
            // does not finish cannot keep it.
            a.committedAt = ago(6s);
            a.finishedAt.reset();
            a.pageStanding = Standing::persons;
        }),
        row("the person's page finished over 1 s ago", V::held, [](MoveRequest&, PageActivity& a) {
            // At 2 s after the commit the allowance would still hold, but the page finished 1.5 s
            // ago, which ends it sooner.
            a.committedAt = ago(2s);
            a.finishedAt = ago(1500ms);
            a.pageStanding = Standing::persons;
        }),
        row("a move of the person's in flight", V::persons, [](MoveRequest&, PageActivity& a) { a.inFlight = Standing::persons; }),
        row("a subdomain of the page's host", V::pages, [](MoveRequest& r, PageActivity&) { r.url = address("https://video.news.example/"); }),
        row("the parent of the page's host", V::pages, [](MoveRequest& r, PageActivity&) { r.pageHost = "m.news.example"; r.url = address("https://news.example/"); }),
        row("same site right after input", V::persons, [](MoveRequest& r, PageActivity& a) {
            // Staying on the same site would give pages. Fresh input is looked at first and makes
            // it the person's.
            r.url = address("https://news.example/next");
            a.lastInput = inputAt(ago(1s));
        }),
        row("back or forward", V::pages, [](MoveRequest& r, PageActivity&) { r.kind = NavigationKind::backForward; }),
        row("a form sent again", V::pages, [](MoveRequest& r, PageActivity&) { r.kind = NavigationKind::formResubmitted; }),
        row("another scheme", V::pages, [](MoveRequest& r, PageActivity&) { r.url = address("mailto:x@other.example"); }),
        row("no page host", V::pages, [](MoveRequest& r, PageActivity&) { r.pageHost.reset(); }),
        row("the site allows pop-ups and redirects", V::pages, [](MoveRequest& r, PageActivity&) { r.siteAllows = true; }),
        row("a real click on a link", V::persons, [](MoveRequest& r, PageActivity&) {
            // No input is recorded here; an unscripted link activation is proof enough of the
            // person.
            r.kind = NavigationKind::linkActivated;
            r.scripted = false;
        }),
        row("another site's frame moves the top right after input", V::held, [](MoveRequest& r, PageActivity& a) {
            // Input half a second old would carry a move by the page itself. It does not carry one
            // by a frame from another site.
            r.sourceIsMainFrame = false;
            r.sourceHost = "tracker.other.example";
            a.lastInput = inputAt(ago(500ms));
        }),
        row("a frame without an origin host", V::held, [](MoveRequest& r, PageActivity& a) {
            // A frame with no origin host is treated like another site's frame, not given the
            // benefit of the doubt.
            r.sourceIsMainFrame = false;
            r.sourceHost.reset();
            a.lastInput = inputAt(ago(500ms));
        }),
        row("a frame of the page's own site after input", V::persons, [](MoveRequest& r, PageActivity& a) {
            // cdn.news.example belongs to the page's own site, so the input counts for this frame.
            r.sourceIsMainFrame = false;
            r.sourceHost = "cdn.news.example";
            a.lastInput = inputAt(ago(500ms));
        }),
        row("a real click inside another site's frame", V::persons, [](MoveRequest& r, PageActivity&) {
            // The same foreign frame as above, with a real click instead of a script: where the
            // link sits does not matter.
            r.sourceIsMainFrame = false;
            r.sourceHost = "tracker.other.example";
            r.kind = NavigationKind::linkActivated;
            r.scripted = false;
        }),
        row("the session's named load, recorded as the page's", V::pages, [](MoveRequest& r, PageActivity& a) {
            // The recorded standing goes before the input: without the name, input 0.5 s old would
            // make this the person's.
            r.namedByTavro = true;
            r.namedStanding = Standing::pages;
            a.lastInput = inputAt(ago(500ms));
        }),
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(moveVerdict(c.request, c.activity, now), c.expected);
    }
}

// A scripted window needs unspent input at most 1 s old, far less than the 5 s for a move: 1 s
// gives a pop-up, 1.1 s is blocked. A site's permission replaces the input, but not for a window
// asked for by a pop-up; clicked links and menu choices pass there too.
TEST(WindowVerdict, ACaseTable)
{
    struct Case {
        const char* name;
        WindowRequest request;
        // Empty means that no input was recorded, which is not the same as an age of zero.
        std::optional<Duration> inputAge;
        bool spent;
        WindowVerdict expected;
    };
    // The defaults describe a script's request, which is why the link below has to turn `scripted`
    // off.
    const WindowRequest scripted {};
    const WindowRequest link { .isLinkActivation = true, .scripted = false };
    using V = WindowVerdict;
    // Rows with bare values fill WindowRequest by position: link activation, scripted, Ctrl,
    // Shift, from a pop-up. These are bools, so reordering the fields would change what the rows
    // test and still compile.
    const Case cases[] = {
        { "a link clicked", link, {}, false, V::tab },
        { "a link clicked with Ctrl", WindowRequest { true, false, true, false }, {}, false, V::backgroundTab },
        { "a link clicked with Shift", WindowRequest { true, false, false, true }, {}, false, V::backgroundTab },
        { "a link clicked with Ctrl and Shift", WindowRequest { true, false, true, true }, {}, false, V::tab },
        { "a scripted window 0.9 s after input", scripted, 900ms, false, V::popup },
        { "a scripted window exactly 1 s after input", scripted, 1s, false, V::popup },
        { "a scripted window 1.1 s after input", scripted, 1100ms, false, V::blocked },
        { "a second window from the same input", scripted, 500ms, true, V::blocked },
        { "a scripted window without input", scripted, {}, false, V::blocked },
        { "a scripted window from a pop-up", WindowRequest { .fromPopup = true }, 100ms, false, V::blocked },
        { "a link clicked inside a pop-up", WindowRequest { true, false, false, false, true }, {}, false, V::tab },
        { "a site that allows pop-ups", WindowRequest { .siteAllows = true }, {}, false, V::popup },
        { "allowed site, but from a pop-up", WindowRequest { .fromPopup = true, .siteAllows = true }, {}, false,
            V::blocked },
        // The engine asks for the window of a menu choice as it asks for a
        // script's: without the mark it is judged as one.
        { "chosen from the menu long after input", WindowRequest { .chosenFromMenu = true }, 5s, true, V::tab },
        { "chosen from the menu inside a pop-up", WindowRequest { .fromPopup = true, .chosenFromMenu = true }, {},
            false, V::tab },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PageActivity activity;
        if (c.inputAge)
            activity.lastInput = inputAt(now - *c.inputAge);
        // Set from the row even when there is no input, so a spent row does not depend on an age.
        activity.inputSpent = c.spent;
        // The spending is dated to this moment, so it cannot be too old to count.
        if (c.spent)
            activity.spentAt = now;
        EXPECT_EQ(windowVerdict(c.request, activity, now), c.expected);
    }
}

// A move from a page on news.example, settled and without input, where the address asked for is
// also the one loaded. The tests add just the marks they are about.
MoveFacts factsFor(const char* url, NavigationKind kind = NavigationKind::other, bool scripted = true)
{
    MoveFacts in {
        .facts = NavigationFacts { .url = address(url), .kind = kind, .scripted = scripted },
        .addressAsLoaded = address(url),
        .pageHost = std::string("news.example"),
        .activity = settledPage(),
        .now = now,
    };
    return in;
}

// A named load's record is used when its address matches the move. When it does not, the move
// still counts as the session's own load, because it was named recently, and so stands for the
// person.
TEST(JudgeMove, ANamedLoadRecordedForAnotherAddressStandsForThePerson)
{
    MoveFacts in = factsFor("https://ads.other.example/");
    in.wasNamedRecently = true;
    // Recorded as the page's, but for another address; if it were applied, the verdict would be
    // pages.
    std::optional<MoveStanding> named = MoveStanding { .url = address("https://elsewhere.example/"),
        .standing = Standing::pages, .withoutInput = std::nullopt };
    auto judgement = judgeMove(in, named);
    EXPECT_EQ(judgement.verdict, MoveVerdict::persons);
    EXPECT_FALSE(named); // used up whatever it named
    // Nothing recorded: judged afresh, still as the session's own load.
    EXPECT_EQ(judgement.withoutInput, Standing::persons);

    // The fragment is ignored in the comparison, so "#x" still matches and both recorded standings
    // are taken over.
    named = MoveStanding { .url = address("https://ads.other.example/#x"), .standing = Standing::pages,
        .withoutInput = Standing::pages };
    judgement = judgeMove(in, named);
    EXPECT_EQ(judgement.verdict, MoveVerdict::pages);
    EXPECT_EQ(judgement.withoutInput, Standing::pages);
}

// The expected values are the verdict, the standing that remains if input is left out of account,
// and whether the move is the person's own.
TEST(JudgeMove, ClicksAreThePersonsOwnAndScriptsStandOnlyOnTheirInput)
{
    MoveFacts click = factsFor("https://ads.other.example/", NavigationKind::linkActivated, false);
    std::optional<MoveStanding> none;
    auto judgement = judgeMove(click, none);
    // The settled page has no input, so both standings come from the click itself.
    EXPECT_EQ(judgement, (MoveJudgement { MoveVerdict::persons, Standing::persons, true }));

    // A script right after input stands for the person only by that input.
    MoveFacts script = factsFor("https://ads.other.example/");
    script.fromPageFrame = true;
    script.activity.lastInput = inputAt(ago(300ms));
    judgement = judgeMove(script, none);
    // The verdict is the person's because of input 300 ms old. Without that input nothing remains,
    // hence the empty standing, and the move is not marked as the person's own.
    EXPECT_EQ(judgement, (MoveJudgement { MoveVerdict::persons, std::nullopt, false }));
}

// No input is recorded, so the verdict comes from the move in flight, while the empty standing
// without input and the mark of the person's own come from the allowed move.
TEST(JudgeMove, AContinuationInheritsTheAllowedMovesStanding)
{
    MoveFacts redirect = factsFor("https://ads.other.example/");
    redirect.continuesInFlight = true;
    redirect.activity.inFlight = Standing::persons;
    redirect.allowedMove = MoveStanding { .url = address("https://news.example/go"), .standing = Standing::persons,
        .withoutInput = std::nullopt, .isThePersonsOwn = true };
    std::optional<MoveStanding> none;
    auto judgement = judgeMove(redirect, none);
    EXPECT_EQ(judgement, (MoveJudgement { MoveVerdict::persons, std::nullopt, true }));

    redirect.allowedMove->withoutInput = Standing::pages;
    judgement = judgeMove(redirect, none);
    EXPECT_EQ(judgement.withoutInput, std::nullopt); // held without input, even in flight as the page's

    // Not continuing: the move in flight counts for nothing.
    redirect.continuesInFlight = false;
    EXPECT_EQ(judgeMove(redirect, none).verdict, MoveVerdict::held);
    // A window opened on fresh input carries the person's standing.
    redirect.seededStanding = true;
    EXPECT_EQ(judgeMove(redirect, none).verdict, MoveVerdict::persons);
}

// These helpers take their mark by reference and clear it as they answer, so a second move cannot
// profit from it.
TEST(PageMoveInputs, OneShotMarksAreUsedUp)
{
    std::optional<Url> mark = address("https://news.example/");
    // Host case and fragment do not matter for the match. The mark is then gone, which is why the
    // exact address fails two lines on.
    EXPECT_TRUE(takeRestoreMark(mark, address("https://NEWS.example/#top")));
    EXPECT_FALSE(mark);
    EXPECT_FALSE(takeRestoreMark(mark, address("https://news.example/")));

    std::optional<Duration> seeded = ago(2s);
    EXPECT_TRUE(takeSeededStanding(seeded, address("about:blank"), now));
    EXPECT_TRUE(seeded); // a non-web step before the real page keeps it
    EXPECT_TRUE(takeSeededStanding(seeded, address("https://shop.example/"), now));
    EXPECT_FALSE(seeded);
    // At 5.1 s the mark is too old to count, yet it is cleared all the same and cannot be tried
    // again.
    seeded = ago(5100ms);
    EXPECT_FALSE(takeSeededStanding(seeded, address("https://shop.example/"), now));
    EXPECT_FALSE(seeded);

    PageActivity activity;
    activity.inFlight = Standing::persons;
    bool forTesting = true;
    auto scripted = NavigationFacts { .url = address("https://shop.example/") };
    EXPECT_TRUE(continuesMoveInFlight(activity, scripted, std::nullopt, forTesting));
    // The call that reads the flag resets it, so it applies to one move.
    EXPECT_FALSE(forTesting);
}

// A scripted move continues the one in flight unless it is the main frame's move to an address the
// session has just issued, which is a load of its own. A click begins a new move, and with nothing
// in flight there is nothing to continue.
TEST(PageMoveInputs, WhatContinuesTheMoveInFlight)
{
    PageActivity activity;
    activity.inFlight = Standing::pages;
    // Stays false throughout, so the answers below rest on the facts and the issued load alone.
    bool noTestFlag = false;
    const Url shop = address("https://shop.example/");
    auto facts = [&](NavigationKind kind, bool scripted, bool mainFrame) {
        return NavigationFacts { .url = shop, .kind = kind, .sourceIsMainFrame = mainFrame, .scripted = scripted };
    };
    NavigationAskers::Issued issuedShop { shop, DownloadAsker::person() };
    EXPECT_TRUE(continuesMoveInFlight(activity, facts(NavigationKind::other, true, true), std::nullopt, noTestFlag));
    EXPECT_FALSE(continuesMoveInFlight(activity, facts(NavigationKind::other, true, true), issuedShop, noTestFlag));
    EXPECT_FALSE(continuesMoveInFlight(activity, facts(NavigationKind::linkActivated, false, true), std::nullopt,
        noTestFlag));
    // The same issued address as two checks above, but asked for by a frame: the issued load is
    // not taken to be this move.
    EXPECT_TRUE(continuesMoveInFlight(activity, facts(NavigationKind::other, true, false), issuedShop, noTestFlag));
    EXPECT_FALSE(continuesMoveInFlight(PageActivity {}, facts(NavigationKind::other, true, false), std::nullopt,
        noTestFlag));
}

// A fragment move needs a page to compare with, the same address apart from a fragment, and a kind
// other than reload. The same address without a fragment does not count.
TEST(PageMoveInputs, FragmentMovesAndTestSchemes)
{
    auto facts = [](const char* url, NavigationKind kind) { return NavigationFacts { .url = address(url), .kind = kind }; };
    const Url page = address("https://shop.example/a");
    EXPECT_TRUE(isFragmentMoveOnSamePage(facts("https://shop.example/a#b", NavigationKind::linkActivated), page));
    EXPECT_FALSE(isFragmentMoveOnSamePage(facts("https://shop.example/a", NavigationKind::linkActivated), page));
    EXPECT_FALSE(isFragmentMoveOnSamePage(facts("https://shop.example/a#b", NavigationKind::reload), page));
    EXPECT_FALSE(isFragmentMoveOnSamePage(facts("https://shop.example/a#b", NavigationKind::other), std::nullopt));

    // A scheme on the list is read as https with host and path kept, so the site rules can judge
    // test pages like real ones. Other addresses come back unchanged.
    EXPECT_EQ(addressAsLoaded(address("tavro-test://shop.example/x"), { "tavro-test" }),
        address("https://shop.example/x"));
    EXPECT_EQ(addressAsLoaded(page, { "tavro-test" }), page);

    NavigationAskers askers;
    askers.issued = NavigationAskers::Issued { page, DownloadAsker::person() };
    // The 5 s limit includes its end: exactly 5 s still counts as recent, one millisecond more
    // does not.
    EXPECT_TRUE(wasNamedRecently(askers, ago(5s), page, now));
    EXPECT_FALSE(wasNamedRecently(askers, ago(5001ms), page, now));
    // With no address for the current page, the last known host is the answer.
    EXPECT_EQ(currentPageHost(std::nullopt, std::string("last.example")), std::optional<std::string>("last.example"));
}

} // namespace
} // namespace tavro
