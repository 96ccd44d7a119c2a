#include "store/DownloadStoreFixture.h"

#include "support/MainLoop.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace tavro::testing {
namespace {

using State = DownloadStore::State;
using namespace std::chrono_literals;

bool supportsUserAttributes(const std::filesystem::path& folder)
{
    auto probe = folder / ".probe";
    writeFile(probe, "");
    bool supported = setxattr(probe.c_str(), "user.probe", "1", 1, 0) == 0;
    std::filesystem::remove(probe);
    return supported;
}

bool isRegularFileNoFollow(const std::filesystem::path& path)
{
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

TEST(DownloadMover, FreeNamesNumberTheStemAndKeepTheExtension)
{
    struct Case {
        const char* name;
        int n;
        const char* expected;
    };
    const Case cases[] = {
        { "report.pdf", 1, "report.pdf" },
        { "report.pdf", 2, "report 2.pdf" },
        { "archive.tar.gz", 3, "archive.tar 3.gz" },
        { "README", 2, "README 2" },
        { ".bashrc", 2, ".bashrc 2" }, // a leading dot is no extension
        { "notes.", 2, "notes 2" },
        { "report.pdf", 1000, "report 1000.pdf" },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(DownloadMover::freeNameCandidate(row.name, row.n), row.expected);
    }
}

TEST_F(DownloadStoreTest, AFinishedDownloadIsPlacedWithItsOriginAndItsStagingGoes)
{
    bool attributes = supportsUserAttributes(scratch.path());
    auto id = start("https://user:secret@files.example/get/report.pdf?token=abc#top");
    auto staged = store->decideDestination(id, {}, "report.pdf");
    ASSERT_TRUE(staged);
    writeFile(*staged, "the report");
    // The engine marks the file with the whole address, secrets and all.
    std::string marked = "https://user:secret@files.example/get/report.pdf?token=abc#top";
    if (attributes)
        ASSERT_EQ(setxattr(staged->c_str(), DownloadMover::originAttribute, marked.data(), marked.size(), 0), 0);
    store->didFinish(id);
    EXPECT_EQ(staged->parent_path(), stagingRoot() / id.string());

    const auto& placed = itemOf(id);
    EXPECT_EQ(placed.state, State::finished());
    EXPECT_EQ(placed.fileURL, downloads() / "report.pdf");
    EXPECT_EQ(readFile(downloads() / "report.pdf"), "the report");
    EXPECT_EQ(store->finishedFileURL(id), downloads() / "report.pdf");
    EXPECT_TRUE(stagingGoes(id));

    struct stat root {};
    ASSERT_EQ(lstat(stagingRoot().c_str(), &root), 0);
    EXPECT_EQ(root.st_mode & 0777, 0700u) << "staging is private";

    if (!attributes)
        GTEST_SKIP() << "this file system keeps no user attributes";
    auto origin = DownloadMover::readAttributes(downloads() / "report.pdf");
    ASSERT_TRUE(origin);
    EXPECT_EQ(origin->at(DownloadMover::originAttribute), "https://files.example/get/report.pdf");
    EXPECT_EQ(origin->at(DownloadMover::referrerAttribute), "https://files.example/");
}

TEST_F(DownloadStoreTest, HostileNamesGiveExactlyOneNewFileInsideDownloads)
{
    // A file outside that a careless placement would overwrite or reach.
    auto outside = scratch.path() / "passwd";
    writeFile(outside, "keep me");
    writeFile(downloads() / "x", "already here");
    std::filesystem::create_symlink(outside, downloads() / "passwd");

    const std::string hostile[] = {
        "../../x",
        "/etc/passwd",
        "..\\passwd",
        "in\u202Evoice\u200B\x01.pdf",
        std::string(300, 'n'),
        ".",
        "..",
        "",
    };
    // Everything but the private staging folders.
    auto visibleTree = [&] {
        auto tree = treeOf(scratch.path());
        std::erase_if(tree, [](const std::string& entry) { return entry.rfind("Downloads-in-progress", 0) == 0; });
        return tree;
    };
    for (const auto& name : hostile) {
        SCOPED_TRACE(name);
        auto before = visibleTree();
        auto id = start();
        ASSERT_TRUE(download(id, name, "new bytes"));
        ASSERT_EQ(itemOf(id).state, State::finished());
        ASSERT_TRUE(stagingGoes(id)); // its removal would cut the walk short

        auto after = visibleTree();
        std::set<std::string> added;
        std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::inserter(added, added.end()));
        ASSERT_EQ(added.size(), 1u);
        auto file = scratch.path() / *added.begin();
        EXPECT_EQ(file.parent_path(), downloads());
        EXPECT_TRUE(isRegularFileNoFollow(file));
        EXPECT_EQ(readFile(file), "new bytes");
        EXPECT_EQ(itemOf(id).fileURL, file);
        EXPECT_EQ(readFile(outside), "keep me");
        EXPECT_EQ(readFile(downloads() / "x"), "already here");
        EXPECT_TRUE(std::filesystem::is_symlink(downloads() / "passwd"));
    }
}

TEST_F(DownloadStoreTest, TheSameNameTwiceGivesTheNextFreeName)
{
    auto first = start();
    ASSERT_TRUE(download(first, "report.pdf", "one"));
    auto second = start();
    ASSERT_TRUE(download(second, "report.pdf", "two"));
    EXPECT_EQ(itemOf(second).fileURL, downloads() / "report 2.pdf");
    EXPECT_EQ(itemOf(second).filename, "report 2.pdf");
    EXPECT_EQ(readFile(downloads() / "report.pdf"), "one");
    EXPECT_EQ(readFile(downloads() / "report 2.pdf"), "two");
}

TEST_F(DownloadStoreTest, ALinkAtTheNameIsNeitherFollowedNorReplaced)
{
    auto outside = scratch.path() / "target.txt";
    writeFile(outside, "outside");
    std::filesystem::create_symlink(outside, downloads() / "notes.txt");
    std::filesystem::create_symlink(scratch.path() / "missing.txt", downloads() / "notes 2.txt");

    auto id = start();
    ASSERT_TRUE(download(id, "notes.txt", "mine"));
    EXPECT_EQ(itemOf(id).fileURL, downloads() / "notes 3.txt");
    EXPECT_EQ(readFile(outside), "outside");
    EXPECT_FALSE(std::filesystem::exists(scratch.path() / "missing.txt"));
    EXPECT_TRUE(std::filesystem::is_symlink(downloads() / "notes.txt"));
    EXPECT_TRUE(std::filesystem::is_symlink(downloads() / "notes 2.txt"));
}

TEST_F(DownloadStoreTest, AFailedPlacementKeepsTheFinishedBytesAndSaysWhere)
{
    // Root ignores a read-only folder's mode; the rename then stands in
    // with the refusal the folder would give.
    if (geteuid() == 0)
        rename = [](const std::filesystem::path&, const std::filesystem::path&) { return EACCES; };
    else
        std::filesystem::permissions(downloads(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);

    auto id = start();
    ASSERT_TRUE(download(id, "thesis.pdf", "months of work"));
    std::filesystem::permissions(downloads(), std::filesystem::perms::owner_all);

    auto kept = stagingRoot() / (id.string() + ".kept") / "thesis.pdf";
    EXPECT_EQ(itemOf(id).state,
        State::failed("The file could not be moved to your Downloads folder (" + std::string(std::strerror(EACCES))
            + "). The downloaded file was kept in \u201c" + kept.string() + "\u201d."));
    EXPECT_EQ(readFile(kept), "months of work");
    EXPECT_TRUE(treeOf(downloads()).empty());

    // The next launch's sweep leaves kept bytes alone.
    DownloadMover::sweepStagingRoot(stagingRoot());
    EXPECT_EQ(readFile(kept), "months of work");
}

TEST_F(DownloadStoreTest, AThousandTakenNamesFailWithoutLosingTheFile)
{
    int tries = 0;
    rename = [&](const std::filesystem::path&, const std::filesystem::path&) {
        ++tries;
        return EEXIST;
    };
    auto id = start();
    ASSERT_TRUE(download(id, "a.txt"));
    EXPECT_EQ(tries, 1000);
    EXPECT_EQ(itemOf(id).state.message.rfind(
                  "There is no free name for \u201ca.txt\u201d in your Downloads folder. The downloaded file was kept in", 0),
        0u)
        << itemOf(id).state.message;
    EXPECT_TRUE(std::filesystem::exists(stagingRoot() / (id.string() + ".kept") / "a.txt"));
}

TEST_F(DownloadStoreTest, AnotherFileSystemIsReachedByACopyOffTheMainThread)
{
    rename = [](const std::filesystem::path&, const std::filesystem::path&) { return EXDEV; };
    writeFile(downloads() / "movie.mkv", "older");
    auto id = start();
    ASSERT_TRUE(download(id, "movie.mkv", std::string(3 << 20, 'm')));
    EXPECT_TRUE(store->isFinishing(id));
    EXPECT_EQ(itemOf(id).state, State::inProgress());
    store->cancel(id); // a copy under way cannot be cancelled
    store->didFinish(id); // nor finished twice
    EXPECT_EQ(itemOf(id).state, State::inProgress());

    ASSERT_TRUE(runMainLoopUntil([&] { return !store->isFinishing(id); }));
    EXPECT_EQ(itemOf(id).state, State::finished());
    EXPECT_EQ(itemOf(id).fileURL, downloads() / "movie 2.mkv");
    EXPECT_EQ(readFile(downloads() / "movie 2.mkv").size(), size_t(3 << 20));
    EXPECT_EQ(readFile(downloads() / "movie.mkv"), "older");
    EXPECT_EQ(treeOf(downloads()).size(), 2u) << "no placeholder is left";
    EXPECT_TRUE(stagingGoes(id));
}

TEST_F(DownloadStoreTest, ARowRemovedWhileItsCopyRunsStillLeavesTheFile)
{
    rename = [](const std::filesystem::path&, const std::filesystem::path&) { return EXDEV; };
    auto id = start();
    ASSERT_TRUE(download(id, "kept.bin", "bytes"));
    store->remove(id);
    EXPECT_TRUE(store->items.get().empty());
    ASSERT_TRUE(runMainLoopUntil([&] { return !store->isFinishing(id); }));
    EXPECT_EQ(readFile(downloads() / "kept.bin"), "bytes");
    EXPECT_TRUE(stagingGoes(id));
}

TEST_F(DownloadStoreTest, QuittingDuringACopyFinishesIt)
{
    rename = [](const std::filesystem::path&, const std::filesystem::path&) { return EXDEV; };
    auto id = start();
    ASSERT_TRUE(download(id, "late.bin", std::string(1 << 20, 'l')));
    store->cancelAll();
    EXPECT_EQ(itemOf(id).state, State::inProgress()) << "the copy is not cancelled";
    store->finishMovesNow();
    EXPECT_EQ(itemOf(id).state, State::finished());
    EXPECT_EQ(readFile(downloads() / "late.bin").size(), size_t(1 << 20));

    // A store that goes while its copy runs waits for the copy.
    auto other = start();
    ASSERT_TRUE(download(other, "last.bin", "last"));
    store.reset();
    EXPECT_EQ(readFile(downloads() / "last.bin"), "last");
    EXPECT_TRUE(runQueuedWork());
}

TEST(DownloadMover, ACopyIntoAnotherFileSystemTakesAFreeNameAndRemovesTheStagedFile)
{
    TemporaryDirectory disk;
    std::filesystem::path memory = "/dev/shm";
    struct stat a {}, b {};
    if (stat(memory.c_str(), &b) != 0 || stat(disk.path().c_str(), &a) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second file system to copy across";
    char pattern[] = "/dev/shm/tavro-staging-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    std::filesystem::path staging = pattern;
    auto staged = staging / "film.mp4";
    writeFile(staged, std::string(5 << 20, 'f'));
    chmod(staged.c_str(), 0640);
    bool attributes = setxattr(staged.c_str(), DownloadMover::originAttribute, "https://a.example/f", 19, 0) == 0;
    writeFile(disk.path() / "film.mp4", "other");

    auto id = Uuid::random();
    EXPECT_EQ(DownloadMover::exclusiveRename(staged, disk.path() / "x.mp4"), EXDEV);
    auto result = DownloadMover::moveByCopy(id, staged, disk.path(), "film.mp4");
    ASSERT_TRUE(result.succeeded());
    EXPECT_EQ(*result.file, disk.path() / "film 2.mp4");
    EXPECT_EQ(readFile(*result.file).size(), size_t(5 << 20));
    EXPECT_FALSE(std::filesystem::exists(staged));
    EXPECT_FALSE(std::filesystem::exists(DownloadMover::placeholderPath(disk.path(), id)));
    struct stat placed {};
    ASSERT_EQ(stat(result.file->c_str(), &placed), 0);
    EXPECT_EQ(placed.st_mode & 0777, 0640u);
    if (attributes && supportsUserAttributes(disk.path())) {
        auto origin = DownloadMover::readAttributes(*result.file);
        ASSERT_TRUE(origin);
        EXPECT_EQ(origin->at(DownloadMover::originAttribute), "https://a.example/f");
    }
    std::filesystem::remove_all(staging);
}

TEST(DownloadMover, APlaceholderIsRemovedOnlyWhileItIsStillTheSameFile)
{
    TemporaryDirectory folder;
    auto id = Uuid::random();
    auto placeholder = DownloadMover::placeholderPath(folder.path(), id);
    auto source = folder.path() / "source";
    writeFile(source, "data");

    auto copied = DownloadMover::copyIntoPlaceholder(source, placeholder);
    ASSERT_EQ(copied.error, 0);
    ASSERT_TRUE(copied.identity);
    // Something else took the placeholder's place.
    writeFile(folder.path() / "other", "someone else's");
    std::filesystem::rename(folder.path() / "other", placeholder);
    DownloadMover::removePlaceholderIfUnchanged(copied.identity, placeholder);
    EXPECT_EQ(readFile(placeholder), "someone else's");

    // An existing placeholder, or a link there, is never written through.
    auto again = DownloadMover::copyIntoPlaceholder(source, placeholder);
    EXPECT_EQ(again.error, EEXIST);
    EXPECT_FALSE(again.identity);
    std::filesystem::remove(placeholder);
    auto target = folder.path() / "target";
    writeFile(target, "target");
    std::filesystem::create_symlink(target, placeholder);
    EXPECT_NE(DownloadMover::copyIntoPlaceholder(source, placeholder).error, 0);
    EXPECT_EQ(readFile(target), "target");
}

TEST(DownloadMover, TheLaunchSweepRemovesOnlyOurOwnStaleLeftovers)
{
    TemporaryDirectory folder;
    auto downloads = folder.path() / "Downloads";
    auto staging = folder.path() / "staging";
    std::filesystem::create_directories(downloads);
    std::filesystem::create_directories(staging);
    auto now = std::chrono::system_clock::now();
    auto age = [&](const std::filesystem::path& path, std::chrono::seconds old) {
        auto when = std::chrono::duration_cast<std::chrono::seconds>((now - old).time_since_epoch()).count();
        struct timespec times[2] = { { when, 0 }, { when, 0 } };
        utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
    };
    auto id = Uuid::random().string();
    auto lower = Uuid::random().string();
    for (auto& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));

    auto stale = downloads / ("." + id + ".tavrodownload");
    auto young = downloads / ("." + Uuid::random().string() + ".tavrodownload");
    auto lowerCase = downloads / ("." + lower + ".tavrodownload");
    auto mine = downloads / "report.pdf";
    auto outside = folder.path() / "outside.txt";
    auto linked = downloads / ("." + Uuid::random().string() + ".tavrodownload");
    for (const auto& file : { stale, young, lowerCase, mine, outside })
        writeFile(file, "x");
    std::filesystem::create_symlink(outside, linked);
    for (const auto& file : { stale, lowerCase, mine, outside, linked })
        age(file, std::chrono::hours(2));
    age(young, std::chrono::minutes(30));

    DownloadMover::sweepLeftoverPlaceholders(downloads, now);
    EXPECT_FALSE(std::filesystem::exists(stale));
    for (const auto& kept : { young, lowerCase, mine, outside })
        EXPECT_TRUE(std::filesystem::exists(kept)) << kept;
    EXPECT_TRUE(std::filesystem::is_symlink(linked));

    auto unfinished = staging / Uuid::random().string();
    std::filesystem::create_directories(unfinished);
    writeFile(unfinished / "part.bin", "partial");
    auto kept = staging / (Uuid::random().string() + ".kept");
    std::filesystem::create_directories(kept);
    writeFile(kept / "done.bin", "done");
    auto foreign = staging / "notes";
    std::filesystem::create_directories(foreign);
    auto outsideFolder = folder.path() / "elsewhere";
    std::filesystem::create_directories(outsideFolder);
    writeFile(outsideFolder / "precious", "precious");
    auto linkedFolder = staging / Uuid::random().string();
    std::filesystem::create_directory_symlink(outsideFolder, linkedFolder);

    DownloadMover::sweepStagingRoot(staging);
    EXPECT_FALSE(std::filesystem::exists(unfinished));
    EXPECT_EQ(readFile(kept / "done.bin"), "done");
    EXPECT_TRUE(std::filesystem::exists(foreign));
    EXPECT_EQ(readFile(outsideFolder / "precious"), "precious");

    // A staging root that is itself a link is not ours to sweep.
    auto linkedRoot = folder.path() / "linked-root";
    std::filesystem::create_directory_symlink(outsideFolder, linkedRoot);
    auto planted = outsideFolder / Uuid::random().string();
    std::filesystem::create_directories(planted);
    DownloadMover::sweepStagingRoot(linkedRoot);
    EXPECT_TRUE(std::filesystem::exists(planted));
}

} // namespace
} // namespace tavro::testing
