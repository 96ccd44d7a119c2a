#include "support/InstalledCopy.h"
#include "support/MainLoop.h"
#include "support/TemporaryDirectory.h"
#include "updates/DirectUpdateEngine.h"
#include "updates/UpdateFeed.h"
#include "updates/UpdateModel.h"

#include <gtest/gtest.h>

#include <set>

namespace tavro {
namespace {

namespace fs = std::filesystem;
using namespace testing;

const std::string newProgram = "#!/bin/sh\necho \"Tavro 0.2.0 started\"\n";

std::string output(const fs::path& program)
{
    gchar* out = nullptr;
    gint status = -1;
    gchar* argv[] = {const_cast<gchar*>(program.c_str()), nullptr};
    if (!g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &out, nullptr, &status, nullptr))
        return {};
    std::string text = out ? out : "";
    g_free(out);
    return text;
}

// The build's real install into a scratch prefix that holds other programs'
// files too (as ~/.local does), and a real update of it, signed with a key
// made for the test and served from 127.0.0.1.
struct InstalledUpdateTest : ::testing::Test {
    TemporaryDirectory home;
    fs::path prefix = home.path() / "prefix";
    UpdateFeedServer feed;
    ReleaseKey key;
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory("installed-update-test");
    std::shared_ptr<DirectUpdateEngine> engine;
    std::shared_ptr<UpdateModel> model;

    void SetUp() override
    {
        if (!fs::exists(builtProgram()))
            GTEST_SKIP() << "the program is not built";
        writeFile(prefix / "share/other-program/data", "theirs");
        writeFile(prefix / "lib/other-program/library.so", "theirs");
        defaults->set(SoftwareUpdater::feedAddressKey, feed.feedAddress());
        defaults->set(SoftwareUpdater::publicKeyKey, key.publicBase64());
        feed.publish(key.sign(tarGz({{"tavro", ArchiveEntry::file, newProgram, 0755},
                                     {"share", ArchiveEntry::folder},
                                     {"share/notes.txt", ArchiveEntry::file, "new"}})));
    }

    void TearDown() override { UserDefaults::removePersistentDomain("installed-update-test"); }

    // The person's check and the quit that follows, run by an updater for
    // the copy in `location`; the phase the check ended in.
    UpdatePhase checkAndQuit(const InstallFolder& location)
    {
        SoftwareUpdater::Options options;
        options.location = location;
        options.installedBuild = "1";
        options.defaults = defaults;
        options.trust = UpdateFeedServer::trust(home.path());
        model.reset();
        engine = std::make_shared<DirectUpdateEngine>(options, scheduleOnMainLoop);
        model = UpdateModel::make(UpdateChannel::direct, engine, scheduleOnMainLoop);
        model->start();
        model->checkNow();
        EXPECT_TRUE(runMainLoopUntil([&] {
            auto kind = model->phase.get().kind;
            return kind == UpdatePhase::Kind::ready || kind == UpdatePhase::Kind::failed;
        }));
        engine->installOnQuit();
        return model->phase.get();
    }
};

TEST_F(InstalledUpdateTest, AnUpdateReplacesOnlyTheFilesOfTheFolderInstallMarked)
{
    const auto before = pictureOf(prefix, false);
    ASSERT_TRUE(installInto(prefix));
    InstallFolder installed {prefix / "lib/tavro", "tavro"};
    EXPECT_EQ(fs::read_symlink(prefix / "bin/tavro"), "../lib/tavro/tavro");
    auto manifest = manifestOf(installed.folder);
    EXPECT_EQ(manifest["application"], applicationID);
    EXPECT_EQ(manifest["files"], nlohmann::json({"tavro", "tavro-rule-list-compiler"}));
    EXPECT_EQ(updateChannelFor(installed), UpdateChannel::direct);

    const auto outside = pictureOf(prefix, true, "lib/tavro");
    EXPECT_EQ(checkAndQuit(installed), UpdatePhase::ready(UpdateFeedServer::newVersion));
    EXPECT_EQ(pictureOf(prefix, true, "lib/tavro"), outside);
    std::set<std::string> files;
    for (const auto& [path, what] : pictureOf(installed.folder, false))
        files.insert(path);
    EXPECT_EQ(files, (std::set<std::string> {InstallFolder::manifestName, "share", "share/notes.txt", "tavro"}));
    EXPECT_EQ(readFile(installed.folder / "share/notes.txt"), "new");
    auto updated = manifestOf(installed.folder);
    EXPECT_EQ(updated["files"], nlohmann::json({"share/notes.txt", "tavro"}));
    EXPECT_EQ(updated["version"], "0.2.0");
    EXPECT_EQ(updated["build"], "2");
    EXPECT_EQ(updated["prefixFiles"], manifest["prefixFiles"]);
    EXPECT_EQ(updated["madeFolders"], manifest["madeFolders"]);
    // What people start is the new copy.
    EXPECT_EQ(output(prefix / "bin/tavro"), "Tavro 0.2.0 started\n");

    // Uninstall removes the copy as the update left it, and nothing else.
    ASSERT_TRUE(uninstallFrom(prefix));
    EXPECT_EQ(pictureOf(prefix, false), before);
}

TEST_F(InstalledUpdateTest, NoFolderButTheOneInstallMarkedIsEverUpdated)
{
    ASSERT_TRUE(installInto(prefix));
    // The launcher alone in the prefix's bin/, as on an account whose
    // ~/.local/bin held nothing else: neither the prefix nor its bin/ is
    // the program's, however few files they hold.
    ASSERT_EQ(pictureOf(prefix / "bin", false).size(), 1u);
    writeFile(prefix / "lib/tavro/added-by-hand.txt", "theirs");
    const auto before = pictureOf(prefix, true);
    for (const auto& location : {InstallFolder {prefix, "bin/tavro"}, InstallFolder {prefix / "bin", "tavro"},
                                 InstallFolder {prefix / "lib/tavro", "tavro"}}) {
        SCOPED_TRACE(location.folder);
        EXPECT_EQ(updateChannelFor(location), UpdateChannel::store);
        EXPECT_EQ(checkAndQuit(location), UpdatePhase::failedWith(UpdateFailure::cannotUpdateHere));
        EXPECT_EQ(pictureOf(prefix, true), before);
    }
    EXPECT_TRUE(feed.server.requestsTo(feed.archivePath()).empty());
}

} // namespace
} // namespace tavro
