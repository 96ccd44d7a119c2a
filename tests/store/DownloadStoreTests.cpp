#include "store/DownloadStoreFixture.h"

#include <gio/gio.h>

#include <chrono>

namespace tavro::testing {
namespace {

using State = DownloadStore::State;
using namespace std::chrono_literals;

TEST_F(DownloadStoreTest, ATrackedDownloadIsNamedFromItsAddressAndListedFirst)
{
    auto first = start("https://files.example/get/first%20report.pdf?x=1");
    auto second = start("https://files.example/");
    ASSERT_EQ(store->items.get().size(), 2u);
    EXPECT_EQ(store->items.get()[0].id, second);
    EXPECT_EQ(itemOf(first).filename, "first report.pdf");
    EXPECT_EQ(itemOf(second).filename, "Download");
    EXPECT_EQ(itemOf(first).state, State::inProgress());
    EXPECT_EQ(itemOf(first).startedAt, clock);
    EXPECT_TRUE(store->hasItems.get());
    EXPECT_EQ(store->activeCount.get(), 2);
    EXPECT_EQ(store->overallProgress.get(), DownloadStore::OverallProgress::indeterminate());
    EXPECT_EQ(store->rowsRevision.get(), 2);
}

TEST_F(DownloadStoreTest, ProgressIsAppliedAtMostTenTimesASecondAndAtOnceWhenComplete)
{
    auto id = start();
    int itemChanges = 0;
    auto counting = store->items.changed.connect([&] { ++itemChanges; });
    int revision = store->rowsRevision.get();

    store->queueProgress(id, 0.3, 1000);
    store->queueProgress(id, 0.5, 1000);
    store->queueProgress(id, 0.7, 1000);
    EXPECT_EQ(itemChanges, 0);
    EXPECT_EQ(scheduler.pendingCount(), 1u);
    scheduler.advance(99ms);
    EXPECT_EQ(itemChanges, 0);
    scheduler.advance(1ms);
    EXPECT_EQ(itemChanges, 1);
    EXPECT_EQ(itemOf(id).fractionCompleted, 0.7);
    EXPECT_EQ(itemOf(id).totalBytes, 1000);
    EXPECT_EQ(store->progress(id)->fractionCompleted.get(), 0.7);

    store->queueProgress(id, 0.9, 1000);
    store->queueProgress(id, 1.0, 1000);
    EXPECT_EQ(itemChanges, 2);
    EXPECT_EQ(itemOf(id).fractionCompleted, 1.0);
    EXPECT_EQ(scheduler.pendingCount(), 0u) << "the pending 0.9 was dropped";
    EXPECT_EQ(store->rowsRevision.get(), revision) << "progress never raises the rows' revision";
    counting.disconnect();
}

TEST_F(DownloadStoreTest, OverallProgressIsTheMeanOfTheRunningDownloads)
{
    auto a = start();
    auto b = start();
    store->queueProgress(a, 0.2, 10);
    store->queueProgress(b, 0.6, 10);
    scheduler.advance(100ms);
    ASSERT_TRUE(store->overallProgress.get());
    EXPECT_DOUBLE_EQ(store->overallProgress.get()->fraction, 0.4);

    store->queueProgress(b, std::nullopt, std::nullopt); // size unknown again
    scheduler.advance(100ms);
    EXPECT_EQ(store->overallProgress.get(), DownloadStore::OverallProgress::indeterminate());

    store->cancel(a);
    store->cancel(b);
    EXPECT_EQ(store->overallProgress.get(), std::nullopt);
    EXPECT_EQ(store->activeCount.get(), 0);
}

TEST_F(DownloadStoreTest, EndedDownloadsNeverChangeStateAgain)
{
    auto finished = start();
    ASSERT_TRUE(download(finished, "a.txt"));
    auto failed = start();
    store->didFail(failed, { "g-io-error-quark", G_IO_ERROR_CONNECTION_CLOSED, nullptr });
    auto handle = std::make_shared<HandleDouble>();
    auto cancelled = start("https://files.example/c.bin", handle);
    store->cancel(cancelled);
    EXPECT_EQ(handle->cancels, 1);
    auto before = store->items.get();

    for (const auto& id : { finished, failed, cancelled }) {
        // The engine reports a finish after a failure, and a failure after
        // our cancel: neither may overwrite the end already shown.
        store->didFinish(id);
        store->didFail(id, { "WebKitDownloadError", 400, nullptr });
        store->cancel(id);
        store->queueProgress(id, 0.5, 10);
        EXPECT_EQ(store->decideDestination(id, {}, "again.txt"), std::nullopt);
    }
    EXPECT_EQ(store->items.get(), before);
    EXPECT_EQ(handle->cancels, 1);
    EXPECT_EQ(itemOf(failed).state, State::failed("The network connection was lost."));
    EXPECT_EQ(itemOf(cancelled).state, State::cancelled());
    EXPECT_EQ(itemOf(cancelled).stoppedAt, clock);
    EXPECT_EQ(store->finishedFileURL(failed), std::nullopt);
    EXPECT_EQ(store->finishedFileURL(cancelled), std::nullopt);
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST_F(DownloadStoreTest, AFinishWithoutAStagedFileIsAFailureNeverAFinishedRow)
{
    auto neverAsked = start();
    store->didFinish(neverAsked);
    EXPECT_EQ(itemOf(neverAsked).state, State::failed("The downloaded file could not be found."));

    auto vanished = start();
    ASSERT_TRUE(store->decideDestination(vanished, {}, "gone.txt"));
    store->didFinish(vanished); // nothing was written
    EXPECT_EQ(itemOf(vanished).state, State::failed("The downloaded file could not be found."));
    EXPECT_EQ(store->finishedCount.get(), 0);
    EXPECT_TRUE(treeOf(downloads()).empty());
}

TEST_F(DownloadStoreTest, CancellingRemovesTheStagingFolderAndStopsTheEngine)
{
    auto handle = std::make_shared<HandleDouble>();
    auto id = start("https://files.example/big.iso", handle);
    auto staged = store->decideDestination(id, {}, "big.iso");
    ASSERT_TRUE(staged);
    writeFile(*staged, "partial");
    store->queueProgress(id, 0.4, 100);
    store->cancel(id);
    EXPECT_EQ(handle->cancels, 1);
    EXPECT_TRUE(stagingGoes(id));
    EXPECT_EQ(scheduler.pendingCount(), 0u);
    EXPECT_TRUE(treeOf(downloads()).empty());
}

TEST_F(DownloadStoreTest, FinishedCountAndUnseenIDsFollowTheRows)
{
    auto a = start();
    ASSERT_TRUE(download(a, "a.txt"));
    auto b = start();
    ASSERT_TRUE(download(b, "b.txt"));
    auto running = start();
    EXPECT_EQ(store->finishedCount.get(), 2);
    EXPECT_EQ(store->unseenFinishedIDs.get(), (std::set<Uuid> { a, b }));
    EXPECT_EQ(itemOf(a).finishedAt, clock);
    EXPECT_EQ(store->progress(a)->fractionCompleted.get(), 1.0);

    int revision = store->rowsRevision.get();
    store->remove(a);
    EXPECT_EQ(store->rowsRevision.get(), revision + 1);
    EXPECT_EQ(store->unseenFinishedIDs.get(), std::set<Uuid> { b });
    EXPECT_EQ(store->progress(a), nullptr);

    store->clearFinished();
    ASSERT_EQ(store->items.get().size(), 1u);
    EXPECT_EQ(store->items.get()[0].id, running);
    EXPECT_TRUE(store->unseenFinishedIDs.get().empty());
    EXPECT_EQ(store->finishedCount.get(), 2) << "never lowered";
}

TEST_F(DownloadStoreTest, OpenAndShowReachOnlyAFinishedFile)
{
    auto id = start();
    ASSERT_TRUE(download(id, "a.txt"));
    auto failed = start();
    store->didFail(failed, {});
    store->openFile(id);
    store->revealFile(id);
    store->openFile(failed);
    store->revealFile(Uuid::random());
    EXPECT_EQ(opened, std::vector<std::filesystem::path> { downloads() / "a.txt" });
    EXPECT_EQ(revealed, std::vector<std::filesystem::path> { downloads() / "a.txt" });
}

TEST_F(DownloadStoreTest, NamingAtTheDestinationChangesTheNameNotTheRevision)
{
    auto id = start("https://files.example/get?id=7");
    int revision = store->rowsRevision.get();
    ASSERT_TRUE(store->decideDestination(id, {}, "Quarterly: report.pdf"));
    EXPECT_EQ(itemOf(id).filename, "Quarterly- report.pdf");
    EXPECT_EQ(store->rowsRevision.get(), revision);
}

TEST_F(DownloadStoreTest, ARefusedDownloadLeavesAFailedRowAndIsCancelled)
{
    auto handle = std::make_shared<HandleDouble>();
    auto id = store->recordRefusedDownload(handle, "../setup.exe", "files.example", "Refused.");
    EXPECT_EQ(handle->cancels, 1);
    EXPECT_EQ(itemOf(id).filename, "setup.exe");
    EXPECT_EQ(itemOf(id).state, State::failed("Refused."));
    EXPECT_EQ(store->activeCount.get(), 0);
}

TEST_F(DownloadStoreTest, ASavedVideoMustBeOneMediaFile)
{
    DownloadStore::Start facts;
    facts.requestURL = Url::parse("https://video.example/clip");
    facts.savesVideo = true;
    auto streamed = store->track(std::make_shared<HandleDouble>(), facts);
    DownloadStore::Response playlist { Url::parse("https://video.example/clip.m3u8"), "application/vnd.apple.mpegurl", 200 };
    EXPECT_EQ(store->decideDestination(streamed, playlist, "clip.m3u8"), std::nullopt);
    EXPECT_EQ(itemOf(streamed).state,
        State::failed("This video is streamed in pieces, not served as one file, so Tavro can\u2019t save it."));
    store->didFail(streamed, { "WebKitDownloadError", 400, nullptr });
    EXPECT_EQ(itemOf(streamed).state.message,
        "This video is streamed in pieces, not served as one file, so Tavro can\u2019t save it.");

    auto file = store->track(std::make_shared<HandleDouble>(), facts);
    DownloadStore::Response mp4 { Url::parse("https://video.example/clip.mp4"), "video/mp4", 200 };
    EXPECT_TRUE(store->decideDestination(file, mp4, "clip.mp4"));
}

TEST_F(DownloadStoreTest, NoDownloadsFolderFailsTheDownloadWithoutStoppingTheProgram)
{
    std::filesystem::remove_all(downloads());
    writeFile(downloads(), "a file where the folder should be");
    auto id = start();
    EXPECT_EQ(store->decideDestination(id, {}, "a.txt"), std::nullopt);
    EXPECT_EQ(itemOf(id).state, State::failed("The file could not be saved."));
    EXPECT_FALSE(std::filesystem::exists(stagingRoot() / id.string()));
}

TEST_F(DownloadStoreTest, ThePageSchemeComesFromTheFirstAddressOfTheSourceHost)
{
    struct Case {
        std::optional<std::string> host;
        std::vector<std::optional<Url>> candidates;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        { "files.example", { Url::parse("http://FILES.example/a"), Url::parse("https://files.example/") }, "http" },
        { "Files.Example", { std::nullopt, Url::parse("https://files.example/") }, "https" },
        { "files.example", { Url::parse("https://other.example/") }, std::nullopt },
        { "", { Url::parse("https://files.example/") }, std::nullopt },
        { std::nullopt, { Url::parse("https://files.example/") }, std::nullopt },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.host.value_or("(none)"));
        EXPECT_EQ(DownloadStore::pageScheme(row.host, row.candidates), row.expected);
    }
}

TEST_F(DownloadStoreTest, OriginAttributesLeaveOutCredentialsQueryAndFragment)
{
    auto properties = DownloadStore::quarantineProperties(
        Url::parse("https://user:secret@files.example/get/a.pdf?token=abc#part"), "files.example", "HTTPS");
    EXPECT_EQ(properties.at(DownloadMover::originAttribute), "https://files.example/get/a.pdf");
    EXPECT_EQ(properties.at(DownloadMover::referrerAttribute), "https://files.example/");

    EXPECT_TRUE(DownloadStore::quarantineProperties(Url::parse("data:text/plain,x"), "", std::nullopt).empty());
    EXPECT_EQ(DownloadStore::quarantineProperties(Url::parse("https://files.example/a"), "files.example", "file"),
        (DownloadStore::QuarantineProperties { { DownloadMover::originAttribute, "https://files.example/a" } }));
}

TEST_F(DownloadStoreTest, TheEnginesLateMarkWithTheWholeAddressNeverStaysOnThePlacedFile)
{
    // The engine writes its own origin mark from another thread; here it lands
    // on the staged file after the store's, just before the file is placed.
    rename = [](const std::filesystem::path& from, const std::filesystem::path& to) {
        (void)DownloadMover::writeAttributes(from,
            { { DownloadMover::originAttribute, "https://files.example/get/report.pdf?token=abc" } });
        return DownloadMover::exclusiveRename(from, to);
    };
    auto id = start("https://files.example/get/report.pdf?token=abc");
    auto staged = store->decideDestination(id, {}, "report.pdf");
    ASSERT_TRUE(staged);
    writeFile(*staged, "%PDF");
    store->didFinish(id);

    const auto& item = itemOf(id);
    ASSERT_EQ(item.state, State::finished()) << item.state.message;
    auto origin = DownloadMover::readAttributes(*item.fileURL);
    if (!origin || origin->empty())
        GTEST_SKIP() << "this file system keeps no user attributes";
    EXPECT_EQ(origin->at(DownloadMover::originAttribute), "https://files.example/get/report.pdf");
}

} // namespace
} // namespace tavro::testing
