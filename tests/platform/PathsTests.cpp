/*
 * Checks which folders come out of the XDG variables and which paths may be turned into a private
 * folder. The variables must already be set in the environment when the tests start. The second
 * test builds its files, folders and links below a freshly named folder in the cache directory and
 * removes it at the end.
 */
#include "platform/Logger.h"
#include "platform/Paths.h"
#include "platform/Uuid.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

using namespace tavro;
namespace fs = std::filesystem;

TEST(Paths, FoldersFollowTheXdgVariables)
{
    // g_getenv gives null for an unset variable, and a path cannot be built from null.
    fs::path config = g_getenv("XDG_CONFIG_HOME");
    fs::path data = g_getenv("XDG_DATA_HOME");
    fs::path cache = g_getenv("XDG_CACHE_HOME");
    EXPECT_EQ(configDirectory(), config / "tavro");
    EXPECT_EQ(dataDirectory(), data / "tavro");
    EXPECT_EQ(faviconsDirectory(), cache / "tavro" / "Favicons");
    EXPECT_EQ(downloadStagingDirectory(), cache / "tavro" / "Downloads-in-progress");
    EXPECT_EQ(downloadsDirectory(), fs::path(g_getenv("XDG_DOWNLOAD_DIR")));
}

TEST(Paths, PrivateFolderIsMadeOnlyWhereARealFolderOfOursCanBe)
{
    Logger::setSinkForTesting([](Logger::Level, const std::string&, const std::string&) {});
    auto base = cacheDirectory() / ("paths-" + Uuid::random().string());

    auto nested = base / "a" / "b";
    ASSERT_TRUE(ensurePrivateDirectory(nested));
    struct stat info {};
    ASSERT_EQ(lstat(nested.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(ensurePrivateDirectory(nested)) << "an existing folder of ours is fine";

    auto file = base / "file";
    std::ofstream(file) << "x";
    auto linkToFolder = base / "linkToFolder";
    fs::create_directory_symlink(nested, linkToFolder);
    auto dangling = base / "dangling";
    fs::create_directory_symlink(base / "nowhere", dangling);
    auto underFile = file / "child";

    // In turn: a plain file, a link to a good folder, a link to nothing, a path whose parent is a
    // file, and an empty path.
    for (const auto& path : { file, linkToFolder, dangling, underFile, fs::path() }) {
        SCOPED_TRACE(path.string());
        EXPECT_FALSE(ensurePrivateDirectory(path));
    }
    EXPECT_FALSE(fs::exists(base / "nowhere")) << "a link must not be followed to make its target";

    Logger::setSinkForTesting({});
    fs::remove_all(base);
}
