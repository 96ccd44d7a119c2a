// Opening a finished download from the Library: which files count as
// programs (shown in their folder, never opened), and the real hand-over to
// the desktop: the default application installed for the test's own data
// folder, a file manager on the test's session bus, and the folder opened
// when no file manager answers.
#include "LibraryDownloadsFixture.h"

#include "platform/FileOpener.h"
#include "support/MainLoop.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <fstream>

using namespace tavro;
using namespace tavro::testing;
using namespace std::chrono_literals;

namespace {

// A file that is missing or can't be read gives an empty string, which addDefault relies on for a
// list that does not exist yet. Reading through the stream buffer keeps spaces and line ends.
std::string contents(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// True if owner, group or others may execute the file. A path that can't be examined gives false.
bool hasExecBit(const std::filesystem::path& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

std::string uriOf(const std::filesystem::path& path)
{
    // GLib returns an allocated string, or null for a path that is not absolute, so the text is
    // copied and the original freed. Freeing null does nothing.
    char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string text = uri ? uri : "";
    g_free(uri);
    return text;
}

// The desktop's default application for a type, for this test run's data
// and config folders (the test main points them at a scratch folder): a
// script that writes down the argument it was handed, whole, through a
// rename.
class FakeHandler {
public:
    // Making the object is what installs the handler: the script, its desktop entry and the
    // default for the type. It must therefore exist before the file is opened.
    FakeHandler(const std::string& name, const std::string& mimeType, const std::filesystem::path& scratch)
        : marker_(scratch / (name + "-received"))
    {
        auto script = scratch / name;
        // The argument is written to a ".part" file that is then renamed, so once the marker
        // exists it is complete. printf adds no line end, which lets tests compare the received
        // path exactly.
        std::ofstream(script) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << marker_.string() << ".part' && mv '"
                              << marker_.string() << ".part' '" << marker_.string() << "'\n";
        // The desktop entry starts the script directly, so it needs the exec bit, which a newly
        // written file lacks.
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        auto applications = std::filesystem::path(g_get_user_data_dir()) / "applications";
        // An output stream creates files but not folders, so both must be there before anything is
        // written.
        std::filesystem::create_directories(applications);
        std::filesystem::create_directories(g_get_user_config_dir());
        // The launcher replaces %f with a single local path, which reaches the script as $1. The
        // file name has to match the one addDefault writes: for "viewer" both are
        // tavro-test-viewer.desktop.
        std::ofstream(applications / ("tavro-test-" + name + ".desktop"))
            << "[Desktop Entry]\nType=Application\nName=Test " << name << "\nExec=" << script.string()
            << " %f\nMimeType=" << mimeType << ";\nNoDisplay=true\n";
        // Defaults can be read from both the data and the config folder, so both name the same
        // handler and the order of lookup does not matter.
        addDefault(applications / "mimeapps.list", mimeType, name);
        addDefault(std::filesystem::path(g_get_user_config_dir()) / "mimeapps.list", mimeType, name);
    }

    const std::filesystem::path& marker() const { return marker_; }
    bool ran() const { return std::filesystem::exists(marker_); }
    std::string received() const { return contents(marker_); }

private:
    static void addDefault(const std::filesystem::path& list, const std::string& mimeType, const std::string& name)
    {
        // Earlier lines are kept, so several handlers can be registered in one run. The heading
        // goes in only when the list is empty, and each further line, such as
        // application/pdf=tavro-test-viewer.desktop, lands under it.
        auto text = contents(list);
        if (text.empty())
            text = "[Default Applications]\n";
        text += mimeType + "=tavro-test-" + name + ".desktop\n";
        std::ofstream(list) << text;
    }

    std::filesystem::path marker_;
};

// A file manager on the session bus that records what it was asked to show.
class FakeFileManager {
public:
    // Without a session bus the object stays inert and hasBus is false, so a test can skip instead
    // of failing.
    FakeFileManager()
    {
        bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        if (!bus_)
            return;
        // The interface has to be described to GLib with the argument types callers send: an array
        // of URIs and a startup id.
        static const char* xml = "<node><interface name='org.freedesktop.FileManager1'>"
                                 "<method name='ShowItems'><arg type='as' name='URIs' direction='in'/>"
                                 "<arg type='s' name='StartupId' direction='in'/></method>"
                                 "</interface></node>";
        info_ = g_dbus_node_info_new_for_xml(xml, nullptr);
        // The handlers are plain C callbacks and can't capture, so the object travels as the user
        // data given at registration.
        static const GDBusInterfaceVTable table = {
            [](GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant* parameters,
                GDBusMethodInvocation* invocation, gpointer self) {
                if (g_strcmp0(method, "ShowItems") == 0) {
                    GVariantIter* uris = nullptr;
                    const char* startup = nullptr;
                    // The iterator is allocated and freed below, while "&s" only borrows text from
                    // the parameters. The same goes for the strings in the loop, which are copied
                    // when they are added to shown.
                    g_variant_get(parameters, "(as&s)", &uris, &startup);
                    const char* uri = nullptr;
                    while (g_variant_iter_loop(uris, "&s", &uri))
                        static_cast<FakeFileManager*>(self)->shown.push_back(uri);
                    g_variant_iter_free(uris);
                }
                // Every call gets a reply, here an empty one, or the caller would wait until its
                // timeout.
                g_dbus_method_invocation_return_value(invocation, nullptr);
            },
            nullptr, nullptr, {},
        };
        // The object is registered before the name is requested, so whoever finds the name on the
        // bus also finds something that answers.
        registration_ = g_dbus_connection_register_object(
            bus_, "/org/freedesktop/FileManager1", info_->interfaces[0], &table, this, nullptr, nullptr);
        // Getting the name is asynchronous: owned turns true only when the main loop delivers the
        // callback, so tests must wait for it before opening anything.
        owner_ = g_bus_own_name_on_connection(bus_, "org.freedesktop.FileManager1", G_BUS_NAME_OWNER_FLAGS_NONE,
            [](GDBusConnection*, const char*, gpointer self) { static_cast<FakeFileManager*>(self)->owned = true; },
            nullptr, this, nullptr);
    }

    ~FakeFileManager()
    {
        // Taken down in reverse order: the name, the object, its description and last the
        // connection the first two need. Each step is guarded because the constructor may have
        // stopped early. The callbacks hold a pointer to this object, so they must be gone before
        // it is.
        if (owner_)
            g_bus_unown_name(owner_);
        if (registration_)
            g_dbus_connection_unregister_object(bus_, registration_);
        if (info_)
            g_dbus_node_info_unref(info_);
        if (bus_)
            g_object_unref(bus_);
    }

    bool hasBus() const { return bus_; }
    bool owned = false;
    std::vector<std::string> shown;

private:
    GDBusConnection* bus_ = nullptr;
    GDBusNodeInfo* info_ = nullptr;
    guint registration_ = 0;
    guint owner_ = 0;
};

class LibraryOpeningTest : public LibraryDownloadsTest {
protected:
    // A store that hands files to the desktop as the program's does.
    std::shared_ptr<DownloadStore> desktopDownloads()
    {
        // Starts from the standard collaborators so that opening and revealing really reach the
        // desktop, unlike the fixture's own store, which only records them. Folders, timer and
        // clock are replaced to keep files in the scratch folder and time in the test's hands.
        auto parts = DownloadStore::Collaborators::standard();
        // This and the clock below capture the fixture, so the store must not be used after the
        // test is over.
        parts.directory = [this]() -> std::optional<std::filesystem::path> { return scratch.path() / "Downloads"; };
        parts.stagingRoot = scratch.path() / "Downloads-in-progress";
        parts.progressTimer = scheduler.scheduleFunction();
        parts.now = [this] { return clock; };
        return DownloadStore::make(std::move(parts));
    }

    // A finished download of the bytes under the name, in the store.
    Uuid downloaded(const std::shared_ptr<DownloadStore>& store, const std::string& name, const std::string& bytes)
    {
        DownloadStore::Start facts;
        facts.requestURL = Url::parse("https://files.example/" + name);
        facts.sourceHost = "files.example";
        // The order is the one a real download takes: tracked, given a staging path, written, then
        // finished. The bytes have to be in the staged file before didFinish, which makes it the
        // finished one.
        auto id = store->track(std::make_shared<HandleDouble>(), facts);
        auto staged = store->decideDestination(id, {}, name);
        EXPECT_TRUE(staged);
        if (staged)
            writeFile(*staged, bytes);
        store->didFinish(id);
        return id;
    }

    // The request's outcome, kept alive for a completion that comes late.
    using Outcome = std::shared_ptr<std::optional<FileOpener::Outcome>>;
    static FileOpener::Completion recording(const Outcome& outcome)
    {
        // The shared pointer is captured by value, so a completion that arrives after the test has
        // ended still writes to live memory. An empty optional means no answer has come yet.
        return [outcome](FileOpener::Outcome got) { *outcome = got; };
    }
};

} // namespace

TEST(FileOpenerRules, FilesThatCouldRunAsProgramsAreNeverOpened)
{
    // The facts are content type, file name, exec bit and shebang, the last two false when left
    // out. One sign is enough: a PDF with the exec bit counts as a program, and so does
    // "App.DESKTOP" typed as plain text, since the ending is compared without regard to case.
    struct Case {
        const char* what;
        FileOpener::Facts facts;
        bool runnable;
    } cases[] = {
        { "a document", { "application/pdf", "report.pdf" }, false },
        { "a picture", { "image/png", "photo.png" }, false },
        { "plain text", { "text/plain", "notes.txt" }, false },
        { "an archive", { "application/zip", "photos.zip" }, false },
        { "an unknown blob", { "application/octet-stream", "data.bin" }, false },
        { "an ELF program", { "application/x-executable", "tool" }, true },
        { "a position-independent program", { "application/x-pie-executable", "tool" }, true },
        { "a shared library", { "application/x-sharedlib", "libx.so" }, true },
        { "a shell script", { "application/x-shellscript", "install.sh" }, true },
        { "a Python script", { "text/x-python3", "run.py" }, true },
        { "a Perl script", { "application/x-perl", "run.pl" }, true },
        { "a launcher entry by type", { "application/x-desktop", "app.desktop" }, true },
        { "a launcher entry by name only", { "text/plain", "App.DESKTOP" }, true },
        { "an AppImage by type", { "application/vnd.appimage", "Tool.AppImage" }, true },
        { "an AppImage by name only", { "application/octet-stream", "tool.appimage" }, true },
        { "a Windows program", { "application/x-ms-dos-executable", "setup.exe" }, true },
        { "a Java archive", { "application/x-java-archive", "app.jar" }, true },
        { "a shebang in a text file", { "text/plain", "notes.txt", false, true }, true },
        { "the exec bit on a document", { "application/pdf", "report.pdf", true, false }, true },
    };
    for (auto& c : cases)
        EXPECT_EQ(FileOpener::isRunnable(c.facts), c.runnable) << c.what;
}

TEST_F(LibraryOpeningTest, TheFactsComeFromTheFilesBytesNameAndMode)
{
    auto folder = scratch.path();
    writeFile(folder / "notes.txt", "just words\n");
    // No file ending here, so the verdict has to come from the contents.
    writeFile(folder / "script", "#!/bin/sh\necho hi\n");
    writeFile(folder / "marked.txt", "words\n");
    // Added to the existing permissions; replacing them would take away the owner's right to read
    // the file.
    std::filesystem::permissions(folder / "marked.txt", std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
    writeFile(folder / "launcher.txt", "[Desktop Entry]\nType=Application\nExec=sh\n");
    // The literal is split because E is a hex digit: written in one piece, the escape would run on
    // into the letter.
    std::string elf = "\x7f" "ELF\x02\x01\x01";
    // Fills the seven bytes up to 64, the size of a 64-bit ELF header, so that the type can be
    // recognized from the contents.
    elf.resize(64, '\0');
    writeFile(folder / "tool", elf);

    EXPECT_FALSE(FileOpener::isRunnable(FileOpener::factsOf(folder / "notes.txt")));
    auto script = FileOpener::factsOf(folder / "script");
    // The single fact is checked before the verdict, which shows that this sign was found and not
    // just some other one.
    EXPECT_TRUE(script.startsWithShebang);
    EXPECT_TRUE(FileOpener::isRunnable(script));
    EXPECT_TRUE(FileOpener::factsOf(folder / "marked.txt").executableBit);
    EXPECT_TRUE(FileOpener::isRunnable(FileOpener::factsOf(folder / "tool")))
        << FileOpener::factsOf(folder / "tool").contentType;
}

TEST_F(LibraryOpeningTest, AFinishedDownloadOpensInTheDesktopsDefaultApplication)
{
    // Installed before the open key is sent, so that the desktop finds this script as its PDF
    // application.
    FakeHandler viewer("viewer", "application/pdf", scratch.path());
    auto store = desktopDownloads();
    // Name and bytes both say PDF, so the type is the same whichever of them decides.
    auto id = downloaded(store, "report.pdf", "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<<>>\nendobj\n");
    auto file = *store->finishedFileURL(id);
    auto* list = Gtk::make_managed<LibraryDownloadsList>(store, [this] { return clock; });
    show(*list);

    // Return on the highlighted finished row opens it.
    list->handleKey({ LibraryKey::open, 1 });
    // The marker is written by another process, so its arrival is no event of this main loop.
    ASSERT_TRUE(runMainLoopUntilSeen([&] { return viewer.ran(); }, 60s)) << "the default application was not started";
    // The path must arrive whole and unchanged, as a plain path and not as a URI.
    EXPECT_EQ(viewer.received(), file.string());
    EXPECT_FALSE(hasExecBit(file));
}

TEST_F(LibraryOpeningTest, ALauncherEntryIsShownInItsFolderAndNeverRun)
{
    FakeFileManager fileManager;
    if (!fileManager.hasBus())
        GTEST_SKIP() << "needs a session bus";
    // Opening before the name is owned would find no file manager and take the way by the folder
    // instead.
    ASSERT_TRUE(runMainLoopUntil([&] { return fileManager.owned; }, 60s));
    // Were the entry opened, this would run it.
    FakeHandler launcher("launcher", "application/x-desktop", scratch.path());
    auto store = desktopDownloads();
    auto id = downloaded(store, "free-game.desktop", "[Desktop Entry]\nType=Application\nName=Game\nExec=sh -c 'touch /tmp/x'\n");
    auto file = *store->finishedFileURL(id);

    auto outcome = std::make_shared<std::optional<FileOpener::Outcome>>();
    // Called directly first, because the outcome can be checked here; the list's key below gives
    // the test none.
    FileOpener::open(file, recording(outcome));
    ASSERT_TRUE(runMainLoopUntil([&] { return outcome->has_value(); }, 60s));
    EXPECT_EQ(*outcome, FileOpener::Outcome::revealed);
    // Exactly one request for the file itself, not for its folder.
    EXPECT_EQ(fileManager.shown, std::vector<std::string> { uriOf(file) });
    EXPECT_FALSE(launcher.ran());
    EXPECT_FALSE(hasExecBit(file)) << "the exec bit is never set";

    // The list's open key takes the same way.
    auto* list = Gtk::make_managed<LibraryDownloadsList>(store, [this] { return clock; });
    show(*list);
    list->handleKey({ LibraryKey::open, 1 });
    // The first request is still recorded, so the one from the key makes two. Only after it has
    // arrived does it mean something that the launcher did not run.
    ASSERT_TRUE(runMainLoopUntil([&] { return fileManager.shown.size() == 2; }, 60s));
    EXPECT_FALSE(launcher.ran());
}

TEST_F(LibraryOpeningTest, WithoutAFileManagerTheFolderOpens)
{
    // inode/directory is the type of a folder, so this handler stands in for whatever opens
    // folders on the desktop.
    FakeHandler folders("folders", "inode/directory", scratch.path());
    auto store = desktopDownloads();
    // A shell script counts as a program, so it is to be revealed and not opened, which is what
    // leads to the file manager and then to the folder.
    auto id = downloaded(store, "setup.sh", "#!/bin/sh\necho installed\n");
    auto file = *store->finishedFileURL(id);

    // No one owns the file manager's name on this bus (or there is no bus).
    auto outcome = std::make_shared<std::optional<FileOpener::Outcome>>();
    FileOpener::open(file, recording(outcome));
    ASSERT_TRUE(runMainLoopUntilSeen([&] { return folders.ran(); }, 60s)) << "the folder was not opened";
    // The folder is handed over, not the script in it.
    EXPECT_EQ(folders.received(), file.parent_path().string());
    // The desktop may tell of the launch some time after it happened.
    EXPECT_NE(*outcome, FileOpener::Outcome::opened);
    EXPECT_NE(*outcome, FileOpener::Outcome::revealed);
    EXPECT_FALSE(hasExecBit(file));
}
