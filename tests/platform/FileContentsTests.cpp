// Settings and reports are replaced whole or not at all.
#include "platform/FileContents.h"
#include "platform/Paths.h"
#include "platform/Uuid.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace tavro;
namespace fs = std::filesystem;

namespace {

std::string contentsOf(const fs::path& file)
{
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct FileContentsTest : ::testing::Test {
    fs::path folder = cacheDirectory() / ("file-contents-" + Uuid::random().string());
    void SetUp() override { fs::create_directories(folder); }
    void TearDown() override { fs::remove_all(folder); }
};

} // namespace

TEST_F(FileContentsTest, ANewFileIsPrivateAndALaterWriteReplacesItWithNothingLeftBeside)
{
    auto file = folder / "report.json";
    std::string error;
    ASSERT_TRUE(replaceFileContents(file, "first, and longer", 0600, &error)) << error;
    ASSERT_TRUE(replaceFileContents(file, "second", 0600, &error)) << error;
    EXPECT_EQ(contentsOf(file), "second");
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST_F(FileContentsTest, AWriteThatCannotLandSaysWhyAndLeavesWhatWasThere)
{
    std::string error;
    EXPECT_FALSE(replaceFileContents(folder / "missing" / "report.json", "text", 0600, &error));
    EXPECT_FALSE(error.empty());

    // A folder where the file should be: the rename over it fails, so the
    // write must not be reported as done, nor a part of it left behind.
    fs::create_directory(folder / "taken");
    std::ofstream(folder / "taken" / "kept") << "kept";
    error.clear();
    EXPECT_FALSE(replaceFileContents(folder / "taken", "text", 0600, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(contentsOf(folder / "taken" / "kept"), "kept");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}
