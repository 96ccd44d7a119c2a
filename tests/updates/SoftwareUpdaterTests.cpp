/*
 * Runs the updater from feed to installed copy against a local HTTPS server, and checks which
 * folders may update themselves, what a whole feed is and when a check may start. In the first
 * fixture a test publishes a signed archive, has the model check, runs the main loop until the
 * phase settles, and calls installOnQuit, the step that replaces files. Folder pictures from
 * before and after show what changed. The model must be started before it checks, and a new check
 * waits for the previous session to end. The engine fixture holds the server's answers on a manual
 * clock instead.
 */
#include "support/FolderPicture.h"
#include "support/MainLoop.h"
#include "support/ManualScheduler.h"
#include "support/TemporaryDirectory.h"
#include "support/TestServer.h"
#include "updates/DirectUpdateEngine.h"
#include "updates/UpdateControlContent.h"
#include "updates/UpdateFeed.h"
#include "updates/UpdateModel.h"

#include <gtest/gtest.h>

#include <set>

namespace tavro {
namespace {

namespace fs = std::filesystem;
using P = UpdatePhase;
using namespace testing;

const UpdateVersion newVersion = UpdateFeedServer::newVersion;

// Every path under `root`, relative to it.
std::set<std::string> listing(const fs::path& root)
{
    // Folders are listed as well as files, such as "lib" beside "lib/extra.txt", so an empty
    // folder left behind would show. The set makes the result independent of directory order.
    std::set<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        paths.insert(fs::relative(entry.path(), root).string());
    return paths;
}

// A real shell script, so a test can start the installed copy and tell from its output which one
// ran.
const std::string newProgram = "#!/bin/sh\necho \"Tavro 0.2.0 started\"\n";

const std::string oldProgram = "#!/bin/sh\necho \"Tavro 0.1.0 started\"\n";

// A copy installed in its own folder of a temporary prefix, beside another
// program's files; a feed and its archive served over HTTPS on 127.0.0.1;
// a release key made for the test.
struct SoftwareUpdaterTest : ::testing::Test {
    // Declared first because the paths below are built from it, and so destroyed last, after the
    // engine and model that work inside it.
    TemporaryDirectory home;
    fs::path prefix = home.path() / "prefix";
    InstallFolder location {prefix / "lib/tavro", "tavro"};
    UpdateFeedServer feed;
    ReleaseKey key;
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory("updates-test");
    SoftwareUpdater::Options options;
    // Counts the requests in place of quitting, so a test can call installOnQuit itself at the
    // moment the application would.
    int quitRequests = 0;
    std::shared_ptr<DirectUpdateEngine> engine;
    std::shared_ptr<UpdateModel> model;

    void SetUp() override
    {
        // The file old/gone.txt has no counterpart in goodCopy(), so an install that only copied
        // files over the old ones would leave it behind and be noticed.
        writeInstallFolder(location.folder, {{"tavro", oldProgram}, {"notes.txt", "old"}, {"old/gone.txt", "old"}});
        writeFile(prefix / "bin/other-tool", "#!/bin/sh\n", fs::perms(0755));
        writeFile(prefix / "share/other-program/data", "theirs");
        defaults->set(SoftwareUpdater::feedAddressKey, feed.feedAddress());
        defaults->set(SoftwareUpdater::publicKeyKey, key.publicBase64());
        options.location = location;
        options.installedBuild = "1";
        options.defaults = defaults;
        options.requestQuit = [this] { ++quitRequests; };
        options.trust = UpdateFeedServer::trust(home.path());
        makeEngine();
    }

    void makeEngine()
    {
        // Lets go of the old model before the engine it was made with is replaced. Tests that
        // change the options call this again to have an engine made from the new values.
        model.reset();
        engine = std::make_shared<DirectUpdateEngine>(options, scheduleOnMainLoop);
        model = UpdateModel::make(UpdateChannel::direct, engine, scheduleOnMainLoop);
        model->start();
    }

    void TearDown() override { UserDefaults::removePersistentDomain("updates-test"); }

    void publish(const std::vector<ArchiveEntry>& entries) { feed.publish(key.sign(tarGz(entries))); }

    // Differs from the installed copy in each way an update can: two files change, a folder with a
    // file is added, and old/gone.txt is missing.
    static std::vector<ArchiveEntry> goodCopy()
    {
        return {{"tavro", ArchiveEntry::file, newProgram, 0755}, {"notes.txt", ArchiveEntry::file, "new"},
                {"lib", ArchiveEntry::folder}, {"lib/extra.txt", ArchiveEntry::file, "added"}};
    }

    // The prefix outside the program's folder, to the last folder time, and
    // the folder's own files.
    std::pair<FolderPicture, FolderPicture> picture() const
    {
        return {pictureOf(prefix, true, "lib/tavro"), pictureOf(location.folder, false)};
    }

    // Runs a person's check to its end: an update ready, or a message.
    void checkAndWait()
    {
        model->checkNow();
        ASSERT_TRUE(runMainLoopUntil([&] {
            // Checking and downloading are passed over as steps on the way. A timeout fails the
            // assertion but returns only from this helper, so the caller goes on and its own phase
            // check reports what was reached.
            auto k = model->phase.get().kind;
            return k == P::Kind::ready || k == P::Kind::failed || k == P::Kind::upToDate;
        }));
    }

    void waitForTheCycleToEnd()
    {
        // The phase can settle while the session is still closing. A check started in that gap
        // would join the old session instead of reading the newly published feed.
        ASSERT_TRUE(runMainLoopUntil([&] { return !engine->updater()->sessionInProgress(); }));
    }
};

TEST_F(SoftwareUpdaterTest, AVerifiedUpdateIsStagedInItsFolderAndInstalledThereOnQuit)
{
    // Taken before anything is published, so the comparison at the end covers download, staging
    // and install together.
    const auto outside = pictureOf(prefix, true, "lib/tavro");
    publish(goodCopy());
    checkAndWait();
    EXPECT_EQ(model->phase.get(), P::ready(newVersion));
    EXPECT_EQ(model->foundNotes.get(), (UpdateNotes {newVersion, "Faster tabs."}));
    // Staged inside the program's folder, in a private folder; the copy
    // itself untouched.
    EXPECT_EQ(fs::status(location.stagingFolder()).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(readFile(location.stagedCopy() / "tavro"), newProgram);
    EXPECT_EQ(readFile(location.folder / "notes.txt"), "old");
    // The staging folder is not in the manifest, yet it must not make the program's folder count
    // as shared, or a waiting update would block itself.
    EXPECT_EQ(updateChannelFor(location), UpdateChannel::direct);
    EXPECT_TRUE(defaults->find(SoftwareUpdater::lastCheckDateKey));

    // A plain quit installs, and starts nothing.
    EXPECT_EQ(engine->installOnQuit(), std::nullopt);
    EXPECT_EQ(readFile(location.folder / "tavro"), newProgram);
    EXPECT_EQ(readFile(location.folder / "notes.txt"), "new");
    // The exact set also shows that old/gone.txt, its folder and the staging folder are gone after
    // the install.
    EXPECT_EQ(listing(location.folder), (std::set<std::string> {InstallFolder::manifestName, "lib", "lib/extra.txt",
                                                                "notes.txt", "tavro"}));
    auto manifest = manifestOf(location.folder);
    // The new manifest lists files only: the folder "lib" and the manifest itself are left out,
    // and old/gone.txt has dropped off the list.
    EXPECT_EQ(manifest["files"], nlohmann::json({"lib/extra.txt", "notes.txt", "tavro"}));
    EXPECT_EQ(manifest["version"], "0.2.0");
    EXPECT_EQ(manifest["build"], "2");
    EXPECT_EQ(manifest["prefixFiles"], nlohmann::json({"bin/tavro"})) << "what install wrote for itself is kept";
    // Nothing outside the folder changed, not even for a moment.
    EXPECT_EQ(pictureOf(prefix, true, "lib/tavro"), outside);
    // The folder is still its own: the next update installs there too.
    EXPECT_EQ(updateChannelFor(location), UpdateChannel::direct);
}

TEST_F(SoftwareUpdaterTest, InstallNowQuitsThenTheNewCopyStarts)
{
    publish(goodCopy());
    checkAndWait();
    ASSERT_EQ(model->phase.get(), P::ready(newVersion));
    // Replaces no files yet: it moves the phase to installing and asks the application to quit.
    // The install itself follows in installOnQuit.
    model->installNow();
    EXPECT_EQ(model->phase.get(), P::installing(newVersion));
    EXPECT_EQ(quitRequests, 1);

    // Returns the program to start because installNow came first; after a plain quit the same call
    // installs too but returns nothing.
    auto program = engine->installOnQuit();
    ASSERT_TRUE(program);
    EXPECT_EQ(*program, location.folder / "tavro");
    gchar* out = nullptr;
    gint status = -1;
    // GLib wants a null-terminated array of mutable strings, hence the cast; the path must outlive
    // the call, and the optional above holds it.
    gchar* argv[] = {const_cast<gchar*>(program->c_str()), nullptr};
    ASSERT_TRUE(g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &out, nullptr, &status, nullptr));
    EXPECT_STREQ(out, "Tavro 0.2.0 started\n");
    EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr));
    g_free(out);
}

TEST_F(SoftwareUpdaterTest, AnArchiveThatIsNotExactlyTheSignedOneOrEscapesItsFolderIsRefused)
{
    // Lies inside the prefix, so a file planted there would show up in the picture of the
    // surroundings.
    const std::string outsideAbsolute = (prefix / "share/other-program/planted").string();
    // Adds one bad entry to a copy that would otherwise install. The whole archive is then signed
    // properly, so the refusal must come from the entry and not from the signature.
    auto withEntry = [](ArchiveEntry extra) {
        auto entries = goodCopy();
        entries.push_back(extra);
        return entries;
    };
    struct Row {
        const char* name;
        std::function<Published(SoftwareUpdaterTest&)> make;
    } rows[] = {
        {"signed by another key", [](SoftwareUpdaterTest& t) {
             auto p = t.key.sign(tarGz(goodCopy()));
             // Signs the same bytes with a fresh key, so the length and digest still fit and the
             // signature alone is wrong.
             p.signature = ReleaseKey().sign(p.archive).signature;
             return p;
         }},
        {"signed in pieces (prehashed), not as a whole", [](SoftwareUpdaterTest& t) {
             auto p = t.key.sign(tarGz(goodCopy()));
             // The multi-part calls of libsodium sign a hash of the message (Ed25519ph), which
             // gives another signature than signing the message whole, even with the right key and
             // the same bytes.
             crypto_sign_state state;
             crypto_sign_init(&state);
             crypto_sign_update(&state, reinterpret_cast<const unsigned char*>(p.archive.data()), p.archive.size());
             unsigned char signature[crypto_sign_BYTES];
             crypto_sign_final_create(&state, signature, nullptr, t.key.secretKey);
             p.signature = base64(signature, sizeof signature);
             return p;
         }},
        {"a digest that is not the archive's", [](SoftwareUpdaterTest& t) {
             auto p = t.key.sign(tarGz(goodCopy()));
             // The signature still fits the archive, so this row fails unless the digest is
             // compared as well.
             p.sha256 = sha256("something else");
             return p;
         }},
        {"an answer shorter than announced", [](SoftwareUpdaterTest& t) {
             auto p = t.key.sign(tarGz(goodCopy()));
             // Cut after signing, so the feed still announces the full length while the server has
             // half of the bytes to send.
             p.archive.resize(p.archive.size() / 2);
             return p;
         }},
        {"an entry ../x", [&](SoftwareUpdaterTest& t) { return t.key.sign(tarGz(withEntry({"../x", ArchiveEntry::file, "planted"}))); }},
        {"an entry deeper ../../x", [&](SoftwareUpdaterTest& t) { return t.key.sign(tarGz(withEntry({"lib/../../../x", ArchiveEntry::file, "planted"}))); }},
        {"an absolute path", [&](SoftwareUpdaterTest& t) { return t.key.sign(tarGz(withEntry({outsideAbsolute, ArchiveEntry::file, "planted"}))); }},
        {"a symlink", [&](SoftwareUpdaterTest& t) {
             return t.key.sign(tarGz(withEntry({"lib/link", ArchiveEntry::symlink, (t.prefix / "share").string()})));
         }},
        {"a symlink then a file through it", [&](SoftwareUpdaterTest& t) {
             // The order matters: once "out" points at the share folder, writing "out/planted"
             // would land in share/planted, although neither name contains "..".
             auto entries = withEntry({"out", ArchiveEntry::symlink, (t.prefix / "share").string()});
             entries.push_back({"out/planted", ArchiveEntry::file, "planted"});
             return t.key.sign(tarGz(entries));
         }},
        {"a file named as the install manifest", [&](SoftwareUpdaterTest& t) {
             // The manifest decides which files belong to the program and what prefixFiles holds,
             // so an archive may not bring its own.
             return t.key.sign(tarGz(withEntry({InstallFolder::manifestName, ArchiveEntry::file, "{}"})));
         }},
        {"no program", [](SoftwareUpdaterTest& t) {
             return t.key.sign(tarGz({{"notes.txt", ArchiveEntry::file, "new"}}));
         }},
    };
    // Taken once for the whole table: the rows share one installed copy, and each must leave it as
    // the first one found it.
    const auto before = picture();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        feed.publish(row.make(*this));
        checkAndWait();
        EXPECT_EQ(model->phase.get(), P::failedWith(UpdateFailure::failed));
        EXPECT_EQ(UpdateControlContent::forPhase(model->phase.get())->text, "Couldn't check for updates");
        // Nothing staged, nothing planted, the installed copy as it was.
        EXPECT_FALSE(fs::exists(location.stagingFolder()));
        EXPECT_EQ(picture(), before);
        // An empty result alone proves little, since a plain quit that does install returns the
        // same; the picture after it shows that no file was replaced.
        EXPECT_EQ(engine->installOnQuit(), std::nullopt);
        EXPECT_EQ(picture(), before);
        // Let the message expire's timer be replaced by the next check.
        waitForTheCycleToEnd();
    }
}

TEST_F(SoftwareUpdaterTest, AnArchiveLargerThanAnUpdateMayBeIsNeitherDownloadedNorUnpacked)
{
    // Announced larger than the limit: never asked for.
    options.archiveLimit = 1024;
    options.unpackedLimit = 64 * 1024;
    makeEngine();
    auto entries = goodCopy();
    entries.push_back({"large", ArchiveEntry::file, std::string(4096, 'x')});
    publish(entries);
    // Guards the premise: if the archive compressed to 1024 bytes or less, the refusal below would
    // have some other cause.
    ASSERT_GT(key.sign(tarGz(entries)).length, options.archiveLimit);
    checkAndWait();
    EXPECT_EQ(model->phase.get(), P::failedWith(UpdateFailure::failed));
    EXPECT_TRUE(feed.server.requestsTo(feed.archivePath()).empty());
    waitForTheCycleToEnd();

    // Small, but unpacking to more than the limit.
    options.archiveLimit = 1024 * 1024;
    makeEngine();
    const auto before = picture();
    // Zeros compress to almost nothing, but 128 KiB of them is twice the unpacked limit of 64 KiB,
    // which the new engine still gets from the options.
    entries.back().content = std::string(128 * 1024, '\0');
    publish(entries);
    checkAndWait();
    EXPECT_EQ(model->phase.get(), P::failedWith(UpdateFailure::failed));
    // One request in all: the first archive was not asked for, and this one was fetched, so the
    // refusal came after the download.
    EXPECT_EQ(feed.server.requestsTo(feed.archivePath()).size(), 1u);
    EXPECT_EQ(picture(), before);
}

TEST_F(SoftwareUpdaterTest, AFeedOrArchiveOverPlainHttpIsRefusedBeforeAnythingIsSent)
{
    TestServer plain;
    plain.route("/feed.json", TestServer::Response {200, "application/json", "{}", {}, {}});
    // The engine already exists, so the address has to be read from the defaults at each check for
    // this change to take effect.
    defaults->set(SoftwareUpdater::feedAddressKey, plain.url("/feed.json"));
    checkAndWait();
    EXPECT_EQ(model->phase.get(), P::failedWith(UpdateFailure::failed));
    EXPECT_TRUE(plain.requests().empty());

    // A signed feed whose archive lies on plain http.
    waitForTheCycleToEnd();
    defaults->set(SoftwareUpdater::feedAddressKey, feed.feedAddress());
    // The second argument replaces the archive's address in the feed. The feed itself arrives over
    // HTTPS, so this reaches the check on the archive's own address.
    feed.publish(key.sign(tarGz(goodCopy())), plain.url("/tavro-0.2.0.tar.gz"));
    checkAndWait();
    EXPECT_EQ(model->phase.get(), P::failedWith(UpdateFailure::failed));
    EXPECT_TRUE(plain.requests().empty());
    EXPECT_FALSE(fs::exists(location.stagingFolder()));
}

TEST_F(SoftwareUpdaterTest, NoNewerBuildIsUpToDateAndAFolderNoLongerItsOwnSaysSo)
{
    nlohmann::json info = {{"version", "0.1.0"}, {"build", "1"}, {"informationOnly", true}};
    feed.server.route("/feed.json", TestServer::Response {200, "application/json", info.dump(), {}, {}});
    checkAndWait();
    EXPECT_EQ(model->phase.get(), P::upToDate());

    // A newer build that carries information only is not downloaded.
    waitForTheCycleToEnd();
    // Build 3 is newer than the installed 1, so the notes are found and kept, but with no archive
    // to install the phase still ends as up to date.
    info = {{"version", "0.3.0"}, {"build", "3"}, {"informationOnly", true}};
    feed.server.route("/feed.json", TestServer::Response {200, "application/json", info.dump(), {}, {}});
    checkAndWait();
    EXPECT_EQ(model->phase.get(), P::upToDate());
    EXPECT_EQ(model->foundNotes.get()->version, (UpdateVersion {"0.3.0", "3"}));
    EXPECT_FALSE(fs::exists(location.stagingFolder()));

    // Something the manifest does not list came into the folder since the
    // launch: the folder is shared now, and nothing in it is replaced.
    waitForTheCycleToEnd();
    writeFile(location.folder / "someone-elses.txt", "theirs");
    // Taken after the foreign file was added, so the comparison also shows that this file was left
    // alone.
    const auto before = picture();
    publish(goodCopy());
    checkAndWait();
    EXPECT_EQ(model->phase.get(), P::failedWith(UpdateFailure::cannotUpdateHere));
    EXPECT_TRUE(feed.server.requestsTo(feed.archivePath()).empty());
    EXPECT_EQ(picture(), before);
}

TEST(InstallFolder, OnlyAFolderMarkedAsTheProgramsOwnUpdatesItself)
{
    TemporaryDirectory home;
    struct Row {
        const char* name;
        // Spoils a freshly written, properly marked folder in one way, so the expected channel
        // follows from that one change.
        std::function<void(const fs::path& folder)> make;
        UpdateChannel channel;
    } rows[] = {
        {"marked by install", [](const fs::path&) {}, UpdateChannel::direct},
        {"with an update waiting in its staging folder",
         [](const fs::path& folder) { writeFile(folder / InstallFolder::stagingName / "copy/tavro", "new"); },
         UpdateChannel::direct},
        {"no manifest", [](const fs::path& folder) { fs::remove(folder / InstallFolder::manifestName); },
         UpdateChannel::store},
        {"another program's manifest",
         [](const fs::path& folder) {
             auto manifest = manifestOf(folder);
             manifest["application"] = "org.example.other";
             writeFile(folder / InstallFolder::manifestName, manifest.dump());
         },
         UpdateChannel::store},
        {"a manifest that does not list the program",
         [](const fs::path& folder) { writeInstallFolder(folder, {{"notes.txt", "old"}}); }, UpdateChannel::store},
        {"a manifest listing a file outside the folder",
         [](const fs::path& folder) {
             auto manifest = manifestOf(folder);
             // A listed path must stay inside the folder. Otherwise an update that replaces the
             // listed files could reach another program's data.
             manifest["files"].push_back("../../share/other-program/data");
             writeFile(folder / InstallFolder::manifestName, manifest.dump());
         },
         UpdateChannel::store},
        {"a file the manifest does not list",
         [](const fs::path& folder) { writeFile(folder / "someone-elses.txt", ""); }, UpdateChannel::store},
        {"an empty folder the manifest does not list",
         [](const fs::path& folder) { fs::create_directory(folder / "cache"); }, UpdateChannel::store},
        {"a listed file that is a link",
         [](const fs::path& folder) {
             fs::remove(folder / "notes.txt");
             fs::create_symlink("/etc/hostname", folder / "notes.txt");
         },
         UpdateChannel::store},
        {"a shared prefix's bin/, marked, with another tool in it",
         [](const fs::path& folder) { writeFile(folder / "other-tool", "#!/bin/sh\n", fs::perms(0755)); },
         UpdateChannel::store},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The row's name doubles as the folder's name, which gives each row a folder of its own;
        // the slash in the last name makes a nested one.
        fs::path folder = home.path() / row.name;
        writeInstallFolder(folder, {{"tavro", oldProgram}, {"notes.txt", "old"}});
        row.make(folder);
        EXPECT_EQ(updateChannelFor(InstallFolder {folder, "tavro"}), row.channel);
    }
    // No known folder, a relative path and a missing folder all fall back to the store channel,
    // where the program does not update itself.
    EXPECT_EQ(updateChannelFor(std::nullopt), UpdateChannel::store);
    EXPECT_EQ(updateChannelFor(InstallFolder {"relative/tavro", "tavro"}), UpdateChannel::store);
    EXPECT_EQ(updateChannelFor(InstallFolder {home.path() / "missing", "tavro"}), UpdateChannel::store);
}

TEST(UpdateFeed, ReadsOnlyAWholeFeed)
{
    // A SHA-256 digest is 32 bytes, written as 64 hex digits; "abc" in the table below is refused
    // for its length.
    const std::string digest(64, 'a');
    nlohmann::json good = {{"version", "0.2.0"}, {"build", "2"}, {"archive", "https://a.test/t.tar.gz"},
                           {"length", 10}, {"sha256", digest}, {"signature", "c2ln"}};
    ASSERT_TRUE(parseUpdateFeed(good.dump()));
    EXPECT_EQ(parseUpdateFeed(good.dump())->version(), (UpdateVersion {"0.2.0", "2"}));
    struct Row {
        const char* name;
        // Changes one key in a copy of the good feed. Since the good feed was just shown to parse,
        // a refusal is due to that key.
        std::function<void(nlohmann::json&)> spoil;
    } rows[] = {
        {"no signature", [](auto& j) { j.erase("signature"); }},
        {"a short digest", [](auto& j) { j["sha256"] = "abc"; }},
        {"a negative length", [](auto& j) { j["length"] = -1; }},
        {"a build that is no number", [](auto& j) { j["build"] = "2b"; }},
        {"no archive", [](auto& j) { j.erase("archive"); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto spoiled = good;
        row.spoil(spoiled);
        EXPECT_FALSE(parseUpdateFeed(spoiled.dump()));
    }
    EXPECT_FALSE(parseUpdateFeed("not json"));
    // Builds compare as numbers: as text, "10" would sort before "9" and the update would be
    // missed.
    EXPECT_TRUE(isNewerBuild("10", "9"));
    EXPECT_FALSE(isNewerBuild("9", "10"));
    EXPECT_FALSE(isNewerBuild("2", "2"));
    // The format name is matched without regard to case, and white space around the text is
    // trimmed.
    EXPECT_EQ(plainTextNotes("  Hi \n", "Plain-Text"), "Hi");
    EXPECT_EQ(plainTextNotes("<b>Hi</b>", "html"), std::nullopt);
    // Text that is blank after trimming counts as no notes at all, not as empty notes.
    EXPECT_EQ(plainTextNotes(" \n", "plain-text"), std::nullopt);
}

} // namespace
} // namespace tavro

namespace tavro {
namespace {

// The driver's own timing: a person's check that arrives while a session
// runs waits for that session's outcome; activation checks keep out of the
// way and come at most once an hour.
struct DirectUpdateEngineTest : ::testing::Test {
    testing::TemporaryDirectory home;
    // Times the server's delays alone; the engine and model run on the real main loop. The server
    // is built from this clock, so it has to be declared first.
    ManualScheduler serverClock;
    TestServer server {TestServer::selfSignedCertificate().get(), serverClock.scheduleFunction()};
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory("engine-test");
    Date now = Date(std::chrono::hours(500000));
    std::shared_ptr<DirectUpdateEngine> engine;
    std::shared_ptr<UpdateModel> model;

    void SetUp() override
    {
        InstallFolder location {home.path() / "tavro", "tavro"};
        writeInstallFolder(location.folder, {{"tavro", "#!/bin/sh\n"}});
        // The same build as the installed one, so each check ends as up to date and needs no
        // archive.
        nlohmann::json feed = {{"version", "0.1.0"}, {"build", "1"}, {"informationOnly", true}};
        // Every answer is held until the test releases it.
        server.route("/feed.json", TestServer::Response {200, "application/json", feed.dump(), {}, std::chrono::seconds(1)});
        defaults->set(SoftwareUpdater::feedAddressKey, server.url("/feed.json"));
        SoftwareUpdater::Options options;
        options.location = location;
        options.installedBuild = "1";
        options.defaults = defaults;
        // Reads the fixture's field at each call, so adding to `now` in a test moves the updater's
        // clock without waiting.
        options.now = [this] { return now; };
        // The server's certificate is self-signed, which TLS refuses unless the updater is given
        // something to trust it by.
        options.trust = UpdateFeedServer::trust(home.path());
        engine = std::make_shared<DirectUpdateEngine>(options, scheduleOnMainLoop);
        // Left unstarted here, unlike in the other fixture, so that the first test can check
        // before there is an updater.
        model = UpdateModel::make(UpdateChannel::direct, engine, scheduleOnMainLoop);
    }

    void TearDown() override { UserDefaults::removePersistentDomain("engine-test"); }

    size_t feedRequests() const { return server.requestsTo("/feed.json").size(); }
    void answerHeldRequests()
    {
        // Matches the one-second delay of the route. Wait until the request has arrived before
        // calling this, because a delay that begins after the clock has moved is not released by
        // it.
        serverClock.advance(std::chrono::seconds(1));
    }
};

TEST_F(DirectUpdateEngineTest, ACheckBeforeTheUpdaterStartedFails)
{
    // The failure shows at once, without a turn of the main loop.
    model->checkNow();
    EXPECT_EQ(model->phase.get(), UpdatePhase::failedWith(UpdateFailure::failed));
    engine->checkOnActivation(); // nothing to check with
    EXPECT_FALSE(engine->hasUpdater());
}

TEST_F(DirectUpdateEngineTest, APersonsCheckJoinsTheRunningSessionAndActivationChecksComeHourly)
{
    model->start();
    engine->checkOnActivation(); // never checked: checks now
    ASSERT_TRUE(runMainLoopUntil([&] { return feedRequests() == 1; }));
    EXPECT_EQ(model->phase.get(), UpdatePhase::idle()) << "a background check shows nothing";

    // Asked twice on purpose: neither call may send a request of its own while the activation
    // check is running, as the count of one further down confirms.
    model->checkNow();
    model->checkNow();
    EXPECT_EQ(model->phase.get(), UpdatePhase::checking(true));
    engine->checkOnActivation(); // kept out while the person waits
    answerHeldRequests();
    // The running session's outcome is what the person waited for: it shows,
    // and no second check follows it.
    ASSERT_TRUE(runMainLoopUntil([&] { return model->phase.get() == UpdatePhase::upToDate(); }));
    ASSERT_TRUE(runMainLoopUntil([&] { return !engine->updater()->sessionInProgress(); }));
    // Gives a wrongly queued second check the chance to start before the requests are counted;
    // without this the count could be right merely because it was taken too early.
    ASSERT_TRUE(runQueuedWork());
    EXPECT_EQ(feedRequests(), 1u);

    // Activation checks come once the last check is an hour old.
    now += std::chrono::minutes(59);
    engine->checkOnActivation();
    EXPECT_FALSE(engine->updater()->sessionInProgress());
    // At exactly 60 minutes the check runs, so the hour is an inclusive limit.
    now += std::chrono::minutes(1);
    engine->checkOnActivation();
    EXPECT_TRUE(engine->updater()->sessionInProgress());
    // Unless the person turned automatic checks off.
    ASSERT_TRUE(runMainLoopUntil([&] { return feedRequests() == 2; }));
    answerHeldRequests();
    ASSERT_TRUE(runMainLoopUntil([&] { return !engine->updater()->sessionInProgress(); }));
    model->setAutomaticallyChecksForUpdates(false);
    EXPECT_FALSE(model->automaticallyChecksForUpdates());
    // Well past the hour, so nothing but the setting can be holding the check back.
    now += std::chrono::hours(2);
    engine->checkOnActivation();
    EXPECT_FALSE(engine->updater()->sessionInProgress());
}

} // namespace
} // namespace tavro
