/*
 * Runs LocalModelServer against a real HTTP server in the same process and checks which addresses
 * it accepts, how it reports availability, and how it streams, fails and cancels answers. Client
 * and fake share one main loop, so a test sets an address or starts a stream, then turns the loop
 * until the state or callback it waits for shows up. The fake's counters and recorded requests
 * tell what was really sent. A check with no loop turn before it expects its result synchronously.
 */
#include "deepsearch/LocalModelServer.h"

#include "FakeModelServer.h"
#include "platform/UserDefaults.h"
#include "support/MainLoop.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace tavro;
using tavro::testing::FakeModelServer;
using Availability = SummaryEngine::Availability;
using Failure = LocalModelServer::Failure;

namespace {

TEST(LocalModelServerTest, OnlyAnAddressOnThisComputerIsUsed)
{
    using Endpoint = LocalModelServer::Endpoint;
    struct Case {
        const char* address;
        std::optional<Endpoint> endpoint;
    } cases[] = {
        { "http://127.0.0.1:8080", Endpoint { "http://127.0.0.1:8080", "" } },
        { "http://127.3.4.5:8080/", Endpoint { "http://127.3.4.5:8080", "" } },
        { " http://[::1]:11434 ", Endpoint { "http://[::1]:11434", "" } },
        { "http://LOCALHOST:11434/api", Endpoint { "http://127.0.0.1:11434/api", "" } },
        { "https://127.0.0.1", Endpoint { "https://127.0.0.1", "" } },
        { "unix:/run/model.sock", Endpoint { "http://localhost", "/run/model.sock" } },
        // Everything else could reach another machine.
        { "", std::nullopt },
        { "http://192.168.1.20:8080", std::nullopt },
        { "http://10.0.0.1:8080", std::nullopt },
        { "http://[::2]:8080", std::nullopt },
        { "http://model.example:8080", std::nullopt },
        { "http://localhost.example:8080", std::nullopt },
        { "http://127.0.0.1.example:8080", std::nullopt },
        { "http://user@127.0.0.1:8080", std::nullopt },
        { "ftp://127.0.0.1", std::nullopt },
        { "127.0.0.1:8080", std::nullopt },
        { "unix:model.sock", std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(LocalModelServer::loopbackEndpoint(c.address), c.endpoint) << c.address;
}

TEST(LocalModelServerTest, AvailabilityIsProbedAndExplained)
{
    FakeModelServer fake;
    LocalModelServer server;
    EXPECT_EQ(server.availability(), Availability::notEligible);
    EXPECT_EQ(SummaryEngine::unavailableReason(server.availability()),
        "Deep Search needs a language model running on this computer.");

    // An address on another machine is refused without a request.
    server.setAddress("http://192.0.2.1:8080");
    EXPECT_EQ(server.availability(), Availability::notEligible);
    EXPECT_EQ(server.stream("q", {}, nullptr, nullptr), nullptr);

    // Set before the address, so that the first probe already meets the 503. That status means a
    // server that is there but still loading, unlike the 500 further down, which counts as
    // unavailable.
    fake.modelsStatus = 503;
    server.setAddress(fake.address());
    ASSERT_TRUE(runMainLoopUntil([&] { return server.availability() == Availability::notReady; }));
    EXPECT_EQ(SummaryEngine::unavailableReason(server.availability()),
        "The local language model is still getting ready. Try again shortly.");

    fake.modelsStatus = 200;
    // Connected only now, so the count covers just the step from notReady to available. One change
    // means that the probe under way is not announced as a state of its own.
    int changes = 0;
    server.availabilityChanged.connect([&] { ++changes; });
    server.refreshAvailability();
    ASSERT_TRUE(runMainLoopUntil([&] { return server.availability() == Availability::available; }));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(SummaryEngine::unavailableReason(server.availability()), std::nullopt);

    server.setEnabled(false);
    EXPECT_EQ(server.availability(), Availability::turnedOff);
    EXPECT_EQ(SummaryEngine::unavailableReason(server.availability()),
        "Turn on the local language model in Settings to use Deep Search.");
    // Turning the server back on must ask again instead of reusing what was known before, and must
    // ask just once.
    int probes = fake.modelRequests;
    server.setEnabled(true);
    ASSERT_TRUE(runMainLoopUntil([&] { return server.availability() == Availability::available; }));
    EXPECT_EQ(fake.modelRequests, probes + 1);

    fake.modelsStatus = 500;
    server.refreshAvailability();
    ASSERT_TRUE(runMainLoopUntil([&] { return server.availability() == Availability::unavailable; }));
    EXPECT_EQ(SummaryEngine::unavailableReason(server.availability()), "Deep Search isn't available right now.");
}

TEST(LocalModelServerTest, TheAddressFollowsTheSetting)
{
    FakeModelServer fake;
    auto defaults = UserDefaults::inMemory("model-address-test");
    // Stored before the server exists, so it has to be picked up by reading the setting when
    // following begins, not by a change notice.
    defaults->set(LocalModelServer::addressKey, fake.address());
    auto server = std::make_unique<LocalModelServer>();
    server->followAddressSetting(defaults);
    // Read at once.
    ASSERT_TRUE(runMainLoopUntil([&] { return server->availability() == Availability::available; }));

    // Each value that is not an address on this computer means none; a
    // stored value of another type too.
    for (nlohmann::json stored : { nlohmann::json("http://192.0.2.1:8080"), nlohmann::json(8080),
             nlohmann::json("not an address"), nlohmann::json("") }) {
        // Each round starts from a working address. Without this the second round would find
        // notEligible left over from the first and prove nothing.
        defaults->set(LocalModelServer::addressKey, fake.address());
        ASSERT_TRUE(runMainLoopUntil([&] { return server->availability() == Availability::available; }));
        defaults->set(LocalModelServer::addressKey, stored);
        // The loop has not turned since the value was stored, so the change must be followed
        // inside set itself. The number 8080 has to be taken as no address instead of throwing on
        // its type.
        EXPECT_EQ(server->availability(), Availability::notEligible) << stored.dump();
        EXPECT_EQ(server->stream("q", {}, nullptr, nullptr), nullptr) << stored.dump();
    }

    // Other keys change nothing; removing the setting leaves no address.
    defaults->set(LocalModelServer::addressKey, fake.address());
    ASSERT_TRUE(runMainLoopUntil([&] { return server->availability() == Availability::available; }));
    int probes = fake.modelRequests;
    defaults->set("deepSearch.somethingElse", true);
    EXPECT_EQ(fake.modelRequests, probes);
    defaults->remove(LocalModelServer::addressKey);
    EXPECT_EQ(server->availability(), Availability::notEligible);

    // A change after the server has gone reaches nothing.
    server.reset();
    // Nothing is expected here but survival: an observer that outlived the server would be called
    // with a destroyed object.
    defaults->set(LocalModelServer::addressKey, fake.address());
}

TEST(LocalModelServerTest, AServerThatIsDownIsUnavailable)
{
    std::string address;
    {
        // Lives just long enough to be given a port. Once it is closed, a connection there is
        // refused instead of left waiting.
        FakeModelServer gone;
        address = gone.address();
    }
    LocalModelServer server;
    server.setAddress(address);
    ASSERT_TRUE(runMainLoopUntil([&] { return server.availability() == Availability::unavailable; }));

    // The outer optional tells whether the callback has come, the inner one how the answer ended,
    // where no failure means success. One level could not tell a success from a callback still
    // awaited.
    std::optional<std::optional<Failure>> finished;
    auto answer = server.stream("q", { { "A", "a", "x" } }, nullptr, [&](auto failure) { finished = failure; });
    ASSERT_NE(answer, nullptr);
    ASSERT_TRUE(runMainLoopUntil([&] { return finished.has_value(); }));
    EXPECT_EQ(*finished, Failure::failed);
}

// What one stream reported. The finishes are counted apart from the outcome, because a second call
// would just overwrite the first.
struct StreamResult {
    std::vector<std::string> snapshots;
    std::optional<std::optional<Failure>> finished;
    int finishes = 0;
};

// Both callbacks hold a reference to the result, so it has to outlive the stream. The tests
// declare it before the answer, which is then destroyed first.
std::shared_ptr<LocalModelServer::Answer> streamInto(LocalModelServer& server, StreamResult& result)
{
    return server.stream("glacier melt", { { "Glacier Lab", "Ice", "The ice melts." } },
        [&](const std::string& text) { result.snapshots.push_back(text); },
        [&](std::optional<Failure> failure) {
            result.finished = failure;
            ++result.finishes;
        });
}

TEST(LocalModelServerTest, TheAnswerStreamsAsGrowingSnapshots)
{
    FakeModelServer fake;
    // Three pieces become three snapshots, each the whole text so far: "The ice ", then "The ice
    // melts." with its blank line, then both with the bullet. The fake sends the events in one
    // body, so the client has to split them itself, and the closing [DONE] may not show up as
    // text.
    fake.replies = { { .deltas = { "The ice ", "melts.\n\n", "\xE2\x80\xA2 It lost 2 km (Glacier Lab)" } } };
    LocalModelServer server;
    server.setAddress(fake.address());
    ASSERT_TRUE(runMainLoopUntil([&] { return server.availability() == Availability::available; }));

    StreamResult result;
    auto answer = streamInto(server, result);
    ASSERT_TRUE(runMainLoopUntil([&] { return result.finished.has_value(); }));
    EXPECT_EQ(*result.finished, std::nullopt);
    EXPECT_EQ(result.snapshots, (std::vector<std::string> { "The ice ", "The ice melts.\n\n",
                                    "The ice melts.\n\n\xE2\x80\xA2 It lost 2 km (Glacier Lab)" }));

    ASSERT_EQ(fake.chatRequests.size(), 1u);
    const auto& request = fake.chatRequests[0];
    EXPECT_EQ(request["model"], "test-model") << "the model the server lists";
    EXPECT_EQ(request["temperature"], 0.3);
    EXPECT_EQ(request["max_tokens"], 500);
    EXPECT_EQ(request["stream"], true);
    ASSERT_EQ(request["messages"].size(), 2u);
    EXPECT_EQ(request["messages"][0]["role"], "system");
    EXPECT_EQ(request["messages"][0]["content"], SummaryEngine::instructions());
    EXPECT_EQ(request["messages"][1]["role"], "user");
    EXPECT_EQ(request["messages"][1]["content"],
        SummaryEngine::prompt("glacier melt", { { "Glacier Lab", "Ice", "The ice melts." } }));
    // Cancelling an answer that has already finished must not report an end a second time.
    answer->cancel();
    EXPECT_EQ(result.finishes, 1);
}

TEST(LocalModelServerTest, AUnixSocketIsReachedWithoutTheNetwork)
{
    tavro::testing::TemporaryDirectory folder;
    std::string path = (folder.path() / "model.sock").string();
    FakeModelServer fake(path);
    fake.replies = { { .deltas = { "Over ", "the socket." } } };
    LocalModelServer server;
    server.setAddress("unix:" + path);
    ASSERT_TRUE(runMainLoopUntil([&] { return server.availability() == Availability::available; }));
    StreamResult result;
    auto answer = streamInto(server, result);
    ASSERT_TRUE(runMainLoopUntil([&] { return result.finished.has_value(); }));
    EXPECT_EQ(*result.finished, std::nullopt);
    EXPECT_EQ(result.snapshots.back(), "Over the socket.");
}

TEST(LocalModelServerTest, ErrorAnswersAreToldApart)
{
    // Status and body count together. A 400 is contextExceeded when its error names the context
    // limit, as the first two rows do in different ways, but a message about the context under a
    // 500 is a plain failure.
    struct Case {
        const char* name;
        unsigned status;
        const char* body;
        Failure failure;
    } cases[] = {
        { "llama.cpp's context error", 400,
            R"({"error":{"code":400,"message":"the request exceeds the available context size, try increasing it","type":"exceed_context_size_error"}})",
            Failure::contextExceeded },
        { "the usual code", 400, R"({"error":{"message":"too many tokens","code":"context_length_exceeded"}})",
            Failure::contextExceeded },
        { "another bad request", 400, R"({"error":{"message":"invalid temperature"}})", Failure::failed },
        { "a server error that names the context", 500, R"({"error":{"message":"context exceeded"}})", Failure::failed },
        { "loading", 503, R"({"error":{"message":"Loading model"}})", Failure::notReady },
    };
    for (const auto& c : cases) {
        FakeModelServer fake;
        fake.replies = { { .status = c.status, .errorBody = c.body } };
        LocalModelServer server;
        server.setAddress(fake.address());
        // The stream starts without waiting for a probe. The model list would answer 200 here, so
        // notReady in the loading row has to come from the chat answer.
        StreamResult result;
        auto answer = streamInto(server, result);
        ASSERT_TRUE(runMainLoopUntil([&] { return result.finished.has_value(); })) << c.name;
        EXPECT_EQ(*result.finished, c.failure) << c.name;
        EXPECT_TRUE(result.snapshots.empty()) << c.name;
    }
}

TEST(LocalModelServerTest, CancellingStopsTheRequestAndCallsNothingMore)
{
    FakeModelServer fake;
    fake.replies = { { .deltas = { "The ice " }, .holdOpen = true } };
    LocalModelServer server;
    server.setAddress(fake.address());
    StreamResult result;
    auto answer = streamInto(server, result);
    ASSERT_TRUE(runMainLoopUntil([&] { return !result.snapshots.empty(); }));
    EXPECT_EQ(fake.heldAnswers(), 1);
    answer->cancel();
    // The fake learns that the client has gone when a write fails, so each pass sends another
    // event until the disconnect is counted.
    ASSERT_TRUE(runMainLoopUntil([&] {
        fake.streamMore("more ");
        return fake.closedAnswers == 1;
    })) << "the connection is closed";
    // The events sent after the cancel add no snapshot, and a cancelled stream does not report an
    // end, not even as a failure.
    EXPECT_FALSE(result.finished.has_value());
    EXPECT_EQ(result.snapshots.size(), 1u);
}

} // namespace
