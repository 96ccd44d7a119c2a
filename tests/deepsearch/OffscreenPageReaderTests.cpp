/*
 * Loads pages from a local test server into web views through OffscreenPageReader and checks what
 * comes back: the cleaned article with its metadata, or no content when the page can't be had. A
 * read takes an address and a callback that runs once, unless the read is cancelled or the reader
 * destroyed first. Tests turn the main loop until that callback has run, and those about timing
 * move hand-driven clocks instead of waiting. The last ones check how DeepSearchModel uses a
 * reader.
 */
#include "deepsearch/OffscreenPageReader.h"

#include "DeepSearchPages.h"
#include "FakeModelServer.h"
#include "support/GtkTestEnvironment.h"
#include "support/MainLoop.h"
#include "support/ManualScheduler.h"
#include "support/TestServer.h"

#include <gtest/gtest.h>
#include <webkit/webkit.h>

#include <chrono>
#include <optional>
#include <string>

using namespace tavro;

namespace {

// Real time a test waits on the main loop before it fails. It is far shorter than neverReached, so
// a read that ended just by that limit would fail the wait first.
constexpr auto longestWait = std::chrono::seconds(60);
// A time limit that no read in these tests reaches: a read that answers
// ended for its own reason.
constexpr auto neverReached = std::chrono::hours(1);

// Each part serves a check. The document title, og:title and heading differ, so a test can tell
// which one was taken. The links and the first image are relative, so an absolute address in the
// result shows that the reader resolved it. Navigation, sharing bar, aside and footer hold wording
// that must not reach the result.
const char* const articlePage = R"(<!doctype html>
<html><head><title>Document title</title>
<meta property="og:title" content="Moraine lakes">
<meta name="author" content="A. Walker">
<meta property="og:site_name" content="Ice Notes">
</head><body>
<nav><a href="/home">Home</a> <a href="/more">More pages of the site</a></nav>
<div class="share-bar"><p>Share this article with everyone you have ever met, right now.</p></div>
<article>
<h1>Lakes behind moraines</h1>
<p>A moraine lake forms where a retreating glacier leaves a ridge of rock that dams its meltwater.</p>
<p>Such lakes can burst when the ridge gives way, and the flood reaches villages far down the valley.</p>
<p>See <a href="/floods">the list of floods</a> <img src="/pictures/lake.png" alt="A lake">
<img src="data:image/png;base64,iVBORw0KGgo=" alt="inline"><img alt="no source"></p>
<script>document.title = "changed by the page";</script>
<aside>Related reading that is not part of the article at all.</aside>
</article>
<footer><p>Copyright notice and the address of the publisher of this site.</p></footer>
</body></html>)";

// What a read answered. No content is a valid answer, so the count is what tells a failed read
// from one still waiting, and it shows a second answer.
struct Read {
    int calls = 0;
    std::optional<PageContent> content;
};

class OffscreenPageReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!tavro::testing::initialiseGtkOnce())
            GTEST_SKIP() << "No display for web views";
        ASSERT_TRUE(server.isListening());
    }

    // Reads the address and waits for the answer.
    Read readOnce(OffscreenPageReader& reader, const std::string& address)
    {
        Read read;
        startRead(reader, address, read);
        EXPECT_TRUE(runMainLoopUntil([&] { return read.calls > 0; }, longestWait)) << address;
        return read;
    }

public:
    // Starts reading the address; its answers are noted in `read`.
    static void startRead(OffscreenPageReader& reader, const std::string& address, Read& read)
    {
        // The callback writes through the reference, so the caller keeps the Read alive until the
        // read has answered or been ended. The cancel function returned is dropped, which does not
        // stop the read.
        reader.read(address, [&read](std::optional<PageContent> content) {
            ++read.calls;
            read.content = std::move(content);
        });
    }

protected:
    TestServer server;
};

TEST_F(OffscreenPageReaderTest, AnArticleIsReadCleanedWithItsTitleBylineAndSite)
{
    server.route("/article", TestServer::Response { .body = articlePage });
    OffscreenPageReader reader(neverReached);
    Read read = readOnce(reader, server.url("/article"));
    ASSERT_EQ(read.calls, 1);
    ASSERT_TRUE(read.content);
    const PageContent& page = *read.content;
    EXPECT_EQ(page.title, "Moraine lakes");
    EXPECT_EQ(page.byline, "A. Walker");
    EXPECT_EQ(page.siteName, "Ice Notes");
    EXPECT_EQ(page.url, server.url("/article"));
    // Each block on its own, with the article's text only.
    EXPECT_EQ(page.text,
        "Lakes behind moraines\n\n"
        "A moraine lake forms where a retreating glacier leaves a ridge of rock that dams its meltwater.\n\n"
        "Such lakes can burst when the ridge gives way, and the flood reaches villages far down the valley.\n\n"
        "See the list of floods");
    // Links and images with absolute addresses; inline and sourceless images left out.
    EXPECT_NE(page.html.find("<a href=\"" + server.url("/floods") + "\">the list of floods</a>"), std::string::npos) << page.html;
    // Matching the whole tag shows that src and alt are all that is left on the image.
    EXPECT_NE(page.html.find("<img src=\"" + server.url("/pictures/lake.png") + "\" alt=\"A lake\">"), std::string::npos)
        << page.html;
    for (const char* absent : { "data:", "no source", "<script", "Related reading", "Share this", "Copyright", "class=" })
        EXPECT_EQ(page.html.find(absent), std::string::npos) << absent << " in " << page.html;
    EXPECT_EQ(reader.pendingReads(), 0u);
}

TEST_F(OffscreenPageReaderTest, APageWithoutAContainerIsReadFromItsBodyUnderItsDocumentTitle)
{
    // With no article element the body is the source. The br turns into one line break, while the
    // inline b leaves its sentence whole, which gives "Only a line of text." and "And another
    // one." on two lines.
    server.route("/plain", TestServer::Response {
        .body = "<title>Short notes</title><body>Only a line of text.<br>And <b>another</b> one.</body>" });
    OffscreenPageReader reader(neverReached);
    Read read = readOnce(reader, server.url("/plain"));
    ASSERT_TRUE(read.content);
    EXPECT_EQ(read.content->title, "Short notes");
    // Metadata the page lacks comes back as none, not as an empty string.
    EXPECT_EQ(read.content->byline, std::nullopt);
    EXPECT_EQ(read.content->siteName, std::nullopt);
    EXPECT_EQ(read.content->text, "Only a line of text.\nAnd another one.");
}

TEST_F(OffscreenPageReaderTest, TheAnswerNamesTheAddressTheRedirectsEndedOn)
{
    server.route("/start", TestServer::Response { .status = 302, .headers = { { "Location", "/moved" } } });
    server.route("/moved", TestServer::Response { .status = 301, .headers = { { "Location", "/article" } } });
    server.route("/article", TestServer::Response { .body = articlePage });
    OffscreenPageReader reader(neverReached);
    Read read = readOnce(reader, server.url("/start"));
    ASSERT_TRUE(read.content);
    EXPECT_EQ(read.content->url, server.url("/article"));
    EXPECT_EQ(read.content->title, "Moraine lakes");
}

TEST_F(OffscreenPageReaderTest, FailuresAnswerNoneAtOnceAndNothingIsSaved)
{
    UnheardPort unheard;
    ASSERT_NE(unheard.port(), 0);
    std::string refused = unheard.url("/page");
    server.route("/file", TestServer::Response { .contentType = "application/octet-stream",
        .body = std::string(1000, 'z'), .headers = { { "Content-Disposition", "attachment; filename=\"file.bin\"" } } });
    // The target is a file likely to exist on Linux, so a redirect followed from the web to the
    // disk could bring back content and fail the test.
    server.route("/elsewhere", TestServer::Response { .status = 302, .headers = { { "Location", "file:///etc/hostname" } } });
    struct Case {
        const char* name;
        std::string address;
    };
    const Case cases[] = {
        { "connection refused", refused },
        { "a download", server.url("/file") },
        { "a move to a local file", server.url("/elsewhere") },
        { "not a web address", "file:///etc/hostname" },
        { "not an address", "glaciers" },
    };
    // One reader takes the cases in turn, so each also shows that the failure before it left the
    // reader usable. With an hour's limit, the answers have to come from the failures themselves.
    OffscreenPageReader reader(neverReached);
    for (const auto& c : cases) {
        Read read = readOnce(reader, c.address);
        EXPECT_EQ(read.calls, 1) << c.name;
        EXPECT_EQ(read.content, std::nullopt) << c.name;
    }
    EXPECT_EQ(reader.pendingReads(), 0u);
}

// A read of a page that a server of the test's own holds back, with the
// server's and the reader's time in the test's hands; started, and asked for.
struct HeldBackRead {
    // Returns once the page's request has reached the server, so a test that then moves the
    // reader's clock knows the load is under way. The 30 seconds run on serverClock and pass only
    // when the test says so.
    explicit HeldBackRead(const std::string& path) : path(path)
    {
        server.route(path, TestServer::Response { .body = articlePage, .delay = std::chrono::seconds(30) });
        OffscreenPageReaderTest::startRead(reader, server.url(path), read);
        EXPECT_TRUE(runMainLoopUntil([&] { return requests() == 1; }, longestWait));
    }
    std::size_t requests() const { return server.requestsTo(path).size(); }

    std::string path;
    // Each clock is declared before the server or reader built with its scheduling function, so it
    // is made earlier and destroyed later than its user.
    ManualScheduler serverClock;
    TestServer server { serverClock.scheduleFunction() };
    ManualScheduler readerClock;
    OffscreenPageReader reader { OffscreenPageReader::standardTimeout, readerClock.scheduleFunction() };
    Read read;
};

TEST_F(OffscreenPageReaderTest, ASlowPageTimesOutAndItsLateTextChangesNothing)
{
    HeldBackRead slow("/slow");
    // One millisecond short of the limit there must be no answer, and the next millisecond must
    // bring it. The main loop is not turned in between, so the timer itself has to answer.
    slow.readerClock.advance(OffscreenPageReader::standardTimeout - std::chrono::milliseconds(1));
    EXPECT_EQ(slow.read.calls, 0);
    slow.readerClock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(slow.read.calls, 1);
    EXPECT_EQ(slow.read.content, std::nullopt);
    EXPECT_EQ(slow.reader.pendingReads(), 0u);

    // The page comes after all; by the end of a later read it would have
    // been posted, and the ended read is not answered again.
    slow.serverClock.fireAll();
    server.route("/article", TestServer::Response { .body = articlePage });
    // Uses the reader that timed out, with the fixture's own server, whose page is not held back.
    // It also shows that a timeout leaves the reader working.
    Read later = readOnce(slow.reader, server.url("/article"));
    EXPECT_TRUE(later.content);
    EXPECT_EQ(slow.read.calls, 1);
}

TEST_F(OffscreenPageReaderTest, APageThatDoesNotBeginToArriveIsAskedForAgainOnceAndAnswersOnce)
{
    HeldBackRead silent("/silent");
    // Reaching the stall limit with nothing received makes the reader ask again. The read stays
    // open meanwhile, so the count of calls is still zero.
    silent.readerClock.advance(OffscreenPageReader::stallLimit);
    ASSERT_TRUE(runMainLoopUntil([&] { return silent.requests() == 2; }, longestWait));
    EXPECT_EQ(silent.read.calls, 0);

    // Both answers come; the page asked for again is the one read. It is
    // not asked for a third time.
    silent.serverClock.fireAll();
    ASSERT_TRUE(runMainLoopUntil([&] { return silent.read.calls > 0; }, longestWait));
    ASSERT_TRUE(silent.read.content);
    EXPECT_EQ(silent.read.content->title, "Moraine lakes");
    // A timer left running after the answer would fire within this full time limit and show as a
    // second call or a third request.
    silent.readerClock.advance(OffscreenPageReader::standardTimeout);
    EXPECT_EQ(silent.read.calls, 1);
    EXPECT_EQ(silent.requests(), 2u);
    EXPECT_EQ(silent.reader.pendingReads(), 0u);
}

TEST_F(OffscreenPageReaderTest, ACancelledReadNeverAnswersAndAGoneReaderEndsItsReads)
{
    // A server with its own clock, so that both pages stay unanswered while one read is ended by
    // its cancel function and the other by the reader's destruction.
    ManualScheduler serverClock;
    TestServer slowServer(serverClock.scheduleFunction());
    slowServer.route("/slow", TestServer::Response { .body = articlePage, .delay = std::chrono::seconds(30) });
    server.route("/article", TestServer::Response { .body = articlePage });
    int calls = 0;
    auto reader = std::make_unique<OffscreenPageReader>(neverReached);
    CancelFunction cancel = reader->read(slowServer.url("/slow"), [&](std::optional<PageContent>) { ++calls; });
    reader->read(slowServer.url("/slow?second"), [&](std::optional<PageContent>) { ++calls; });
    // requestsTo leaves the query out, so both reads are counted under /slow while their addresses
    // still differ.
    ASSERT_TRUE(runMainLoopUntil([&] { return slowServer.requestsTo("/slow").size() == 2; }, longestWait));
    cancel();
    EXPECT_EQ(reader->pendingReads(), 1u);
    reader.reset();
    cancel(); // harmless after the reader has gone
    serverClock.fireAll();
    // A later read of its own proves the main loop has carried the pages on.
    OffscreenPageReader other(neverReached);
    Read read = readOnce(other, server.url("/article"));
    EXPECT_TRUE(read.content);
    EXPECT_EQ(calls, 0);
}

TEST_F(OffscreenPageReaderTest, APageCanNeitherOpenWindowsNorAskForPermissionsNorStopTheRead)
{
    // The script stands before the paragraph, and alert and confirm block it until they are
    // closed. Unless the reader deals with them, the paragraph is not parsed and the read gets no
    // text. An opened window would ask this server for /article, which is how it would be noticed.
    server.route("/pushy", TestServer::Response { .body = R"(<title>Pushy</title><body>
<script>
window.open("/article");
alert("Wait!");
confirm("Really?");
navigator.geolocation.getCurrentPosition(() => {}, () => {});
</script><p>What the page says once its dialogs are over.</p></body>)" });
    server.route("/article", TestServer::Response { .body = articlePage });
    OffscreenPageReader reader(neverReached);
    Read read = readOnce(reader, server.url("/pushy"));
    ASSERT_TRUE(read.content);
    EXPECT_EQ(read.content->text, "What the page says once its dialogs are over.");
    EXPECT_TRUE(server.requestsTo("/article").empty());
}

TEST_F(OffscreenPageReaderTest, DeepSearchAnswersFromThePagesItReadOffScreen)
{
    for (const char* site : { "Alpha", "Gamma", "Delta" })
        server.route(std::string("/") + site, TestServer::Response { .body = tavro::testing::glacierPage(site) });
    server.route("/short", TestServer::Response { .body = "<p>Too short to use.</p>" });
    tavro::testing::FakeModelServer fake;
    fake.replies = { { .deltas = { "The glacier retreated by several kilometres (Alpha).", "" } } };
    LocalModelServer modelServer;
    modelServer.setAddress(fake.address());
    // The short page and the missing one are skipped; the three others are read.
    tavro::testing::FixedResults results({ server.url("/Alpha"), server.url("/short"), server.url("/nowhere-at-all"),
        server.url("/Gamma"), server.url("/Delta") });
    server.route("/nowhere-at-all", TestServer::Response { .status = 500, .body = "" });
    OffscreenPageReader reader(neverReached);
    // The function gives the reason a search can't run; returning none lets it go ahead.
    DeepSearchModel model("glacier retreat", results, reader, modelServer, [] { return std::nullopt; }, "Brave");
    model.run();
    ASSERT_TRUE(runMainLoopUntil([&] { return !model.isRunning(); }, longestWait));
    EXPECT_EQ(model.phase().kind, DeepSearchModel::Phase::Kind::done) << model.phase().message;
    std::vector<std::string> sites;
    for (const auto& source : model.sources())
        sites.push_back(source.site + " " + source.url);
    // The pages used keep the order of the search results, Alpha, Gamma, Delta, with the two
    // skipped ones closed up.
    EXPECT_EQ(sites, (std::vector<std::string> { "Alpha " + server.url("/Alpha"), "Gamma " + server.url("/Gamma"),
                         "Delta " + server.url("/Delta") }));
    // The empty last piece of the stream must leave the answer as it was.
    EXPECT_EQ(model.answer(), "The glacier retreated by several kilometres (Alpha).");
    EXPECT_EQ(reader.pendingReads(), 0u);
}

TEST_F(OffscreenPageReaderTest, TheReaderGetsReadyAsTheSearchStartsAndOnlyThen)
{
    // Counts the preparations, and whether the search had been asked by then.
    struct Reader final : DeepSearchPageReader {
        CancelFunction read(const std::string&, std::function<void(std::optional<PageContent>)>) override { return [] {}; }
        void prepare() override { ++prepared; }
        int prepared = 0;
    };
    // Notes how many preparations there had been when the search was asked. It starts at -1, so 0
    // would mean a search asked before the reader was prepared, and -1 one that was not asked at
    // all. It does not answer, so the model goes no further.
    struct Results final : SearchResultsProvider {
        CancelFunction results(const std::string&, std::function<void(Outcome)>) override
        {
            preparedBeforeSearch = reader->prepared;
            return [] {};
        }
        Reader* reader = nullptr;
        int preparedBeforeSearch = -1;
    };
    LocalModelServer modelServer;
    for (bool available : { false, true }) {
        Reader reader;
        Results results;
        results.reader = &reader;
        DeepSearchModel model("q", results, reader, modelServer,
            [available]() -> std::optional<std::string> {
                if (available)
                    return std::nullopt;
                return "Deep Search is off.";
            },
            "Brave");
        model.run();
        // When the search is available, run prepares the reader once and then asks for results,
        // giving 1 and 1. When it is not, run stops before both, giving 0 and -1.
        EXPECT_EQ(reader.prepared, available ? 1 : 0);
        EXPECT_EQ(results.preparedBeforeSearch, available ? 1 : -1);
        model.cancel();
    }

    // The real reader finishes preparing on the main loop, so the test waits for it. The read that
    // follows shows that a prepared reader still answers.
    OffscreenPageReader reader(neverReached);
    reader.prepare();
    ASSERT_TRUE(runMainLoopUntil([&] { return reader.isPrepared(); }, longestWait));
    server.route("/article", TestServer::Response { .body = articlePage });
    EXPECT_TRUE(readOnce(reader, server.url("/article")).content);
}

} // namespace
