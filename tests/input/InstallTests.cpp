/*
 * Installs the built program into a temporary prefix, checks the files a desktop reads there, runs
 * the installed copy until it has a window on screen, then uninstalls it and compares the prefix
 * with a picture taken beforehand. The fixture first fills the prefix with files of other
 * programs, so the comparison covers those too. The program runs as a separate process: the test
 * follows it through a JSON report in the profile folder and through a child watch that fills
 * exitStatus, which needs the main loop to run. The picture must come before the install, and the
 * program's exit before the uninstall.
 */
#include "platform/ApplicationID.h"
#include "support/InstalledCopy.h"
#include "support/MainLoop.h"
#include "support/TemporaryDirectory.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace tavro {
namespace {

namespace fs = std::filesystem;
using namespace testing;
using namespace std::chrono_literals;

std::string id(const char* suffix = "")
{
    return std::string(applicationID) + suffix;
}

// A file that can't be opened reads as empty text, so a missing file fails the caller's search for
// a string in it.
std::string fileText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Empty when the file doesn't load or lacks the key. An empty optional never equals a string, so
// both cases fail the EXPECT_EQ checks.
std::optional<std::string> desktopEntryValue(const fs::path& file, const char* key)
{
    GKeyFile* entry = g_key_file_new();
    std::optional<std::string> value;
    if (g_key_file_load_from_file(entry, file.c_str(), G_KEY_FILE_NONE, nullptr)) {
        if (gchar* text = g_key_file_get_string(entry, G_KEY_FILE_DESKTOP_GROUP, key, nullptr)) {
            value = text;
            g_free(text);
        }
    }
    g_key_file_unref(entry);
    return value;
}

bool onPath(const char* program)
{
    gchar* found = g_find_program_in_path(program);
    g_free(found);
    return found != nullptr;
}

// Whether this machine lets a process make a user and mount namespace of its
// own, where the source tree can be covered.
bool canHideFolders()
{
    gint status = -1;
    const gchar* argv[] = {"unshare", "-rm", "true", nullptr};
    // Tries it for real with a command that does nothing. The status is looked at only if the
    // spawn worked, so a missing unshare also answers false.
    return g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr,
               GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL), nullptr,
               nullptr, nullptr, nullptr, &status, nullptr)
        && g_spawn_check_wait_status(status, nullptr);
}

// Runs in the child between fork and exec, where only async-signal-safe calls are allowed. The
// group takes the child's pid as its id, so kill(-program) also reaches the processes it starts,
// unless they leave the group.
void leadOwnGroup(gpointer)
{
    setpgid(0, 0);
}

// The program as `make install` leaves it in a person's own prefix (as
// ~/.local), beside other programs' files: what the desktop reads, the
// program started from there, and an uninstall that leaves the prefix as it
// was.
struct InstallTest : ::testing::Test {
    // Declared before the paths and the environment, whose initialisers read it.
    TemporaryDirectory home;
    fs::path prefix = home.path() / "prefix";
    fs::path profile = home.path() / "profile";
    // Handed to the install and uninstall only; start() builds the program's environment itself.
    std::vector<std::string> environment {"HOME=" + home.path().string()};
    // Zero until a spawn succeeds. TearDown relies on that: kill with 0 would signal the test's
    // own process group.
    GPid program = 0;
    // The raw wait status, set by the child watch once the program has ended; empty while it runs.
    std::optional<int> exitStatus;

    void SetUp() override
    {
        if (!g_getenv("DISPLAY"))
            GTEST_SKIP() << "no X display";
        if (!fs::exists(builtProgram()))
            GTEST_SKIP() << "the program is not built";
        fs::create_directories(prefix / "bin");
        fs::create_directories(prefix / "share/other-program");
        fs::create_directories(prefix / "share/applications");
        std::ofstream(prefix / "bin/other-tool") << "#!/bin/sh\n";
        std::ofstream(prefix / "share/other-program/data") << "theirs";
        std::ofstream(prefix / "share/applications/org.example.Other.desktop")
            << "[Desktop Entry]\nType=Application\nName=Other\nExec=other-tool\n";
        for (auto* folder : {"config", "data", "cache"})
            fs::create_directories(profile / folder);
    }

    void TearDown() override
    {
        if (program && !exitStatus) {
            kill(-program, SIGKILL);
            // The child watch holds a pointer to exitStatus, so the fixture waits here for it to
            // fire before its members go.
            runMainLoopUntil([&] { return exitStatus.has_value(); }, 60s);
        }
    }

    // Starts the installed launcher in the test-host mode, on a session bus
    // of its own, from the root folder, with the source and build trees
    // covered by empty folders where the machine allows it.
    void start(const fs::path& launcher)
    {
        std::vector<std::string> arguments;
        if (canHideFolders()) {
            // The word after the script is the shell's $0, so the build folder is $1, the source
            // folder $2 and the launcher $3. The build folder is covered first: if it lies inside
            // the source folder, covering that one first would leave no such path to mount on.
            // With exec, the shell gives its process over to dbus-run-session.
            arguments = {"unshare", "-rmn", "sh", "-c",
                "mount -t tmpfs none \"$1\" && mount -t tmpfs none \"$2\" && exec dbus-run-session -- \"$3\"", "sh",
                TAVRO_BUILD_DIR, TAVRO_SOURCE_DIR, launcher.string()};
        } else {
            std::cout << "This machine makes no user namespaces: the program runs with the source tree in sight.\n";
            arguments = {"dbus-run-session", "--", launcher.string()};
        }
        // These pointers lead into the strings of arguments, which must stay unchanged until the
        // spawn.
        std::vector<char*> argv;
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        gchar** env = g_get_environ();
        for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>> {
                 {"XCTestConfigurationFilePath", ""}, {"TAVRO_WINDOWS_REPORT", (profile / "report.json").string()},
                 {"XDG_CONFIG_HOME", (profile / "config").string()}, {"XDG_DATA_HOME", (profile / "data").string()},
                 {"XDG_CACHE_HOME", (profile / "cache").string()}, {"HOME", home.path().string()}})
            env = g_environ_setenv(env, name.c_str(), value.c_str(), TRUE);
        env = g_environ_unsetenv(env, "DBUS_SESSION_BUS_ADDRESS");
        GError* error = nullptr;
        // DO_NOT_REAP_CHILD leaves the exit status for the child watch below to collect.
        bool spawned = g_spawn_async("/", argv.data(), env,
            GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDERR_TO_DEV_NULL), leadOwnGroup,
            nullptr, &program, &error);
        g_strfreev(env);
        ASSERT_TRUE(spawned) << (error ? error->message : "");
        g_child_watch_add(program, +[](GPid pid, int status, gpointer data) {
            *static_cast<std::optional<int>*>(data) = status;
            g_spawn_close_pid(pid);
        }, &exitStatus);
    }

    bool windowOnScreen() const
    {
        std::ifstream in(profile / "report.json");
        // With exceptions off, a report that is missing or only half written comes back as
        // discarded. That counts as no window yet, and the caller's next poll reads the file
        // afresh.
        auto report = nlohmann::json::parse(in, nullptr, false);
        if (report.is_discarded() || !report.contains("windows"))
            return false;
        for (const auto& window : report["windows"]) {
            if (window.value("onScreen", false))
                return true;
        }
        return false;
    }
};

TEST_F(InstallTest, InstallsWhatTheDesktopReadsRunsFromThereAndUninstallsToThePrefixAsItWas)
{
    // Taken after SetUp has added the other programs' files and before the install adds its own.
    const auto before = pictureOf(prefix, false);
    ASSERT_TRUE(installInto(prefix, environment));

    // The launcher, named by the application id, which its window class
    // and icon repeat.
    auto launcher = prefix / "share/applications" / id(".desktop");
    ASSERT_TRUE(fs::exists(launcher));
    EXPECT_EQ(desktopEntryValue(launcher, "Icon"), id());
    EXPECT_EQ(desktopEntryValue(launcher, "StartupWMClass"), id());
    EXPECT_TRUE(runCommand({"desktop-file-validate", launcher.string()}));
    // The metainfo names the same launcher.
    auto metainfo = prefix / "share/metainfo" / id(".metainfo.xml");
    auto metainfoText = fileText(metainfo);
    EXPECT_NE(metainfoText.find("<id>" + id() + "</id>"), std::string::npos);
    EXPECT_NE(metainfoText.find("<launchable type=\"desktop-id\">" + id(".desktop") + "</launchable>"), std::string::npos);
    EXPECT_TRUE(runCommand({"appstreamcli", "validate", "--no-net", metainfo.string()}));
    // The icon at every size the desktop draws, scalable, and symbolic.
    for (int size : {16, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        auto png = prefix / "share/icons/hicolor" / (std::to_string(size) + "x" + std::to_string(size)) / "apps"
            / id(".png");
        int width = 0, height = 0;
        // For size 16 the path ends in 16x16/apps. An unreadable picture leaves both numbers at 0,
        // so the size checks fail as well.
        EXPECT_TRUE(gdk_pixbuf_get_file_info(png.c_str(), &width, &height));
        EXPECT_EQ(width, size);
        EXPECT_EQ(height, size);
    }
    EXPECT_TRUE(fs::exists(prefix / "share/icons/hicolor/scalable/apps" / id(".svg")));
    EXPECT_TRUE(fs::exists(prefix / "share/icons/hicolor/symbolic/apps" / id("-symbolic.svg")));
    // Registered with the desktop, in a prefix of the person's own.
    if (onPath("update-desktop-database")) {
        auto cache = fileText(prefix / "share/applications/mimeinfo.cache");
        // The text matches only if this launcher comes first after the equals sign. The other
        // launcher in the prefix names no MIME types, so it can't come before it.
        EXPECT_NE(cache.find("x-scheme-handler/https=" + id(".desktop")), std::string::npos) << cache;
    }
    if (onPath("gtk4-update-icon-cache") || onPath("gtk-update-icon-cache")) {
        EXPECT_TRUE(fs::exists(prefix / "share/icons/hicolor/icon-theme.cache"));
    }

    // Started the way the launcher starts it: its window comes, with the
    // class the launcher names.
    start(prefix / "bin/tavro");
    // An early exit ends the wait too, so a crash is reported at once by the next check instead of
    // after the full minute.
    ASSERT_TRUE(runMainLoopUntilSeen([&] { return windowOnScreen() || exitStatus; }, 60s));
    ASSERT_TRUE(windowOnScreen()) << "the installed program ended without a window";
    gchar* windows = nullptr;
    // Anchored, because xdotool takes a regular expression and would otherwise also accept a
    // longer class name that contains the id.
    std::string pattern = "^" + id() + "$";
    const gchar* search[] = {"xdotool", "search", "--classname", pattern.c_str(), nullptr};
    ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<gchar**>(search), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
        &windows, nullptr, nullptr, nullptr));
    // The search can run well and still find nothing, so the printed window ids are what counts.
    EXPECT_STRNE(windows, "");
    g_free(windows);
    kill(-program, SIGTERM);
    // Any exit status will do here; what matters is that the process has ended before its files
    // are removed.
    ASSERT_TRUE(runMainLoopUntil([&] { return exitStatus.has_value(); }, 60s));

    ASSERT_TRUE(uninstallFrom(prefix, environment));
    EXPECT_EQ(pictureOf(prefix, false), before);
}

} // namespace
} // namespace tavro
