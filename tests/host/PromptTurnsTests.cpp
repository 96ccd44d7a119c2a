/*
 * Drives PromptTurns, which lets the prompts of one window show one after another while other
 * windows go on at the same time. A test asks through Desk, whose spawned flows take a turn, put
 * up a pretend sheet and store what came back; BeginProbe takes bare turns without a sheet. A flow
 * runs up to its first wait inside the asking call, so tests check that state directly, then
 * resolve a sheet's promise and run the main loop until the next step shows. Turn numbers start at
 * 1 in each PromptTurns, which is why expected numbers can be counted from the order of asking.
 */
#include "platform/Task.h"
#include "platform/Uuid.h"
#include "host/PromptTurns.h"
#include "support/MainLoop.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace tavro;

namespace {

using Key = PromptTurns::Key;
using Numbers = std::vector<std::int64_t>;

// One asking page as the live pages would describe it; tests move it between
// windows, hide it or take its entry away while its prompt waits or shows.
struct FakePage {
    // The window the page is in, or none when no window can be found. It is read afresh on each
    // call of turnKey, so a change made while the page waits is seen.
    Key key;
    bool shown = true;
    bool hasEntry = true;
};

// Records what the person would see: sheets in the order they appeared,
// each with the promise that stands for the person's answer, and each
// flow's result once it came back.
class Desk {
public:
    PromptTurns turns;
    std::vector<std::string> shown;
    // Keyed by the asker's name, and emplace keeps the first promise under a name, so names must
    // differ within one desk.
    std::map<std::string, Promise<bool>> sheets;
    std::vector<std::string> promptsEnded; // prompt frames gone, in order
    // No entry means the flow has not come back, an entry of none means it ended without an
    // answer, and true or false is the person's answer.
    std::map<std::string, std::optional<bool>> results;

    Desk() = default;
    // The flows and sheets capture this desk's address, so it must stay where it was made.
    Desk(const Desk&) = delete;
    Desk& operator=(const Desk&) = delete;
    // Flows still waiting would otherwise wake in a later test and write
    // into this desk.
    ~Desk()
    {
        // Cancelling belongs in the destructor's body, while the members are still alive: a prompt
        // frame that goes away here still writes its name into promptsEnded.
        for (const auto& flow : flows)
            flow.cancel();
    }

    // Shared, so that the test can change the page after asking and the waiting flow sees the
    // change.
    std::shared_ptr<FakePage> page(Key key)
    {
        auto page = std::make_shared<FakePage>();
        page->key = key;
        return page;
    }

    // When the page's key is free, the sheet is up before this returns; otherwise the flow is in
    // line. The handle is for tests that cancel one asker, and a copy stays here for the
    // destructor.
    TaskHandle ask(const std::string& name, std::shared_ptr<FakePage> page)
    {
        // The closures hold the page itself rather than copies of its values, which keeps it alive
        // and lets each check read its state at that moment.
        PromptTurns::Page described {
            .isShown = [page] { return page->shown; },
            .turnKey = [page] { return page->key; },
            .window = [] { return std::optional<Uuid>(); },
            .hasEntry = [page] { return page->hasEntry; },
        };
        flows.push_back(spawn([this, name, described]() -> Task<void> {
            // Named: g++ 12 destroys a lambda with captures twice when it is
            // made inside a co_await operand.
            std::function<Task<std::optional<bool>>(std::optional<Uuid>)> prompt = [this, name](std::optional<Uuid>) { return sheet(name); };
            auto answer = co_await turns.runInTurn<bool>(described, std::move(prompt));
            // Reached only when runInTurn returns. A cancelled flow never gets here, so finished()
            // stays false for it, unlike a flow that ended with none.
            results[name] = answer;
        }));
        return flows.back();
    }

    // The name is taken by value so that it lives in the coroutine's own frame while the sheet
    // waits for its answer.
    Task<std::optional<bool>> sheet(std::string name)
    {
        // Its destructor runs when the prompt returns and also when its frame is destroyed in the
        // middle of the wait, so promptsEnded notes both endings.
        struct NoteEnd {
            Desk& desk;
            std::string name;
            ~NoteEnd() { desk.promptsEnded.push_back(name); }
        } noteEnd { *this, name };
        shown.push_back(name);
        std::function<void(Promise<bool>)> showSheet = [this, name](Promise<bool> answer) { sheets.emplace(name, answer); };
        co_return co_await withCallback<bool>(std::move(showSheet));
    }

    bool finished(const std::string& name) const { return results.contains(name); }
    bool isShown(const std::string& name) const { return std::find(shown.begin(), shown.end(), name) != shown.end(); }
    // Both maps must lack the key altogether; an empty line left behind under it would count as
    // something kept.
    bool holdsNothingOf(const Key& key) const
    {
        return !turns.current().contains(key) && !turns.waiting().contains(key);
    }

private:
    std::vector<TaskHandle> flows;
};

// Starts `begin` as a task of its own and keeps what it gives.
struct BeginProbe {
    // The outer optional is empty while begin still waits; the inner one is none when begin gave
    // no turn. Hence the double dereference where a test needs the turn itself.
    std::optional<std::optional<PromptTurns::Turn>> result;
    TaskHandle handle;

    BeginProbe(PromptTurns& turns, Key key)
    {
        // The task writes into this probe and uses the turns by reference, so the probe must not
        // move and the turns must be declared before it, to be destroyed after it.
        handle = spawn([this, &turns, key]() -> Task<void> { result = co_await turns.begin(key); });
    }
    BeginProbe(const BeginProbe&) = delete;
    BeginProbe& operator=(const BeginProbe&) = delete;
    // A begin that still waits must not wake later and write into a probe that is gone.
    ~BeginProbe() { handle.cancel(); }
    bool done() const { return result.has_value(); }
};

const Uuid windowA = Uuid::random();
const Uuid windowB = Uuid::random();
const Uuid windowC = Uuid::random();

} // namespace

TEST(PromptTurns, PromptsOfOneWindowShowOneAtATimeInTheOrderAsked)
{
    Desk desk;
    desk.ask("first", desk.page(windowA));
    desk.ask("second", desk.page(windowA));
    desk.ask("third", desk.page(windowA));
    EXPECT_EQ(desk.shown, std::vector<std::string> { "first" });
    // "first" holds number 1 and is current, so only 2 and 3 are in line.
    EXPECT_EQ(desk.turns.waiting().at(windowA), (Numbers { 2, 3 }));

    desk.sheets.at("first").resolve(true);
    ASSERT_TRUE(runMainLoopUntil([&] { return desk.isShown("second"); }));
    // Ending a turn names the next holder without running it, so "first" has stored its result by
    // the time the second sheet comes up.
    EXPECT_EQ(desk.results.at("first"), true);
    EXPECT_EQ(desk.shown, (std::vector<std::string> { "first", "second" }));

    desk.sheets.at("second").resolve(false);
    ASSERT_TRUE(runMainLoopUntil([&] { return desk.isShown("third"); }));
    EXPECT_EQ(desk.results.at("second"), false);

    desk.sheets.at("third").resolve(true);
    ASSERT_TRUE(runMainLoopUntil([&] { return desk.finished("third"); }));
    EXPECT_EQ(desk.results.at("third"), true);
    EXPECT_TRUE(desk.holdsNothingOf(windowA));
}

TEST(PromptTurns, PromptsOfTwoWindowsShowAtTheSameTime)
{
    Desk desk;
    desk.ask("inA", desk.page(windowA));
    desk.ask("inB", desk.page(windowB));
    // A page whose window cannot be found has a key of its own too.
    desk.ask("nowhere", desk.page(std::nullopt));
    EXPECT_EQ(desk.shown, (std::vector<std::string> { "inA", "inB", "nowhere" }));

    desk.sheets.at("inB").resolve(true);
    ASSERT_TRUE(runMainLoopUntil([&] { return desk.finished("inB"); }));
    EXPECT_FALSE(desk.finished("inA"));
    EXPECT_TRUE(desk.turns.current().contains(windowA));
}

TEST(PromptTurns, ClosingAWindowGivesNoneToItsShowingAndWaitingPromptsAtOnce)
{
    Desk desk;
    desk.ask("showing", desk.page(windowA));
    desk.ask("waitingOne", desk.page(windowA));
    desk.ask("waitingTwo", desk.page(windowA));
    desk.ask("otherWindow", desk.page(windowB));

    desk.turns.cancelAll(windowA);
    // The showing prompt is cut short inside the call, though its sheet
    // never answered, and nothing of the window is kept.
    EXPECT_EQ(desk.promptsEnded, std::vector<std::string> { "showing" });
    EXPECT_TRUE(desk.holdsNothingOf(windowA));

    // The prompt's frame went inside the call, but the flows themselves come back with none only
    // once the loop runs.
    ASSERT_TRUE(runMainLoopUntil([&] {
        return desk.finished("showing") && desk.finished("waitingOne") && desk.finished("waitingTwo");
    }));
    for (const char* name : { "showing", "waitingOne", "waitingTwo" }) {
        SCOPED_TRACE(name);
        EXPECT_EQ(desk.results.at(name), std::nullopt);
    }
    // The two waiting prompts ended without ever putting up a sheet.
    EXPECT_EQ(desk.shown, (std::vector<std::string> { "showing", "otherWindow" }));

    // The sheet's answer comes after it was cut short: dropped. The other
    // window's answer, given later, shows that it had its turn to arrive.
    desk.sheets.at("showing").resolve(true);
    desk.sheets.at("otherWindow").resolve(true);
    ASSERT_TRUE(runMainLoopUntil([&] { return desk.finished("otherWindow"); }));
    EXPECT_EQ(desk.results.at("showing"), std::nullopt);
    EXPECT_EQ(desk.results.at("otherWindow"), true);
    EXPECT_TRUE(desk.turns.current().empty());
}

TEST(PromptTurns, AnAnswerGivenBeforeTheReleaseStays)
{
    Desk desk;
    bool promptReturned = false;
    auto page = desk.page(windowA);
    PromptTurns::Page described {
        .isShown = [] { return true; },
        .turnKey = [page] { return page->key; },
        .window = [] { return std::optional<Uuid>(); },
        .hasEntry = [] { return true; },
    };
    // The outer optional tells whether the flow has finished, the inner one holds its answer.
    std::optional<std::optional<bool>> result;
    auto flow = spawn([&]() -> Task<void> {
        result = co_await desk.turns.runInTurn<bool>(described, [&](std::optional<Uuid>) -> Task<std::optional<bool>> {
            auto answer = co_await desk.sheet("asked");
            // Marks the moment between the prompt's return and the flow's reading of the answer,
            // the gap in which the window is to close.
            promptReturned = true;
            co_return answer;
        });
    });
    desk.sheets.at("asked").resolve(true);
    // The prompt has handed its answer over; the flow reads it on a later
    // turn, and the window closes before that.
    ASSERT_TRUE(runMainLoopUntil([&] { return promptReturned; }));
    // If the flow had already finished, closing the window would come too late to put the answer
    // at risk, and the test would show nothing.
    ASSERT_FALSE(result);
    desk.turns.cancelAll(windowA);

    ASSERT_TRUE(runMainLoopUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, true);
    EXPECT_TRUE(flow.isDone());
}

TEST(PromptTurns, APageMovedWhileItWaitsWaitsOnceMoreUnderItsNewWindow)
{
    struct Case {
        const char* name;
        bool movesAgain;
        bool shownAtLast;
    };
    const Case cases[] = {
        { "moved once: waits for the new window's turn and is asked", false, true },
        { "moved twice: gives none without asking", true, false },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        Desk desk;
        desk.ask("holdsA", desk.page(windowA));
        desk.ask("holdsB", desk.page(windowB));
        auto moving = desk.page(windowA);
        desk.ask("moving", moving);
        // "holdsA" took number 1 and "holdsB" number 2, so the moving page waits in A with 3.
        ASSERT_EQ(desk.turns.waiting().at(windowA), Numbers { 3 });

        moving->key = windowB;
        desk.sheets.at("holdsA").resolve(true);
        // Handed A's turn, it sees the move, gives A back and waits for B.
        ASSERT_TRUE(runMainLoopUntil([&] { return desk.turns.waiting().contains(windowB); }));
        // Waiting again is a new request: the page gets the next number, 4, and does not keep its
        // 3.
        EXPECT_EQ(desk.turns.waiting().at(windowB), Numbers { 4 });
        EXPECT_TRUE(desk.holdsNothingOf(windowA));

        // Changed while the page waits in B's line, so it finds the second move only when B's turn
        // reaches it.
        if (row.movesAgain)
            moving->key = windowC;
        desk.sheets.at("holdsB").resolve(true);
        // Waits for either outcome, so that a wrong one fails at the checks below instead of
        // running out the wait.
        ASSERT_TRUE(runMainLoopUntil([&] { return desk.isShown("moving") || desk.finished("moving"); }));
        EXPECT_EQ(desk.isShown("moving"), row.shownAtLast);
        if (row.shownAtLast) {
            EXPECT_EQ(desk.turns.current().at(windowB).number, 4);
        } else {
            EXPECT_EQ(desk.results.at("moving"), std::nullopt);
            EXPECT_TRUE(desk.holdsNothingOf(windowB));
            // After its second move the page gives up B's turn and does not join a line for C.
            EXPECT_TRUE(desk.holdsNothingOf(windowC));
        }
    }
}

TEST(PromptTurns, APageNoWindowShowsOrThatLostItsEntryGivesNone)
{
    Desk desk;

    auto hidden = desk.page(windowA);
    hidden->shown = false;
    desk.ask("neverShown", hidden);
    // Read without running the loop: the flow was over before ask returned.
    EXPECT_EQ(desk.results.at("neverShown"), std::nullopt) << "answered at once";
    EXPECT_EQ(desk.turns.issued(), 0) << "took no turn";

    // Hidden while it waits: not asked, and the window's next prompt goes on.
    desk.ask("holder", desk.page(windowA));
    auto hiddenLater = desk.page(windowA);
    desk.ask("hiddenLater", hiddenLater);
    desk.ask("next", desk.page(windowA));
    hiddenLater->shown = false;
    desk.sheets.at("holder").resolve(true);
    ASSERT_TRUE(runMainLoopUntil([&] { return desk.isShown("next"); }));
    EXPECT_FALSE(desk.isShown("hiddenLater"));
    EXPECT_EQ(desk.results.at("hiddenLater"), std::nullopt);

    // The tab goes away while its sheet is up: the answer is dropped and the
    // turn still ends.
    auto leaving = desk.page(windowA);
    desk.ask("leaving", leaving);
    // The entry goes while the page is still in line. The sheet comes up all the same, and the
    // loss shows in the result, where the given true becomes none.
    leaving->hasEntry = false;
    desk.sheets.at("next").resolve(true);
    ASSERT_TRUE(runMainLoopUntil([&] { return desk.isShown("leaving"); }));
    desk.sheets.at("leaving").resolve(true);
    ASSERT_TRUE(runMainLoopUntil([&] { return desk.finished("leaving"); }));
    EXPECT_EQ(desk.results.at("leaving"), std::nullopt);
    EXPECT_TRUE(desk.holdsNothingOf(windowA));
}

TEST(PromptTurns, EndingATurnThatIsNoLongerCurrentChangesNothing)
{
    PromptTurns turns;
    // Each begin runs as its probe is made, so the three take numbers 1, 2 and 3 in this order.
    BeginProbe first(turns, windowA), second(turns, windowA), third(turns, windowA);
    ASSERT_TRUE(first.done());
    const PromptTurns::Turn firstTurn = **first.result;
    EXPECT_EQ(firstTurn, (PromptTurns::Turn { windowA, 1 }));

    turns.end(firstTurn);
    EXPECT_EQ(turns.current().at(windowA).number, 2) << "handed over before the waiter runs";
    // The key still has a current turn, but its number is 2 and not 1. Were only the key compared,
    // this second end would take the turn from its new holder and pass it to 3.
    turns.end(firstTurn);
    EXPECT_EQ(turns.current().at(windowA).number, 2);
    EXPECT_EQ(turns.waiting().at(windowA), Numbers { 3 });

    ASSERT_TRUE(runMainLoopUntil([&] { return second.done(); }));
    EXPECT_EQ(*second.result, (PromptTurns::Turn { windowA, 2 }));

    turns.cancelAll(windowA);
    // The turn was current until cancelAll dropped it, so ending it now must not bring the key
    // back or hand anything to the third asker.
    turns.end(**second.result);
    ASSERT_TRUE(runMainLoopUntil([&] { return third.done(); }));
    EXPECT_EQ(*third.result, std::nullopt);
    EXPECT_TRUE(turns.current().empty());
    EXPECT_TRUE(turns.waiting().empty());
}

TEST(PromptTurns, NumbersGrowByOnePerRequestAcrossKeysAndAreNeverGivenAgain)
{
    PromptTurns turns;
    BeginProbe inA(turns, windowA), inB(turns, windowB), nowhere(turns, std::nullopt), refused(turns, windowA);
    EXPECT_EQ(*inA.result, (PromptTurns::Turn { windowA, 1 }));
    EXPECT_EQ(*inB.result, (PromptTurns::Turn { windowB, 2 }));
    EXPECT_EQ(*nowhere.result, (PromptTurns::Turn { std::nullopt, 3 }));
    // It waits behind inA, yet its request has already used up number 4.
    EXPECT_FALSE(refused.done());

    turns.cancelAll(windowA);
    ASSERT_TRUE(runMainLoopUntil([&] { return refused.done(); }));
    EXPECT_EQ(*refused.result, std::nullopt);

    BeginProbe again(turns, windowA);
    // Number 4 went to the refused request and is not reused, though that request never held a
    // turn.
    EXPECT_EQ(*again.result, (PromptTurns::Turn { windowA, 5 }));
    EXPECT_EQ(turns.issued(), 5);
}

TEST(PromptTurns, ACancelledAskerLeavesTheLineAndCutsItsPromptShort)
{
    Desk desk;
    auto showing = desk.ask("showing", desk.page(windowA));
    auto waiting = desk.ask("waiting", desk.page(windowA));
    desk.ask("last", desk.page(windowA));

    waiting.cancel();
    // Number 2 leaves the line inside the cancel call, before the loop runs.
    EXPECT_EQ(desk.turns.waiting().at(windowA), Numbers { 3 });

    showing.cancel();
    EXPECT_EQ(desk.promptsEnded, std::vector<std::string> { "showing" });
    ASSERT_TRUE(runMainLoopUntil([&] { return desk.isShown("last"); }));
    // A cancelled asker gets no result at all, whereas closing its window would have let the flow
    // come back with none.
    EXPECT_FALSE(desk.finished("showing"));
    EXPECT_FALSE(desk.finished("waiting"));
}

TEST(PromptTurns, ATurnHandedToACancelledWaiterPassesOn)
{
    Desk desk;
    // A bare turn without a sheet, so that the test can end it by hand and choose the moment of
    // the hand-over.
    BeginProbe holder(desk.turns, windowA);
    auto handed = desk.ask("handed", desk.page(windowA));
    desk.ask("next", desk.page(windowA));

    desk.turns.end(**holder.result);
    ASSERT_EQ(desk.turns.current().at(windowA).number, 2);
    // Cancelled after the hand-over but before it could run.
    handed.cancel();
    // Cancelling passes the turn on within the call. Otherwise number 2 would stay current with
    // nobody left to end it, and the window's prompts would be stuck.
    EXPECT_EQ(desk.turns.current().at(windowA).number, 3);
    ASSERT_TRUE(runMainLoopUntil([&] { return desk.isShown("next"); }));
    EXPECT_FALSE(desk.isShown("handed"));
}

TEST(PromptTurns, FlowsOutlivingTheTurnsEndWithNone)
{
    // Held by pointer so that the turns can be destroyed while one flow shows its prompt and
    // another waits in line.
    auto turns = std::make_unique<PromptTurns>();
    std::map<std::string, std::optional<bool>> results;
    std::optional<Promise<bool>> sheet;
    auto askIn = [&](const std::string& name) {
        spawn([&, name]() -> Task<void> {
            PromptTurns::Page page {
                .isShown = [] { return true; },
                .turnKey = [] { return Key(windowA); },
                .window = [] { return std::optional<Uuid>(); },
                .hasEntry = [] { return true; },
            };
            results[name] = co_await turns->runInTurn<bool>(page, [&](std::optional<Uuid>) -> Task<std::optional<bool>> {
                // One promise is enough: both askers share a key, so only "showing" puts up a
                // sheet.
                co_return co_await withCallback<bool>([&](Promise<bool> answer) { sheet = answer; });
            });
        });
    };
    askIn("showing");
    askIn("waiting");

    turns.reset();
    // The flows refer to this test's locals, so both have to come back before it returns.
    ASSERT_TRUE(runMainLoopUntil([&] { return results.size() == 2; }));
    EXPECT_EQ(results.at("showing"), std::nullopt);
    EXPECT_EQ(results.at("waiting"), std::nullopt);
    // The answer arrives after the prompt and the turns are gone; resolving the promise then must
    // do no harm.
    sheet->resolve(true);
}
