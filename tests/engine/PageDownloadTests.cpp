// Downloads a page starts by itself under the site's stored "Don't Allow":
// the engine makes a download of a link with a download attribute, a blob:
// or data: link, or a frame's such link without any response decision, and
// each must still meet the site's answer, with nothing written.
#include "PageDownloadFixture.h"

using namespace tavro;
using namespace tavro::testing;

TEST_F(PageDownloadTest, UnderTheSitesDontAllowEveryDownloadThePageStartsIsARefusedRowWithNothingOnDisk)
{
    pages->sitePermissions().setDecision(false, SitePermissions::Kind::downloads, "127.0.0.1");
    std::vector<DownloadRequest> questions;
    sheets->answerDownload = [&](DownloadRequest request, std::optional<Uuid>) -> Task<bool> {
        questions.push_back(request);
        co_return true;
    };
    struct Case {
        const char* name;
        Start start;
        const char* listedAs;
    } cases[] = {
        { "a link with a download attribute", Start::downloadLink, "report.bin" },
        { "a blob: link", Start::blobLink, "Download" },
        { "a data: link", Start::dataLink, "Download" },
        { "a link in a frame of the page's own site", Start::ownFrameLink, "report.bin" },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        size_t rowsBefore = downloadStore->items.get().size();
        auto session = open(row.start);
        ASSERT_TRUE(waitFor([&] { return downloadStore->items.get().size() == rowsBefore + 1; }));
        ASSERT_TRUE(waitFor([&] { return ended == engineDownloads.size(); }));
        settle(*session);

        EXPECT_EQ(newestRow()->filename, row.listedAs);
        EXPECT_EQ(newestRow()->sourceHost, "127.0.0.1");
        EXPECT_EQ(newestRow()->state,
            DownloadStore::State::failed("Downloads from this site are set to Don\u2019t Allow in its site menu."))
            << newestRow()->state.message;
        EXPECT_FALSE(session->hasRefusedDownloadsThisVisit()) << "the site's answer is no refusal of the visit";
        expectNothingWritten();
    }
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(downloadStore->items.get().size(), std::size(cases));
}
