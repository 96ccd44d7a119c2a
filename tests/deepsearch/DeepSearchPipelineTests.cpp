/*
 * Runs DeepSearchModel from search to finished answer with the search and the page reads under the
 * test's control. The two doubles store the handlers they are given, and a test calls answer() to
 * let a step finish, so pages can arrive in a chosen order without waiting. The answer itself
 * comes over HTTP from a fake model server, so that stage needs the main loop to run. Pipeline
 * joins these parts and records each new phase and source list. A test calls run(), then answers
 * the results, then the pages, then waits for the end.
 */
#include "deepsearch/DeepSearchModel.h"
#include "deepsearch/LocalModelServer.h"

#include "FakeModelServer.h"
#include "support/MainLoop.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <string>
#include <vector>

using namespace tavro;
using tavro::testing::FakeModelServer;
using Kind = DeepSearchModel::Phase::Kind;

namespace {

// Results handed over when the test says so.
class ResultsDouble final : public SearchResultsProvider {
public:
    // Holds one handler at a time, so a second search replaces the first. The returned function
    // counts the cancel and drops the handler, after which answer() fails the test.
    CancelFunction results(const std::string& query, std::function<void(Outcome)> handler) override
    {
        ++calls;
        queries.push_back(query);
        pending = std::move(handler);
        return [this] { ++cancels; pending = nullptr; };
    }
    void answer(Outcome outcome)
    {
        ASSERT_TRUE(pending);
        // The slot is emptied before the handler runs, so a search started from inside the handler
        // would keep its place.
        std::exchange(pending, nullptr)(std::move(outcome));
    }
    int calls = 0;
    int cancels = 0;
    std::vector<std::string> queries;
    std::function<void(Outcome)> pending;
};

// Pages answered one at a time, in the order the test picks.
class ReaderDouble final : public DeepSearchPageReader {
public:
    // Handlers are kept by address, so a test must not have two reads of the same address open
    // together.
    CancelFunction read(const std::string& address, std::function<void(std::optional<PageContent>)> handler) override
    {
        asked.push_back(address);
        pending[address] = std::move(handler);
        return [this, address] {
            // Erasing tells whether the read was still open, so cancelling one that was already
            // answered leaves no trace in the list.
            if (pending.erase(address))
                cancelled.push_back(address);
        };
    }
    void answer(const std::string& address, std::optional<PageContent> content)
    {
        auto found = pending.find(address);
        ASSERT_NE(found, pending.end()) << address;
        // The handler is moved out and its entry erased before the call, because a page can make
        // the model cancel its other reads, and those cancels erase from this same map.
        auto handler = std::move(found->second);
        pending.erase(found);
        handler(std::move(content));
    }
    std::vector<std::string> asked;
    std::vector<std::string> cancelled;
    std::map<std::string, std::function<void(std::optional<PageContent>)>> pending;
};

// Nothing connects to these addresses: the reader double just uses them as keys, and the number
// gives the rank.
std::string address(int rank) { return "http://127.0.0.1:9/page" + std::to_string(rank); }

// A page of its own about glaciers, long enough to be read.
PageContent page(const std::string& site, const std::string& topic = "Glaciers")
{
    PageContent content;
    content.title = site + " on ice";
    content.siteName = site;
    // Six sentences of 73 characters make 438 with the default topic, well over the 200 that a
    // page must exceed to be used.
    for (int i = 0; i < 6; ++i)
        content.text += topic + " of the northern valley retreated by " + std::to_string(i + 2) + " kilometres in the survey. ";
    return content;
}

// The server and the doubles stand above the model because it is built from them and must be
// destroyed before them.
struct Pipeline {
    FakeModelServer fake;
    LocalModelServer server;
    ResultsDouble results;
    ReaderDouble reader;
    std::optional<std::string> reason;
    // The function reads the reason when it is called, and nullopt lets the search go ahead.
    DeepSearchModel model { "glacier retreat", results, reader, server, [this] { return reason; }, "Brave" };
    std::vector<DeepSearchModel::Phase> phases;
    std::vector<std::vector<std::string>> sourceSites;

    Pipeline()
    {
        server.setAddress(fake.address());
        model.changed.connect([this] {
            // Changes to the answer text or the sources come through the same signal, so a phase
            // equal to the last one is not stored again.
            if (phases.empty() || !(phases.back() == model.phase()))
                phases.push_back(model.phase());
            std::vector<std::string> sites;
            for (const auto& source : model.sources())
                sites.push_back(source.site);
            if (sourceSites.empty() || sourceSites.back() != sites)
                sourceSites.push_back(sites);
        });
    }
    // Ends on success, failure or cancelling alike, so a test still has to check which it was.
    bool waitForEnd()
    {
        return runMainLoopUntil([&] { return !model.isRunning(); });
    }
};

TEST(DeepSearchPipelineTest, TheFirstThreePagesReadAreAnsweredFromInRankOrder)
{
    Pipeline p;
    // The last piece is a bullet with nothing but a source name and no newline. It may show while
    // the text streams but must be gone from the finished answer.
    p.fake.replies = { { .deltas = { "The glacier retreated.\n\n", "- It lost 4 kilometres in the survey (Beta)\n",
                             "- Beta" } } };
    p.model.run();
    EXPECT_EQ(p.results.queries, (std::vector<std::string> { "glacier retreat" }));
    std::vector<std::string> twelve;
    for (int i = 0; i < 12; ++i)
        twelve.push_back(address(i));
    p.results.answer({ .addresses = twelve });
    // Five of the twelve addresses are opened at once, two more than the three pages wanted, which
    // leaves room for slow or unreadable ones.
    EXPECT_EQ(p.reader.asked, (std::vector<std::string> { address(0), address(1), address(2), address(3), address(4) }));

    // Rank 3 arrives first and rank 0 after it, yet Alpha must come to stand before Delta: sources
    // are placed by rank and not by arrival.
    p.reader.answer(address(3), page("Delta"));
    p.reader.answer(address(1), std::nullopt); // unreadable: skipped
    p.reader.answer(address(0), page("Alpha"));
    p.reader.answer(address(4), page("Epsilon"));
    // Epsilon is the third readable page, so the read still open is given up. The unreadable one
    // had already ended and is not cancelled.
    EXPECT_EQ(p.reader.cancelled, (std::vector<std::string> { address(2) }));
    EXPECT_EQ(p.sourceSites, (std::vector<std::vector<std::string>> { {},
                                 { "Delta" }, { "Alpha", "Delta" }, { "Alpha", "Delta", "Epsilon" } }));

    ASSERT_TRUE(p.waitForEnd());
    // The search phase is missing because the model starts in it and reports no change for it. The
    // page count goes back to zero when writing begins.
    std::vector<DeepSearchModel::Phase> expected {
        { Kind::reading, 0, {} }, { Kind::reading, 1, {} }, { Kind::reading, 2, {} }, { Kind::reading, 3, {} },
        { Kind::writing, 0, {} }, { Kind::done, 0, {} },
    };
    EXPECT_EQ(p.phases, expected);
    EXPECT_EQ(p.model.answer(), "The glacier retreated.\n\n\xE2\x80\xA2 It lost 4 kilometres in the survey (Beta)");
    ASSERT_EQ(p.model.passages().size(), 3u);
    EXPECT_EQ(p.model.passages()[0].source, "Alpha");
    EXPECT_EQ(p.model.passages()[2].source, "Epsilon");
    ASSERT_EQ(p.fake.chatRequests.size(), 1u);
    // Message 0 holds the instructions and message 1 the prompt with the passages.
    std::string prompt = p.fake.chatRequests[0]["messages"][1]["content"];
    EXPECT_LT(prompt.find("Source name: Alpha"), prompt.find("Source name: Delta"));
    EXPECT_NE(prompt.find("Passages from 3 web pages"), std::string::npos);

    // A finished model does nothing when run again.
    p.model.run();
    EXPECT_EQ(p.results.calls, 1);
}

TEST(DeepSearchPipelineTest, AnExceededContextIsRetriedOnceWithShorterPassages)
{
    const char* tooLong = R"({"error":{"message":"the request exceeds the available context size"}})";
    struct Case {
        const char* name;
        // The second row lists one reply for two requests, so it relies on the fake server failing
        // again once its list has run out.
        std::vector<FakeModelServer::Reply> replies;
        Kind end;
        // Two means the first request was refused for its length and sent again, and one means no
        // retry.
        std::size_t requests;
    } cases[] = {
        { "the retry answers", { { .status = 400, .errorBody = tooLong }, { .deltas = { "It retreated." } } }, Kind::done, 2 },
        { "the retry fails too", { { .status = 400, .errorBody = tooLong } }, Kind::failed, 2 },
        { "another error is not retried", { { .status = 500, .errorBody = "{}" } }, Kind::failed, 1 },
    };
    for (const auto& c : cases) {
        Pipeline p;
        p.fake.replies = c.replies;
        p.model.run();
        // Three long pages: 2200 characters each, then 1320.
        p.results.answer({ .addresses = { address(0), address(1), address(2) } });
        for (int rank = 0; rank < 3; ++rank) {
            PageContent longPage = page("Site " + std::to_string(rank));
            // These lines add 2430 characters to the 438 of the page, and 2868 is over both
            // limits. A page under 1320 would give two equal prompts and the size check below
            // would fail.
            for (int i = 0; i < 40; ++i)
                longPage.text += "Glacier number " + std::to_string(i) + " lost its tongue to the warming lake below. ";
            p.reader.answer(address(rank), longPage);
        }
        ASSERT_TRUE(p.waitForEnd()) << c.name;
        EXPECT_EQ(p.model.phase().kind, c.end) << c.name;
        ASSERT_EQ(p.fake.chatRequests.size(), c.requests) << c.name;
        if (c.requests == 2) {
            std::string first = p.fake.chatRequests[0]["messages"][1]["content"];
            std::string second = p.fake.chatRequests[1]["messages"][1]["content"];
            EXPECT_LT(second.size(), first.size()) << c.name;
        }
        if (c.end == Kind::failed)
            EXPECT_EQ(p.model.phase().message, "The answer couldn't be written. You can still open the sources below.");
        // A failed answer must not take the sources away, since the message tells the user to open
        // them.
        EXPECT_EQ(p.model.sources().size(), 3u) << c.name;
    }
}

TEST(DeepSearchPipelineTest, EachFailureHasItsMessage)
{
    using Outcome = SearchResultsProvider::Outcome;
    struct Case {
        const char* name;
        Outcome outcome;
        // Answered in order, so entry i belongs to the address of rank i. Rows that fail at the
        // search have none.
        std::vector<std::optional<PageContent>> pages;
        const char* message;
    } cases[] = {
        { "no results", { .addresses = {} }, {}, "No search results came back for this." },
        { "the engine refused", { .error = SearchResultsError::refused }, {},
            "Brave didn't return results right now. Try again later." },
        { "the engine found nothing", { .error = SearchResultsError::noResults }, {}, "No search results came back for this." },
        { "no connection", { .failed = true }, {}, "The search didn't go through. Check your connection and try again." },
        { "every page fails", { .addresses = { address(0), address(1) } }, { std::nullopt, std::nullopt },
            "Tavro couldn't read any of the top results." },
        { "every page is too short", { .addresses = { address(0) } }, { PageContent { .text = std::string(200, 'x') } },
            "Tavro couldn't read any of the top results." },
        { "no page gives an excerpt", { .addresses = { address(0) } },
            { PageContent { .text = [] {
                // Sixty lines of six characters make 360, enough to pass the length check. The
                // page then fails one step later, because no excerpt can be taken from it.
                std::string menu;
                for (int i = 0; i < 60; ++i)
                    menu += "Menu.\n";
                return menu;
            }() } }, "Tavro couldn't read any of the top results." },
    };
    for (const auto& c : cases) {
        Pipeline p;
        p.model.run();
        p.results.answer(c.outcome);
        for (std::size_t i = 0; i < c.pages.size(); ++i)
            p.reader.answer(address(static_cast<int>(i)), c.pages[i]);
        ASSERT_TRUE(p.waitForEnd()) << c.name;
        EXPECT_EQ(p.model.phase(), (DeepSearchModel::Phase { Kind::failed, 0, c.message })) << c.name;
        // With nothing to answer from, the model server must not be asked at all.
        EXPECT_TRUE(p.fake.chatRequests.empty()) << c.name;
    }
}

TEST(DeepSearchPipelineTest, AModelThatCannotBeUsedStopsBeforeTheSearch)
{
    // A server still loading, then one that is down.
    FakeModelServer loading;
    loading.modelsStatus = 503;
    LocalModelServer server;
    server.setAddress(loading.address());
    // The server's state is found out over HTTP, so the loop has to run until it is known. A model
    // started earlier could meet a different state and give another message.
    ASSERT_TRUE(runMainLoopUntil([&] { return server.availability() == SummaryEngine::Availability::notReady; }));
    ResultsDouble results;
    ReaderDouble reader;
    // The check is made for this server and looked at by run(), which fails at once, so no wait is
    // needed before reading the message.
    DeepSearchModel first("q", results, reader, server, DeepSearchModel::standardUnavailableReason(server), "Brave");
    first.run();
    EXPECT_EQ(first.phase().message, "The local language model is still getting ready. Try again shortly.");

    std::string downAddress;
    {
        // Leaving this block shuts the server down, which gives an address that was real a moment
        // ago but has nobody listening.
        FakeModelServer gone;
        downAddress = gone.address();
    }
    server.setAddress(downAddress);
    ASSERT_TRUE(runMainLoopUntil([&] { return server.availability() == SummaryEngine::Availability::unavailable; }));
    DeepSearchModel second("q", results, reader, server, DeepSearchModel::standardUnavailableReason(server), "Brave");
    second.run();
    EXPECT_EQ(second.phase().message, "Deep Search isn't available right now.");

    // An address on another machine is never used.
    server.setAddress("http://203.0.113.5:8080");
    DeepSearchModel third("q", results, reader, server, DeepSearchModel::standardUnavailableReason(server), "Brave");
    third.run();
    EXPECT_EQ(third.phase().message, "Deep Search needs a language model running on this computer.");
    // Counted over all three models, since they share this results double.
    EXPECT_EQ(results.calls, 0);
}

TEST(DeepSearchPipelineTest, CancellingStopsEveryStepAndChangesNothingMore)
{
    // During the reads.
    {
        Pipeline p;
        p.model.run();
        p.results.answer({ .addresses = { address(0), address(1) } });
        p.reader.answer(address(0), page("Alpha"));
        p.model.cancel();
        EXPECT_EQ(p.reader.cancelled, (std::vector<std::string> { address(1) }));
        // Cancelling is not a failure: the phase stays where it was and no message is set.
        EXPECT_EQ(p.model.phase(), (DeepSearchModel::Phase { Kind::reading, 1, {} }));
        EXPECT_FALSE(p.model.isRunning());
    }
    // During the search.
    {
        Pipeline p;
        p.model.run();
        p.model.cancel();
        EXPECT_EQ(p.results.cancels, 1);
        EXPECT_EQ(p.model.phase().kind, Kind::searching);
        // Cancelled before it left the search: it may start again.
        p.model.run();
        EXPECT_EQ(p.results.calls, 2);
    }
    // During the answer: the request is stopped, the text so far stays.
    {
        Pipeline p;
        // Holding the reply open keeps the model in the middle of writing, so the cancel below
        // meets a live request.
        p.fake.replies = { { .deltas = { "The glacier " }, .holdOpen = true } };
        p.model.run();
        p.results.answer({ .addresses = { address(0) } });
        p.reader.answer(address(0), page("Alpha"));
        ASSERT_TRUE(runMainLoopUntil([&] { return !p.model.answer().empty(); }));
        std::size_t changes = p.phases.size();
        p.model.cancel();
        // Each pass sends more text, so the server is still writing after the cancel. None of it
        // may reach the answer, and the loop ends once the server has counted the closed request.
        ASSERT_TRUE(runMainLoopUntil([&] {
            p.fake.streamMore("retreated. ");
            return p.fake.closedAnswers == 1;
        })) << "the request is stopped";
        EXPECT_EQ(p.model.phase().kind, Kind::writing);
        EXPECT_EQ(p.model.answer(), "The glacier ");
        EXPECT_EQ(p.phases.size(), changes);
    }
}

TEST(DeepSearchPipelineTest, ReaderMessagesAndPageNamesAreRead)
{
    // A null or a value of the wrong type leaves its own field unset and does not reject the
    // message. Below, a body that is not an object is rejected as a whole.
    auto content = PageContent::fromMessageBody(
        nlohmann::json { { "title", "T" }, { "byline", nullptr }, { "siteName", 4 }, { "html", "<p>x</p>" } });
    ASSERT_TRUE(content);
    EXPECT_EQ(*content, (PageContent { "T", std::nullopt, std::nullopt, "<p>x</p>", "", std::nullopt }));
    EXPECT_FALSE(PageContent::fromMessageBody(nlohmann::json::array({ "title" })));

    // The rows follow the order of choice for a site's name: the trimmed name the page gives, then
    // the host it ended on, then the host asked for, then the whole address. A missing title falls
    // back to the site's name.
    struct Case {
        const char* name;
        std::string asked;
        PageContent content;
        std::string site;
        std::string title;
    } cases[] = {
        { "the site's own name", "http://www.a.example/x", { .title = " Ice ", .siteName = " Alpha " }, "Alpha", "Ice" },
        { "a blank name gives the host without www", "http://www.a.example/x", { .siteName = "  " }, "a.example", "a.example" },
        { "the address the page ended on", "http://a.example/x",
            { .title = "Ice", .url = std::string("http://www.b.example/y") }, "b.example", "Ice" },
        { "no host: the whole address", "data:text/plain,ice", { .title = "Ice" }, "data:text/plain,ice", "Ice" },
    };
    for (const auto& c : cases) {
        Pipeline p;
        p.fake.replies = { { .deltas = { "ok" } } };
        p.model.run();
        p.results.answer({ .addresses = { c.asked } });
        PageContent content = c.content;
        // The text is filled in for all rows, so that none is turned down for its length and they
        // differ in names alone.
        content.text = page("x").text;
        p.reader.answer(c.asked, content);
        ASSERT_TRUE(p.waitForEnd()) << c.name;
        ASSERT_EQ(p.model.sources().size(), 1u) << c.name;
        EXPECT_EQ(p.model.sources()[0].site, c.site) << c.name;
        EXPECT_EQ(p.model.sources()[0].title, c.title) << c.name;
    }
    // 201 characters are enough, 200 are not.
    Pipeline p;
    p.model.run();
    p.results.answer({ .addresses = { address(0) } });
    PageContent shortPage = page("Alpha");
    shortPage.text = std::string(200, 'x');
    p.reader.answer(address(0), shortPage);
    // Checked without running the loop: this was the only page, so turning it down ends the search
    // within answer().
    EXPECT_EQ(p.model.phase().kind, Kind::failed);
    Pipeline q;
    q.model.run();
    q.results.answer({ .addresses = { address(0) } });
    PageContent enough = page("Alpha");
    // One character past the limit, cut from a text of real sentences so that an excerpt can still
    // be taken from it.
    enough.text = enough.text.substr(0, 201);
    q.reader.answer(address(0), enough);
    EXPECT_EQ(q.model.sources().size(), 1u);
}

} // namespace

namespace {

// A reader that answers twice, and a provider that answers after being cancelled.
TEST(DeepSearchPipelineTest, AHandlerCalledTwiceOrAfterCancellingIsIgnored)
{
    Pipeline p;
    p.model.run();
    p.results.answer({ .addresses = { address(0), address(1) } });
    // A copy is taken from the map because answer() erases the entry and could not be called a
    // second time.
    auto handler = p.reader.pending.at(address(0));
    handler(page("Alpha"));
    handler(page("Alpha"));
    EXPECT_EQ(p.model.phase(), (DeepSearchModel::Phase { Kind::reading, 1, {} }));
    // If the repeat were counted, one page would fill two of the three places and the answer would
    // start too early.
    EXPECT_EQ(p.model.sources().size(), 1u);

    Pipeline q;
    q.model.run();
    // Copied before the cancel, which clears the double's own handler. Calling the copy afterwards
    // plays a provider that reports too late, and it must neither change the phase nor start any
    // reads.
    auto results = q.results.pending;
    q.model.cancel();
    results({ .addresses = { address(0) } });
    EXPECT_EQ(q.model.phase().kind, Kind::searching);
    EXPECT_TRUE(q.reader.asked.empty());
}

} // namespace
