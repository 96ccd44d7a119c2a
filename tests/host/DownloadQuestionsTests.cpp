// The live pages' download and capture questions for page sessions without
// web views, with the person's answers held until the test gives them.
#include "LivePagesFixture.h"

#include "engine/PageSession.h"
#include "engine/PageSessionTesting.h"
#include "site/SitePermissionStore.h"
#include "support/MainLoop.h"

using namespace tavro;
using namespace tavro::testing;

namespace {

using Kind = SitePermissions::Kind;

DownloadRequest download(bool followsARealClick = false, bool isForeign = false)
{
    DownloadRequest request;
    request.filename = "file.zip";
    request.pageHost = "site.example";
    request.isForeign = isForeign;
    request.followsARealClick = followsARealClick;
    return request;
}

class DownloadQuestionsTest : public LivePagesFixture {
protected:
    std::shared_ptr<BrowserStore> store = makeStore();
    std::shared_ptr<LivePages> pages = makeLivePages(store);
    std::shared_ptr<PageSheetsDouble> sheets = std::make_shared<PageSheetsDouble>();
    Uuid space = store->spaces()[0]->id();
    std::set<Uuid> shown;
    // The person's open sheets, oldest first, and what each asked.
    std::vector<Promise<std::optional<bool>>> openSheets;
    std::vector<DownloadRequest> downloadQuestions;
    std::vector<CaptureRequest> captureQuestions;

    void SetUp() override
    {
        windows->shownEntries = [this] { return shown; };
        pages->setSheets(sheets);
        sheets->answerDownload = [this](DownloadRequest request, std::optional<Uuid>) -> Task<bool> {
            downloadQuestions.push_back(request);
            std::function<void(Promise<std::optional<bool>>)> start = [this](auto sheet) { openSheets.push_back(sheet); };
            auto answer = co_await withCallback<std::optional<bool>>(std::move(start));
            co_return answer && *answer == true;
        };
        sheets->answerCapture = [this](CaptureRequest request, std::optional<Uuid>) -> Task<std::optional<bool>> {
            captureQuestions.push_back(request);
            std::function<void(Promise<std::optional<bool>>)> start = [this](auto sheet) { openSheets.push_back(sheet); };
            auto answer = co_await withCallback<std::optional<bool>>(std::move(start));
            co_return answer.value_or(std::nullopt);
        };
    }

    std::shared_ptr<SidebarEntry> tabAt(const char* address, bool isShown = true)
    {
        auto entry = store->addTab(makeTab(address), space);
        if (isShown)
            shown.insert(entry->id());
        return entry;
    }
    std::shared_ptr<PageSession> page(const std::shared_ptr<SidebarEntry>& entry) { return pages->session(*entry); }

    // The flow's answer once it came: none while a sheet waits.
    using Answer = std::shared_ptr<std::optional<bool>>;
    Answer ask(const std::shared_ptr<PageSession>& asking, DownloadRequest request)
    {
        auto answer = std::make_shared<std::optional<bool>>();
        std::weak_ptr<PageSession> weakPage = asking;
        flows.push_back(spawn([this, answer, weakPage, request]() -> Task<void> {
            auto flow = pages->askAboutDownload(weakPage, request);
            *answer = co_await std::move(flow);
        }));
        runQueuedWork();
        return answer;
    }
    Answer askCapture(const std::shared_ptr<PageSession>& asking, CaptureRequest request)
    {
        auto answer = std::make_shared<std::optional<bool>>();
        std::weak_ptr<PageSession> weakPage = asking;
        flows.push_back(spawn([this, answer, weakPage, request]() -> Task<void> {
            auto flow = pages->askAboutCapture(weakPage, request);
            *answer = co_await std::move(flow);
        }));
        runQueuedWork();
        return answer;
    }
    // The person answers the oldest open sheet.
    void answer(std::optional<bool> given)
    {
        ASSERT_FALSE(openSheets.empty());
        auto sheet = openSheets.front();
        openSheets.erase(openSheets.begin());
        sheet.resolve(given);
    }
    std::optional<bool> settled(const Answer& answer)
    {
        runMainLoopUntil([&] { return answer->has_value(); });
        return *answer;
    }

    void TearDown() override
    {
        for (const auto& flow : flows)
            flow.cancel();
        runQueuedWork();
    }

    std::vector<TaskHandle> flows;
};

} // namespace

TEST_F(DownloadQuestionsTest, OnlyThePagesOwnDownloadsOfAnOrdinaryTabUseAndKeepTheSitesAnswer)
{
    struct Case {
        const char* name;
        std::optional<bool> stored;
        bool isPrivate;
        DownloadRequest request;
        std::optional<bool> personsAnswer; // none: no sheet expected
        bool allowed;
        std::optional<bool> storedAfter;
    } cases[] = {
        { "a stored allow", true, false, download(), std::nullopt, true, true },
        { "a stored deny refuses even a real click", false, false, download(true), std::nullopt, false, false },
        { "nothing stored: a yes is kept", std::nullopt, false, download(), true, true, true },
        { "a foreign download is asked despite the allow", true, false, download(false, true), false, false, true },
        { "a foreign yes is not kept", std::nullopt, false, download(false, true), true, true, std::nullopt },
        { "a private tab is asked despite the deny", false, true, download(), true, true, false },
        { "a private yes is not kept", std::nullopt, true, download(), true, true, std::nullopt },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        downloadQuestions.clear();
        if (row.stored)
            pages->sitePermissions().setDecision(*row.stored, Kind::downloads, "site.example");
        else
            pages->sitePermissions().clearDecision(Kind::downloads, "site.example");
        auto entry = store->addTab(makeTab("https://site.example/", row.isPrivate), space);
        shown.insert(entry->id());
        auto asking = page(entry);

        auto result = ask(asking, row.request);
        EXPECT_EQ(downloadQuestions.size(), row.personsAnswer ? 1u : 0u);
        if (row.personsAnswer)
            answer(*row.personsAnswer);
        EXPECT_EQ(settled(result), row.allowed);
        EXPECT_EQ(pages->sitePermissions().decision(Kind::downloads, "site.example"), row.storedAfter);
        EXPECT_EQ(asking->hasRefusedDownloadsThisVisit(), row.personsAnswer == false)
            << "only the person's no refuses the visit";
    }
}

TEST_F(DownloadQuestionsTest, ANoRefusesTheVisitSilentlyUntilTheYesToARealClick)
{
    auto asking = page(tabAt("https://site.example/"));
    auto first = ask(asking, download());
    answer(false);
    EXPECT_EQ(settled(first), false);
    EXPECT_TRUE(asking->hasRefusedDownloadsThisVisit());

    EXPECT_EQ(settled(ask(asking, download())), false);
    EXPECT_EQ(downloadQuestions.size(), 1u) << "refused without a sheet";

    // A pop-up the refusing page opens takes the refusal over; the yes of
    // its opener does not reach it.
    auto popup = PageSessionTesting::makePopup(*asking);
    EXPECT_TRUE(popup->hasRefusedDownloadsThisVisit());

    auto clicked = ask(asking, download(true));
    ASSERT_EQ(downloadQuestions.size(), 2u);
    answer(true);
    EXPECT_EQ(settled(clicked), true);
    EXPECT_FALSE(asking->hasRefusedDownloadsThisVisit());
    EXPECT_EQ(pages->sitePermissions().decision(Kind::downloads, "site.example"), true);
    EXPECT_TRUE(popup->hasRefusedDownloadsThisVisit());
}

TEST_F(DownloadQuestionsTest, APageHasOneDownloadQuestionOpenAtATime)
{
    auto asking = page(tabAt("https://site.example/"));
    auto other = page(tabAt("https://other.example/"));
    auto first = ask(asking, download(false, true));
    EXPECT_EQ(settled(ask(asking, download(false, true))), false) << "the second gives no at once";
    auto others = ask(other, download(false, true));
    EXPECT_EQ(downloadQuestions.size(), 2u) << "another page asks meanwhile";
    answer(true);
    answer(false);
    EXPECT_EQ(settled(first), true);
    EXPECT_EQ(settled(others), false);

    auto again = ask(asking, download(false, true));
    EXPECT_EQ(downloadQuestions.size(), 3u) << "the page asks again once its sheet is answered";
    answer(true);
    EXPECT_EQ(settled(again), true);
}

TEST_F(DownloadQuestionsTest, AYesForAPageWhoseTabWentAwayGivesNoAndKeepsNothing)
{
    auto entry = tabAt("https://site.example/");
    auto asking = page(entry);
    auto result = ask(asking, download());
    store->closeEntry(entry, false);
    answer(true);
    EXPECT_EQ(settled(result), false);
    EXPECT_EQ(pages->sitePermissions().decision(Kind::downloads, "site.example"), std::nullopt);
}

TEST_F(DownloadQuestionsTest, ATabNoWindowShowsOwesItsQuestionAndIsNotClosedForShowingNothing)
{
    auto hidden = tabAt("https://site.example/file.zip", false);
    auto asking = page(hidden);
    asking->setOpenerPageHost("opener.example");
    EXPECT_EQ(settled(ask(asking, download())), false);
    EXPECT_TRUE(downloadQuestions.empty());
    ASSERT_TRUE(pages->owedDownloadQuestions().contains(hidden->tabID()));
    EXPECT_EQ(pages->owedDownloadQuestions().at(hidden->tabID()),
        (LivePages::PendingLoad { url("https://site.example/file.zip"), DownloadAsker::frame(std::nullopt),
            "opener.example" }));
    pages->sessionShowsNothing(*asking);
    EXPECT_TRUE(store->hasEntry(*hidden)) << "kept for its question";

    // What owes nothing: a page that refused this visit (unless the person
    // clicked), and a pop-up that is no tab of its own.
    auto refusing = tabAt("https://refusing.example/");
    auto refusingPage = page(refusing);
    auto refused = ask(refusingPage, download());
    answer(false);
    settled(refused);
    shown.erase(refusing->id());
    settled(ask(refusingPage, download()));
    EXPECT_FALSE(pages->owedDownloadQuestions().contains(refusing->tabID()));
    settled(ask(refusingPage, download(true)));
    EXPECT_TRUE(pages->owedDownloadQuestions().contains(refusing->tabID()));

    auto popup = PageSessionTesting::makePopup(*page(tabAt("https://opener.example/")));
    settled(ask(popup, download()));
    EXPECT_EQ(pages->owedDownloadQuestions().size(), 2u);

    auto empty = tabAt("https://empty.example/", false);
    pages->sessionShowsNothing(*page(empty));
    EXPECT_FALSE(store->hasEntry(*empty)) << "a tab that owes nothing and shows nothing is closed";
}

TEST_F(DownloadQuestionsTest, ACaptureRequestFromAPageOfUnknownHostNeverUsesOrKeepsTheSitesAllow)
{
    pages->sitePermissions().setDecision(true, Kind::camera, "cam.example");
    auto asking = page(tabAt("https://site.example/"));

    auto own = CaptureRequest::make(Kind::camera, "cam.example", std::nullopt, "cam.example");
    EXPECT_EQ(settled(askCapture(asking, *own)), true);
    EXPECT_TRUE(captureQuestions.empty()) << "the site's own request follows its allow";

    auto blankPage = CaptureRequest::make(Kind::camera, "cam.example", std::nullopt, std::nullopt);
    auto result = askCapture(asking, *blankPage);
    ASSERT_EQ(captureQuestions.size(), 1u);
    answer(false);
    EXPECT_EQ(settled(result), false);
    EXPECT_EQ(pages->sitePermissions().decision(Kind::camera, "cam.example"), true) << "its answer is not kept";

    // An answer kept while a second question waited for its turn decides
    // that one without a sheet.
    pages->sitePermissions().clearDecision(Kind::camera, "cam.example");
    auto first = askCapture(asking, *own);
    auto second = askCapture(asking, *own);
    ASSERT_EQ(captureQuestions.size(), 2u);
    answer(false);
    EXPECT_EQ(settled(first), false);
    EXPECT_EQ(settled(second), false);
    EXPECT_EQ(captureQuestions.size(), 2u);
    EXPECT_EQ(pages->sitePermissions().decision(Kind::camera, "cam.example"), false);
}
