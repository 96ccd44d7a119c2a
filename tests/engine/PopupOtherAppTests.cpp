// A pop-up attached to its tab has no tab of its own, yet the person may let
// it open another app: it asks in its own prompt turn, and a yes opens the app.
#include "PolicyFixture.h"

#include "engine/PageSessionTesting.h"

using namespace tavro;
using namespace tavro::testing;

TEST_F(PolicyTest, AnAttachedPopupsLinkToAnotherAppOpensItWhenThePersonSaysYes)
{
    server.route("/opener", TestServer::Response { .body = page("Opener") });
    server.route("/popup", TestServer::Response { .body = page("Popup") });
    auto session = openPage(server.url("/opener"));
    PageSessionTesting::standInForThePerson(*session);
    runScript(*session, "window.open('/popup', 'x', 'width=400,height=300')");
    ASSERT_TRUE(waitFor([&] { return pages->attachedPopup(*entry).has_value(); }));
    auto popup = pages->attachedPopup(*entry)->session;
    ASSERT_TRUE(pages->isAttachedPopup(*popup));

    auto meeting = *Url::parse("zoommtg://meet.example/join?id=7");
    struct Row {
        bool answer;
        size_t opened;
    } rows[] = { { false, 0 }, { true, 1 } };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.answer ? "yes" : "no");
        openAnswer = row.answer;
        openQuestions.clear();
        openedElsewhere.clear();
        pages->openInOtherApp(*popup, meeting);
        ASSERT_TRUE(waitFor([&] { return openQuestions.size() == 1; }));
        // The answer's consequences are done by the time the page answers a script.
        settle(*session);
        EXPECT_EQ(openedElsewhere.size(), row.opened);
        if (row.opened)
            EXPECT_EQ(openedElsewhere.back(), meeting);
    }
}
