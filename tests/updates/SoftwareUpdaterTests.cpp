#include "support/MainLoop.h"
#include "support/ManualScheduler.h"
#include "support/TemporaryDirectory.h"
#include "support/TestServer.h"
#include "updates/DirectUpdateEngine.h"
#include "updates/UpdateControlContent.h"
#include "updates/UpdateModel.h"

#include <archive.h>
#include <archive_entry.h>
#include <gio/gio.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <sodium.h>

#include <fstream>
#include <set>
#include <sstream>

namespace tavro {
namespace {

namespace fs = std::filesystem;
using P = UpdatePhase;

const UpdateVersion newVersion {"0.2.0", "2"};

struct Entry {
    std::string path;
    enum { file, folder, symlink } kind = file;
    std::string content; // a file's bytes, a link's target
    int mode = 0644;
};

std::string tarGz(const std::vector<Entry>& entries)
{
    std::string out;
    struct archive* writer = archive_write_new();
    archive_write_add_filter_gzip(writer);
    archive_write_set_format_pax_restricted(writer);
    archive_write_open(writer, &out, nullptr,
        [](struct archive*, void* data, const void* buffer, size_t length) -> la_ssize_t {
            static_cast<std::string*>(data)->append(static_cast<const char*>(buffer), length);
            return la_ssize_t(length);
        },
        nullptr);
    for (const auto& e : entries) {
        struct archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.path.c_str());
        if (e.kind == Entry::folder) {
            archive_entry_set_filetype(entry, AE_IFDIR);
            archive_entry_set_perm(entry, 0755);
        } else if (e.kind == Entry::symlink) {
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, e.content.c_str());
            archive_entry_set_perm(entry, 0777);
        } else {
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, e.mode);
            archive_entry_set_size(entry, la_int64_t(e.content.size()));
        }
        archive_write_header(writer, entry);
        if (e.kind == Entry::file)
            archive_write_data(writer, e.content.data(), e.content.size());
        archive_entry_free(entry);
    }
    archive_write_close(writer);
    archive_write_free(writer);
    return out;
}

std::string sha256(const std::string& bytes)
{
    GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
    g_checksum_update(checksum, reinterpret_cast<const guchar*>(bytes.data()), gssize(bytes.size()));
    std::string digest = g_checksum_get_string(checksum);
    g_checksum_free(checksum);
    return digest;
}

std::string base64(const unsigned char* bytes, size_t size)
{
    std::string out(sodium_base64_encoded_len(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
    out.resize(std::strlen(out.c_str()));
    return out;
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const fs::path& path, const std::string& text, fs::perms perms = fs::perms(0644))
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    fs::permissions(path, perms);
}

// Every path under `root`, relative to it.
std::set<std::string> listing(const fs::path& root)
{
    std::set<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        paths.insert(fs::relative(entry.path(), root).string());
    return paths;
}

const std::string newProgram = "#!/bin/sh\necho \"Tavro 0.2.0 started\"\n";

// An installed copy in a temporary prefix, a feed and its archive served over
// HTTPS on 127.0.0.1 with the test's own certificate, and a release key made
// for the test.
struct SoftwareUpdaterTest : ::testing::Test {
    testing::TemporaryDirectory home;
    fs::path root = home.path() / "opt";
    UpdateLocation location {root / "tavro", "bin/tavro"};
    TestServer server {TestServer::selfSignedCertificate().get()};
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory("updates-test");
    int quitRequests = 0;
    std::shared_ptr<DirectUpdateEngine> engine;
    std::shared_ptr<UpdateModel> model;

    void SetUp() override
    {
        ASSERT_GE(sodium_init(), 0);
        crypto_sign_keypair(publicKey, secretKey);
        writeFile(location.prefix / "bin/tavro", "#!/bin/sh\necho \"Tavro 0.1.0 started\"\n", fs::perms(0755));
        writeFile(location.prefix / "share/tavro/notes.txt", "old");
        fs::create_directories(home.path() / "outside");

        defaults->set(SoftwareUpdater::feedAddressKey, server.url("/feed.json"));
        defaults->set(SoftwareUpdater::publicKeyKey, base64(publicKey, sizeof publicKey));
        SoftwareUpdater::Options options;
        options.location = location;
        options.installedBuild = "1";
        options.defaults = defaults;
        options.requestQuit = [this] { ++quitRequests; };
        options.trust = trustInServer();
        engine = std::make_shared<DirectUpdateEngine>(options, scheduleOnMainLoop);
        model = UpdateModel::make(UpdateChannel::direct, engine, scheduleOnMainLoop);
        model->start();
    }

    void TearDown() override { UserDefaults::removePersistentDomain("updates-test"); }

    GRef<GTlsDatabase> trustInServer()
    {
        gchar* pem = nullptr;
        g_object_get(TestServer::selfSignedCertificate().get(), "certificate-pem", &pem, nullptr);
        fs::path anchors = home.path() / "anchors.pem";
        writeFile(anchors, pem);
        g_free(pem);
        return GRef<GTlsDatabase>::adopt(g_tls_file_database_new(anchors.c_str(), nullptr));
    }

    struct Published {
        std::string archive;
        std::string sha256;
        uint64_t length;
        std::string signature;
    };

    Published sign(const std::string& archive)
    {
        unsigned char signature[crypto_sign_BYTES];
        crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(archive.data()), archive.size(), secretKey);
        return {archive, sha256(archive), archive.size(), base64(signature, sizeof signature)};
    }

    void publish(const Published& p, std::string archiveAddress = {})
    {
        nlohmann::json feed = {
            {"version", newVersion.version}, {"build", newVersion.build},
            {"archive", archiveAddress.empty() ? server.url("/tavro-0.2.0.tar.gz") : archiveAddress},
            {"length", p.length}, {"sha256", p.sha256}, {"signature", p.signature},
            {"description", "  Faster tabs.\n"}, {"descriptionFormat", "plain-text"},
        };
        server.route("/feed.json", TestServer::Response {200, "application/json", feed.dump(), {}, {}});
        server.route("/tavro-0.2.0.tar.gz", TestServer::Response {200, "application/gzip", p.archive, {}, {}});
    }

    static std::vector<Entry> goodCopy()
    {
        return {{"bin", Entry::folder}, {"bin/tavro", Entry::file, newProgram, 0755},
                {"share/tavro/notes.txt", Entry::file, "new"}};
    }

    // Runs a person's check to its end: an update ready, or a message.
    void checkAndWait()
    {
        model->checkNow();
        ASSERT_TRUE(runMainLoopUntil([&] {
            auto k = model->phase.get().kind;
            return k == P::Kind::ready || k == P::Kind::failed || k == P::Kind::upToDate;
        }));
    }
};

TEST_F(SoftwareUpdaterTest, AVerifiedUpdateIsStagedAndInstalledOnQuit)
{
    publish(sign(tarGz(goodCopy())));
    checkAndWait();
    EXPECT_EQ(model->phase.get(), P::ready(newVersion));
    EXPECT_EQ(model->foundNotes.get(), (UpdateNotes {newVersion, "Faster tabs."}));
    // Staged beside the copy, in a private folder; the copy itself untouched.
    EXPECT_EQ(fs::status(location.stagingFolder()).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(readFile(location.stagedCopy() / "bin/tavro"), newProgram);
    EXPECT_EQ(readFile(location.prefix / "share/tavro/notes.txt"), "old");
    EXPECT_TRUE(defaults->find(SoftwareUpdater::lastCheckDateKey));

    // A plain quit installs, and starts nothing.
    EXPECT_EQ(engine->installOnQuit(), std::nullopt);
    EXPECT_EQ(readFile(location.prefix / "share/tavro/notes.txt"), "new");
    EXPECT_EQ(listing(location.stagingFolder()), std::set<std::string> {});
    EXPECT_EQ(listing(root), (std::set<std::string> {".tavro.update", "tavro", "tavro/bin", "tavro/bin/tavro",
                                                     "tavro/share", "tavro/share/tavro", "tavro/share/tavro/notes.txt"}));
}

TEST_F(SoftwareUpdaterTest, InstallNowQuitsThenTheNewCopyStarts)
{
    publish(sign(tarGz(goodCopy())));
    checkAndWait();
    ASSERT_EQ(model->phase.get(), P::ready(newVersion));
    model->installNow();
    EXPECT_EQ(model->phase.get(), P::installing(newVersion));
    EXPECT_EQ(quitRequests, 1);

    auto program = engine->installOnQuit();
    ASSERT_TRUE(program);
    EXPECT_EQ(*program, location.prefix / "bin/tavro");
    gchar* out = nullptr;
    gint status = -1;
    gchar* argv[] = {const_cast<gchar*>(program->c_str()), nullptr};
    ASSERT_TRUE(g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &out, nullptr, &status, nullptr));
    EXPECT_STREQ(out, "Tavro 0.2.0 started\n");
    EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr));
    g_free(out);
}

TEST_F(SoftwareUpdaterTest, AnArchiveThatIsNotExactlyTheSignedOneOrEscapesItsFolderIsRefused)
{
    const std::string outsideAbsolute = (home.path() / "outside/planted").string();
    auto withEntry = [](Entry extra) {
        auto entries = goodCopy();
        entries.push_back(extra);
        return entries;
    };
    struct Row {
        const char* name;
        std::function<Published(SoftwareUpdaterTest&)> make;
    } rows[] = {
        {"signed by another key", [](SoftwareUpdaterTest& t) {
             auto p = t.sign(tarGz(goodCopy()));
             unsigned char otherPublic[crypto_sign_PUBLICKEYBYTES], otherSecret[crypto_sign_SECRETKEYBYTES];
             crypto_sign_keypair(otherPublic, otherSecret);
             unsigned char signature[crypto_sign_BYTES];
             crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(p.archive.data()), p.archive.size(), otherSecret);
             p.signature = base64(signature, sizeof signature);
             return p;
         }},
        {"a digest that is not the archive's", [](SoftwareUpdaterTest& t) {
             auto p = t.sign(tarGz(goodCopy()));
             p.sha256 = sha256("something else");
             return p;
         }},
        {"an answer shorter than announced", [](SoftwareUpdaterTest& t) {
             auto p = t.sign(tarGz(goodCopy()));
             p.archive.resize(p.archive.size() / 2);
             return p;
         }},
        {"an entry ../x", [&](SoftwareUpdaterTest& t) { return t.sign(tarGz(withEntry({"../x", Entry::file, "planted"}))); }},
        {"an entry deeper ../../x", [&](SoftwareUpdaterTest& t) { return t.sign(tarGz(withEntry({"bin/../../../x", Entry::file, "planted"}))); }},
        {"an absolute path", [&](SoftwareUpdaterTest& t) { return t.sign(tarGz(withEntry({outsideAbsolute, Entry::file, "planted"}))); }},
        {"a symlink", [&](SoftwareUpdaterTest& t) {
             return t.sign(tarGz(withEntry({"share/link", Entry::symlink, (t.home.path() / "outside").string()})));
         }},
        {"a symlink then a file through it", [&](SoftwareUpdaterTest& t) {
             auto entries = withEntry({"out", Entry::symlink, (t.home.path() / "outside").string()});
             entries.push_back({"out/planted", Entry::file, "planted"});
             return t.sign(tarGz(entries));
         }},
    };
    const auto before = listing(home.path());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        publish(row.make(*this));
        checkAndWait();
        EXPECT_EQ(model->phase.get(), P::failedWith(UpdateFailure::failed));
        EXPECT_EQ(UpdateControlContent::forPhase(model->phase.get())->text, "Couldn't check for updates");
        // Nothing staged, nothing planted, the installed copy as it was.
        auto after = listing(home.path());
        after.erase(".tavro.update");
        after.erase("opt/.tavro.update");
        EXPECT_EQ(after, before);
        EXPECT_EQ(listing(location.stagingFolder()), std::set<std::string> {});
        EXPECT_EQ(engine->installOnQuit(), std::nullopt);
        EXPECT_EQ(readFile(location.prefix / "share/tavro/notes.txt"), "old");
        // Let the message expire's timer be replaced by the next check.
        ASSERT_TRUE(runMainLoopUntil([&] { return !engine->updater()->sessionInProgress(); }));
    }
}

TEST_F(SoftwareUpdaterTest, AFeedOrArchiveOverPlainHttpIsRefusedBeforeAnythingIsSent)
{
    TestServer plain;
    plain.route("/feed.json", TestServer::Response {200, "application/json", "{}", {}, {}});
    defaults->set(SoftwareUpdater::feedAddressKey, plain.url("/feed.json"));
    checkAndWait();
    EXPECT_EQ(model->phase.get(), P::failedWith(UpdateFailure::failed));
    EXPECT_TRUE(plain.requests().empty());

    // A signed feed whose archive lies on plain http.
    ASSERT_TRUE(runMainLoopUntil([&] { return !engine->updater()->sessionInProgress(); }));
    defaults->set(SoftwareUpdater::feedAddressKey, server.url("/feed.json"));
    publish(sign(tarGz(goodCopy())), plain.url("/tavro-0.2.0.tar.gz"));
    checkAndWait();
    EXPECT_EQ(model->phase.get(), P::failedWith(UpdateFailure::failed));
    EXPECT_TRUE(plain.requests().empty());
    EXPECT_EQ(listing(location.stagingFolder()), std::set<std::string> {});
}

TEST_F(SoftwareUpdaterTest, NoNewerBuildIsUpToDateAndACopyThatCannotReplaceItselfSaysSo)
{
    nlohmann::json feed = {{"version", "0.1.0"}, {"build", "1"}, {"informationOnly", true}};
    server.route("/feed.json", TestServer::Response {200, "application/json", feed.dump(), {}, {}});
    checkAndWait();
    EXPECT_EQ(model->phase.get(), P::upToDate());

    // A newer build that carries information only is not downloaded.
    ASSERT_TRUE(runMainLoopUntil([&] { return !engine->updater()->sessionInProgress(); }));
    feed = {{"version", "0.3.0"}, {"build", "3"}, {"informationOnly", true}};
    server.route("/feed.json", TestServer::Response {200, "application/json", feed.dump(), {}, {}});
    checkAndWait();
    EXPECT_EQ(model->phase.get(), P::upToDate());
    EXPECT_EQ(model->foundNotes.get()->version, (UpdateVersion {"0.3.0", "3"}));
    EXPECT_FALSE(fs::exists(location.stagedArchive()));

    // Another program in the copy's bin/ means a shared prefix: swapping it
    // would replace more than Tavro.
    ASSERT_TRUE(runMainLoopUntil([&] { return !engine->updater()->sessionInProgress(); }));
    writeFile(location.prefix / "bin/other", "#!/bin/sh\n", fs::perms(0755));
    publish(sign(tarGz(goodCopy())));
    checkAndWait();
    EXPECT_EQ(model->phase.get(), P::failedWith(UpdateFailure::cannotUpdateHere));
    EXPECT_EQ(readFile(location.prefix / "share/tavro/notes.txt"), "old");
}

TEST(UpdateLocation, OnlyASelfContainedCopyThePersonOwnsUpdatesItself)
{
    testing::TemporaryDirectory home;
    UpdateLocation own {home.path() / "tavro", "bin/tavro"};
    writeFile(own.prefix / "bin/tavro", "", fs::perms(0755));
    EXPECT_EQ(updateChannelFor(own), UpdateChannel::direct);
    EXPECT_EQ(updateChannelFor(std::nullopt), UpdateChannel::store);
    EXPECT_EQ(updateChannelFor(UpdateLocation {"/usr", "bin/tavro"}), UpdateChannel::store);
    EXPECT_EQ(updateChannelFor(UpdateLocation {home.path() / "missing", "bin/tavro"}), UpdateChannel::store);
    writeFile(own.prefix / "bin/tool", "", fs::perms(0755));
    EXPECT_EQ(updateChannelFor(own), UpdateChannel::store);
}

TEST(UpdateFeed, ReadsOnlyAWholeFeed)
{
    const std::string digest(64, 'a');
    nlohmann::json good = {{"version", "0.2.0"}, {"build", "2"}, {"archive", "https://a.test/t.tar.gz"},
                           {"length", 10}, {"sha256", digest}, {"signature", "c2ln"}};
    ASSERT_TRUE(parseUpdateFeed(good.dump()));
    EXPECT_EQ(parseUpdateFeed(good.dump())->version(), (UpdateVersion {"0.2.0", "2"}));
    struct Row {
        const char* name;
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
    EXPECT_TRUE(isNewerBuild("10", "9"));
    EXPECT_FALSE(isNewerBuild("9", "10"));
    EXPECT_FALSE(isNewerBuild("2", "2"));
    EXPECT_EQ(plainTextNotes("  Hi \n", "Plain-Text"), "Hi");
    EXPECT_EQ(plainTextNotes("<b>Hi</b>", "html"), std::nullopt);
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
    ManualScheduler serverClock;
    TestServer server {TestServer::selfSignedCertificate().get(), serverClock.scheduleFunction()};
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory("engine-test");
    Date now = Date(std::chrono::hours(500000));
    std::shared_ptr<DirectUpdateEngine> engine;
    std::shared_ptr<UpdateModel> model;

    void SetUp() override
    {
        UpdateLocation location {home.path() / "tavro", "bin/tavro"};
        writeFile(location.prefix / "bin/tavro", "#!/bin/sh\n", fs::perms(0755));
        nlohmann::json feed = {{"version", "0.1.0"}, {"build", "1"}, {"informationOnly", true}};
        // Every answer is held until the test releases it.
        server.route("/feed.json", TestServer::Response {200, "application/json", feed.dump(), {}, std::chrono::seconds(1)});
        defaults->set(SoftwareUpdater::feedAddressKey, server.url("/feed.json"));
        SoftwareUpdater::Options options;
        options.location = location;
        options.installedBuild = "1";
        options.defaults = defaults;
        options.now = [this] { return now; };
        gchar* pem = nullptr;
        g_object_get(TestServer::selfSignedCertificate().get(), "certificate-pem", &pem, nullptr);
        writeFile(home.path() / "anchors.pem", pem);
        g_free(pem);
        options.trust = GRef<GTlsDatabase>::adopt(g_tls_file_database_new((home.path() / "anchors.pem").c_str(), nullptr));
        engine = std::make_shared<DirectUpdateEngine>(options, scheduleOnMainLoop);
        model = UpdateModel::make(UpdateChannel::direct, engine, scheduleOnMainLoop);
    }

    void TearDown() override { UserDefaults::removePersistentDomain("engine-test"); }

    size_t feedRequests() const { return server.requestsTo("/feed.json").size(); }
    void answerHeldRequests()
    {
        serverClock.advance(std::chrono::seconds(1));
    }
};

TEST_F(DirectUpdateEngineTest, ACheckBeforeTheUpdaterStartedFails)
{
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

    model->checkNow();
    model->checkNow();
    EXPECT_EQ(model->phase.get(), UpdatePhase::checking(true));
    engine->checkOnActivation(); // kept out while the person waits
    answerHeldRequests();
    // The running session's outcome is what the person waited for: it shows,
    // and no second check follows it.
    ASSERT_TRUE(runMainLoopUntil([&] { return model->phase.get() == UpdatePhase::upToDate(); }));
    ASSERT_TRUE(runMainLoopUntil([&] { return !engine->updater()->sessionInProgress(); }));
    ASSERT_TRUE(runQueuedWork());
    EXPECT_EQ(feedRequests(), 1u);

    // Activation checks come once the last check is an hour old.
    now += std::chrono::minutes(59);
    engine->checkOnActivation();
    EXPECT_FALSE(engine->updater()->sessionInProgress());
    now += std::chrono::minutes(1);
    engine->checkOnActivation();
    EXPECT_TRUE(engine->updater()->sessionInProgress());
    // Unless the person turned automatic checks off.
    ASSERT_TRUE(runMainLoopUntil([&] { return feedRequests() == 2; }));
    answerHeldRequests();
    ASSERT_TRUE(runMainLoopUntil([&] { return !engine->updater()->sessionInProgress(); }));
    model->setAutomaticallyChecksForUpdates(false);
    EXPECT_FALSE(model->automaticallyChecksForUpdates());
    now += std::chrono::hours(2);
    engine->checkOnActivation();
    EXPECT_FALSE(engine->updater()->sessionInProgress());
}

} // namespace
} // namespace tavro
