// Downloads a page asks for, on real web views: the person's no refuses the
// rest of the visit (and a tab the page opens takes it over), a tab that no
// window shows keeps its question until it is shown, and downloads chosen
// from the context menu are refused only by the site's stored answer.
#include "PolicyFixture.h"

#include "engine/DownloadTaker.h"

#include <webkit/webkit.h>

#include <algorithm>

using namespace tavro;
using namespace tavro::testing;

namespace {

// The download store as the live pages see it: records what it is handed
// and cancels the engine's download when it asks where to write it.
struct DownloadTakerDouble final : DownloadTaker {
    struct Taken {
        std::optional<std::string> sourceHost;
        bool savesVideo = false;
    };
    struct Refused {
        std::string suggestedName;
        std::optional<std::string> sourceHost;
        std::string message;
    };
    std::vector<Taken> taken;
    std::vector<Refused> refused;

    void track(WebKitDownload* download, const std::optional<std::string>& sourceHost, bool savesVideo) override
    {
        taken.push_back({ sourceHost, savesVideo });
        cancelWhenAsked(download);
    }
    void recordRefused(WebKitDownload* download, const std::string& suggestedName,
        const std::optional<std::string>& sourceHost, const std::string& message) override
    {
        refused.push_back({ suggestedName, sourceHost, message });
        cancelWhenAsked(download);
    }

    // The engine takes a cancel safely when it asks where the file goes.
    static void cancelWhenAsked(WebKitDownload* download)
    {
        g_signal_connect(download, "decide-destination", G_CALLBACK(+[](WebKitDownload* download, const char*, gpointer) -> gboolean {
            webkit_download_cancel(download);
            return TRUE;
        }), nullptr);
    }
};

class DownloadQuestionTest : public PolicyTest {
protected:
    DownloadQuestionTest() { downloads = taker; }

    void SetUp() override
    {
        PolicyTest::SetUp();
        if (IsSkipped())
            return;
        for (const char* path : { "/one.zip", "/two.zip", "/three.zip" }) {
            server.route(path, TestServer::Response { .contentType = "application/zip", .body = "PK",
                .headers = { { "Content-Disposition", "attachment" } } });
        }
        for (const char* path : { "/page", "/second", "/third" })
            server.route(path, TestServer::Response { .body = page(path + 1) });
        sheets->answerDownload = [this](DownloadRequest request, std::optional<Uuid>) -> Task<bool> {
            downloadQuestions.push_back(request);
            co_return downloadAnswer;
        };
        // The moment the engine asks about a response: the session answers
        // within that same call when it refuses without a question.
        // The signal exists once the class is made, which may not have
        // happened yet in this process.
        gpointer viewClass = g_type_class_ref(WEBKIT_TYPE_WEB_VIEW);
        decidePolicy = g_signal_lookup("decide-policy", WEBKIT_TYPE_WEB_VIEW);
        g_type_class_unref(viewClass);
        responseHook = g_signal_add_emission_hook(decidePolicy, 0, noteResponse, &decidedResponses, nullptr);
    }

    void TearDown() override
    {
        if (responseHook)
            g_signal_remove_emission_hook(decidePolicy, responseHook);
        for (const auto& [watched, handler] : watchedSessions)
            g_signal_handler_disconnect(watched.get(), handler);
        PolicyTest::TearDown();
    }

    static gboolean noteResponse(GSignalInvocationHint*, guint, const GValue* values, gpointer decided)
    {
        if (g_value_get_enum(&values[2]) == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
            auto* decision = WEBKIT_RESPONSE_POLICY_DECISION(g_value_get_object(&values[1]));
            const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(decision));
            static_cast<std::vector<std::string>*>(decided)->push_back(uri ? uri : "");
        }
        return TRUE;
    }

    // Downloads the engine starts in the session's network session are
    // noted by address and cancelled before they write anything (the live
    // pages here hand a download to no store unless it was refused or is a
    // saved video).
    void watchEngineDownloads(const PageSession& session)
    {
        GRef<WebKitNetworkSession> network = GRef<WebKitNetworkSession>::retain(
            webkit_web_view_get_network_session(session.webView()->engineView()));
        for (const auto& [watched, handler] : watchedSessions) {
            if (watched.get() == network.get())
                return;
        }
        gulong handler = g_signal_connect(network.get(), "download-started",
            G_CALLBACK(+[](WebKitNetworkSession*, WebKitDownload* download, gpointer started) {
                const char* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
                static_cast<std::vector<std::string>*>(started)->push_back(uri ? uri : "");
                // Not from within this report: the engine has not set the
                // download up yet.
                g_signal_connect(download, "decide-destination",
                    G_CALLBACK(+[](WebKitDownload* download, gchar*, gpointer) -> gboolean {
                        webkit_download_cancel(download);
                        return TRUE;
                    }),
                    nullptr);
            }),
            &engineDownloads);
        watchedSessions.emplace_back(std::move(network), handler);
    }

    // The page sends itself to a download and the session settles on what
    // it showed before.
    void scriptDownload(const PageSession& session, const std::string& path)
    {
        auto decided = [&] {
            return std::count(decidedResponses.begin(), decidedResponses.end(), server.url(path));
        };
        auto before = decided();
        runScript(session, "location.href = '" + path + "';");
        ASSERT_TRUE(waitFor([&] { return decided() > before; }));
        settle(session);
    }

    // A download chosen from the page's context menu: the engine runs the
    // menu's open item after telling the session of the choice.
    void menuDownload(PageSession& session, MenuDownload kind, const std::string& path)
    {
        session.menuDownloadChosen(*session.webView(), kind);
        runScript(session, "window.open('" + path + "');");
    }

    std::shared_ptr<DownloadTakerDouble> taker = std::make_shared<DownloadTakerDouble>();
    guint decidePolicy = 0;
    gulong responseHook = 0;
    std::vector<std::string> decidedResponses;
    std::vector<std::pair<GRef<WebKitNetworkSession>, gulong>> watchedSessions;
    std::vector<std::string> engineDownloads;
    std::vector<DownloadRequest> downloadQuestions;
    bool downloadAnswer = false;
};

} // namespace

TEST_F(DownloadQuestionTest, ThePersonsNoRefusesTheRestOfTheVisitAndATabThePageOpensTakesItOver)
{
    auto session = openPage(server.url("/page"));
    watchEngineDownloads(*session);
    auto opener = entry;
    runScript(*session, "location.href = '/one.zip';");
    ASSERT_TRUE(waitFor([&] { return session->hasRefusedDownloadsThisVisit(); }));
    ASSERT_EQ(downloadQuestions.size(), 1u);
    EXPECT_EQ(downloadQuestions[0].pageHost, "127.0.0.1");
    EXPECT_FALSE(downloadQuestions[0].isForeign);
    EXPECT_EQ(pages->sitePermissions().decision(SitePermissions::Kind::downloads, "127.0.0.1"), std::nullopt)
        << "a no is never stored for the site";

    scriptDownload(*session, "/two.zip");
    EXPECT_EQ(downloadQuestions.size(), 1u) << "refused without a question on the same visit";
    EXPECT_EQ(session->committedPage.get(), address("/page"));

    // A tab the refusing page opens starts refused and keeps it through its
    // first load; its second load is a visit of its own.
    pages->openInNewTab(URLRequest { address("/second") }, *session, false, DownloadAsker::page());
    ASSERT_EQ(foregroundTabs.size(), 1u);
    auto opened = show(foregroundTabs[0]);
    ASSERT_TRUE(waitForPage(*opened, address("/second")));
    EXPECT_TRUE(opened->hasRefusedDownloadsThisVisit());
    scriptDownload(*opened, "/three.zip");
    EXPECT_EQ(downloadQuestions.size(), 1u);
    pages->loadInTab(address("/third"), *foregroundTabs[0], DownloadAsker::person());
    ASSERT_TRUE(waitForPage(*opened, address("/third")));
    EXPECT_FALSE(opened->hasRefusedDownloadsThisVisit());
    EXPECT_TRUE(session->hasRefusedDownloadsThisVisit()) << "the opener's visit goes on";

    // The person's next load in the opener starts a visit that asks again.
    show(opener);
    pages->loadInTab(address("/second"), *opener, DownloadAsker::person());
    ASSERT_TRUE(waitForPage(*session, address("/second")));
    EXPECT_FALSE(session->hasRefusedDownloadsThisVisit());
    runScript(*session, "location.href = '/two.zip';");
    ASSERT_TRUE(waitFor([&] { return downloadQuestions.size() == 2; }));
}

TEST_F(DownloadQuestionTest, ATabNoWindowShowsOwesItsQuestionUntilItIsShown)
{
    // A tab that shows a page owes nothing: its download in the background
    // is simply refused.
    auto background = openPage(server.url("/page"));
    auto backgroundEntry = entry;
    show(newTab());
    scriptDownload(*background, "/two.zip");
    EXPECT_FALSE(pages->owedDownloadQuestions().contains(backgroundEntry->tabID()));
    EXPECT_EQ(background->committedPage.get(), address("/page"));

    auto hidden = newTab();
    pages->loadInTab(address("/one.zip"), *hidden, DownloadAsker::person());
    watchEngineDownloads(*pages->session(*hidden));
    ASSERT_TRUE(waitFor([&] { return pages->owedDownloadQuestions().contains(hidden->tabID()); }));
    EXPECT_TRUE(downloadQuestions.empty());
    const auto& owed = pages->owedDownloadQuestions().at(hidden->tabID());
    EXPECT_EQ(owed.url, address("/one.zip"));
    EXPECT_EQ(owed.asker, DownloadAsker::person());

    downloadAnswer = true;
    show(hidden);
    ASSERT_TRUE(waitFor([&] { return downloadQuestions.size() == 1; }));
    EXPECT_EQ(downloadQuestions[0].pageHost, "127.0.0.1");
    EXPECT_TRUE(pages->owedDownloadQuestions().empty());
    EXPECT_EQ(pages->sitePermissions().decision(SitePermissions::Kind::downloads, "127.0.0.1"), true)
        << "the person's yes is kept for the site";
    ASSERT_TRUE(waitFor([&] { return !engineDownloads.empty(); }));
    EXPECT_EQ(engineDownloads, std::vector<std::string> { server.url("/one.zip") });
}

TEST_F(DownloadQuestionTest, MenuDownloadsAreRefusedOnlyByTheSitesStoredAnswer)
{
    // Every download reaches the store: a refused one as a refused row, the
    // others to be followed, a video as a saved video.
    enum class Outcome { refused, savedVideo, handedOn };
    using Kind = MenuDownload;
    struct Case {
        const char* name;
        std::optional<bool> stored;
        bool isPrivate;
        Kind kind;
        Outcome outcome;
    } cases[] = {
        { "a stored deny lists it as refused", false, false, Kind::linkedFile, Outcome::refused },
        { "no stored answer downloads without a question", std::nullopt, false, Kind::image, Outcome::handedOn },
        { "a private tab ignores the stored deny", false, true, Kind::linkedFile, Outcome::handedOn },
        { "an allowed video is a saved video", true, false, Kind::video, Outcome::savedVideo },
    };
    const std::string chosen = "/files/report%20one.zip";
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        taker->taken.clear();
        taker->refused.clear();
        engineDownloads.clear();
        if (row.stored)
            pages->sitePermissions().setDecision(*row.stored, SitePermissions::Kind::downloads, "127.0.0.1");
        else
            pages->sitePermissions().clearDecision(SitePermissions::Kind::downloads, "127.0.0.1");
        auto tab = std::make_shared<Tab>(Uuid::random(), std::nullopt, "New Tab", std::nullopt,
            std::chrono::system_clock::now(), std::chrono::system_clock::now(), false, row.isPrivate);
        entry = store->addTab(tab, space);
        auto session = show(entry);
        pages->loadInTab(address("/page"), *entry, DownloadAsker::person());
        host(session);
        ASSERT_TRUE(waitForPage(*session, address("/page")));
        watchEngineDownloads(*session);

        menuDownload(*session, row.kind, chosen);
        ASSERT_TRUE(waitFor([&] { return !engineDownloads.empty(); }));
        settle(*session);
        EXPECT_EQ(engineDownloads, std::vector<std::string> { server.url(chosen) }) << "started once, by the session";
        EXPECT_TRUE(downloadQuestions.empty());
        EXPECT_EQ(session->committedPage.get(), address("/page"));
        EXPECT_EQ(taker->refused.size(), row.outcome == Outcome::refused ? 1u : 0u);
        EXPECT_EQ(taker->taken.size(), row.outcome == Outcome::refused ? 0u : 1u);
        if (!taker->refused.empty()) {
            EXPECT_EQ(taker->refused[0].suggestedName, "report one.zip");
            EXPECT_EQ(taker->refused[0].sourceHost, "127.0.0.1");
            EXPECT_EQ(taker->refused[0].message, "Downloads from this site are set to Don\u2019t Allow in its site menu.");
        }
        if (!taker->taken.empty()) {
            EXPECT_EQ(taker->taken[0].sourceHost, "127.0.0.1");
            EXPECT_EQ(taker->taken[0].savesVideo, row.outcome == Outcome::savedVideo);
        }
    }
}
