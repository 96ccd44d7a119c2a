// A main-frame page that arrives with no response at all, on real web views:
// the session loads the same address once more, keeping what the first
// attempt showed and who asked for it, and shows its own failure only when
// the second attempt comes back empty too.
#include "engine/PageSessionFixture.h"
#include "engine/PageSessionTesting.h"

#include <webkit/webkit.h>

using namespace tavro;
using namespace tavro::testing;

namespace {

constexpr const char* missingMessage = "The site didn't send this page. Try loading it again.";

// Every value a session's observed field takes, in order.
template <typename T>
class Recorded {
public:
    template <typename Field>
    explicit Recorded(Field& field)
        : connection_(field.changed.connect([this, &field] { values.push_back(field.get()); }))
    {
    }
    ~Recorded() { connection_.disconnect(); }
    std::vector<T> values;

private:
    sigc::connection connection_;
};

} // namespace

TEST_F(PageSessionTest, AMissingResponseIsLoadedAgainOnceAsThePersonsLoadAndThePageArrives)
{
    server.route("/page", TestServer::Response { .body = page("Arrived") });
    server.route("/later", TestServer::Response { .body = page("Later") });
    auto entry = newTab();
    auto session = show(entry);
    PageSessionTesting::dropMainFrameResponses(*session, 1);
    Recorded<std::optional<Url>> shown(session->url);
    Recorded<std::optional<TabLoadFailure>> failures(session->failure);

    pages->loadInTab(address("/page"), *entry, DownloadAsker::person());
    host(session);
    ASSERT_TRUE(waitForPage(*session, address("/page")));
    ASSERT_TRUE(waitFor([&] { return session->title.get() == "Arrived"; }));

    EXPECT_EQ(server.requestsTo("/page").size(), 2u) << "asked for once more, not again after that";
    EXPECT_FALSE(session->failure.get());
    for (const auto& failure : failures.values)
        EXPECT_FALSE(failure) << "no failure showed on the way: " << failure->message;
    for (const auto& address : shown.values)
        EXPECT_EQ(address, this->address("/page")) << "the address bar kept the address through the second try";
    EXPECT_FALSE(PageSessionTesting::personsLoad(*session).isWatching()) << "the person's load arrived";
    EXPECT_EQ(store->tab(*entry)->url(), address("/page"));

    // The page that arrived closed the matter: the next load whose response
    // goes missing has its own second try rather than a failure at once.
    PageSessionTesting::dropMainFrameResponses(*session, 1);
    pages->loadInTab(address("/later"), *entry, DownloadAsker::person());
    ASSERT_TRUE(waitForPage(*session, address("/later")));
    EXPECT_EQ(server.requestsTo("/later").size(), 2u);
    EXPECT_FALSE(session->failure.get());
    EXPECT_TRUE(session->canGoBack.get());
}

TEST_F(PageSessionTest, AResponseMissingTwiceShowsTheFailureInPlaceOfThePageAndTryingAgainLoadsIt)
{
    server.route("/first", TestServer::Response { .body = page("First") });
    server.route("/page", TestServer::Response { .body = page("Arrived") });
    auto entry = newTab();
    auto session = show(entry);
    // Over a page already shown, and in a tab that shows nothing yet.
    for (bool overAPage : { true, false }) {
        SCOPED_TRACE(overAPage ? "over a page" : "in an empty tab");
        if (overAPage) {
            pages->loadInTab(address("/first"), *entry, DownloadAsker::person());
            host(session);
            ASSERT_TRUE(waitForPage(*session, address("/first")));
        } else {
            entry = newTab();
            session = show(entry);
        }
        size_t before = server.requestsTo("/page").size();
        PageSessionTesting::dropMainFrameResponses(*session, 2);
        pages->loadInTab(address("/page"), *entry, DownloadAsker::person());
        host(session);
        ASSERT_TRUE(waitFor([&] { return session->failure.get().has_value(); }));
        ASSERT_TRUE(waitFor([&] {
            return !session->loadingAsRead.get() && session->webView() && !session->webView()->isLoading();
        }));
        EXPECT_EQ(session->failure.get()->message, missingMessage);
        EXPECT_EQ(session->failure.get()->url, address("/page"));
        EXPECT_FALSE(session->isAwaitingFirstPaint.get()) << "the pane stops waiting for a first paint";
        EXPECT_FALSE(PageSessionTesting::personsLoad(*session).isWatching()) << "the person's load ended";
        if (overAPage) {
            // A request the page sends now reaches the server after any
            // third try would have.
            ASSERT_TRUE(roundTrip(*session));
            EXPECT_EQ(session->committedPage.get(), address("/first")) << "the earlier page stayed";
        }
        EXPECT_EQ(server.requestsTo("/page").size(), before + 2) << "two tries, no third";
        EXPECT_EQ(session->failure.get()->message, missingMessage) << "the cancelled load did not replace it";

        // The person tries again; this time the site answers.
        pages->loadInTab(address("/page"), *entry, DownloadAsker::person());
        ASSERT_TRUE(waitForPage(*session, address("/page")));
        EXPECT_FALSE(session->failure.get());
        EXPECT_EQ(server.requestsTo("/page").size(), before + 3);
    }
}

TEST_F(PageSessionTest, APagesOwnMoveWhoseResponseGoesMissingIsLoadedAgainAsThePagesMove)
{
    server.route("/start", TestServer::Response { .body = page("Start") });
    server.route("/next", TestServer::Response { .body = page("Next") });
    auto entry = newTab();
    auto session = show(entry);
    // The page's moves count as the person's clicks, so the move goes out.
    PageSessionTesting::standInForThePerson(*session);
    pages->loadInTab(address("/start"), *entry, DownloadAsker::person());
    host(session);
    ASSERT_TRUE(waitForPage(*session, address("/start")));

    PageSessionTesting::dropMainFrameResponses(*session, 1);
    webkit_web_view_evaluate_javascript(session->webView()->engineView(), "location.href = '/next';", -1, nullptr,
        nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(waitForPage(*session, address("/next")));
    EXPECT_EQ(server.requestsTo("/next").size(), 2u);
    EXPECT_FALSE(session->failure.get());
    EXPECT_EQ(session->url.get(), address("/next"));
    EXPECT_FALSE(PageSessionTesting::personsLoad(*session).isWatching()) << "the page's move is not the person's load";
    EXPECT_TRUE(session->canGoBack.get());
}
