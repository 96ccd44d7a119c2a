// The fixture of the tests that run the real program under the test display:
// one instance per private D-Bus session and profile, launched as a person's
// desktop would, and watched through the windows report the program writes
// (WindowsReport.h).
#pragma once

#include "platform/UserDefaults.h"
#include "platform/Uuid.h"
#include "store/BrowserStore.h"
#include "store/HistoryEntry.h"
#include "store/ModelContext.h"
#include "store/ModelContainer.h"
#include "store/SidebarDestination.h"
#include "store/SidebarEntry.h"
#include "store/Space.h"
#include "store/SpaceTheme.h"
#include "support/MainLoop.h"
#include "support/RealInput.h"
#include "support/TemporaryDirectory.h"
#include "support/TestProxy.h"
#include "support/TestServer.h"
#include "support/ToolkitLogWatch.h"
#include "window/WindowRecords.h"

#include <gio/gio.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <cstring>
#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tavro::testing {

using namespace std::chrono_literals;

// Each child leads a process group of its own, so that what it starts (the
// engine's processes, the services the bus activates) ends with it and never
// outlives the test holding its output open.
inline void leadOwnGroup(gpointer)
{
    setpgid(0, 0);
}

inline std::filesystem::path programPath()
{
    // The program is built next to the test programs.
    return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "tavro";
}

// A child process, with its exit seen through the main loop, and its error
// output passed on to the test's and read for the faults that fail a test
// (ToolkitLogWatch.h), as the test's own log is.
struct Child {
    GPid pid = 0;
    std::optional<int> status;
    GIOChannel* errors = nullptr;
    guint errorsWatch = 0;
    std::string unfinishedLine;

    ~Child()
    {
        if (errorsWatch)
            g_source_remove(errorsWatch);
        if (errors)
            g_io_channel_unref(errors);
    }

    void watchErrors(int fd)
    {
        errors = g_io_channel_unix_new(fd);
        g_io_channel_set_close_on_unref(errors, TRUE);
        g_io_channel_set_encoding(errors, nullptr, nullptr);
        g_io_channel_set_buffered(errors, FALSE);
        g_io_channel_set_flags(errors, G_IO_FLAG_NONBLOCK, nullptr);
        errorsWatch = g_io_add_watch(errors, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR),
            +[](GIOChannel*, GIOCondition, gpointer data) { return gboolean(static_cast<Child*>(data)->readErrors()); },
            this);
    }

    // Passes on what has come, fails the test for each fault among its
    // lines, and tells whether more may come.
    bool readErrors()
    {
        char buffer[4096];
        gsize count = 0;
        auto status = g_io_channel_read_chars(errors, buffer, sizeof buffer, &count, nullptr);
        fwrite(buffer, 1, count, stderr);
        unfinishedLine.append(buffer, count);
        for (auto end = unfinishedLine.find('\n'); end != std::string::npos; end = unfinishedLine.find('\n')) {
            if (auto fault = toolkitFaultInOutput(std::string_view(unfinishedLine).substr(0, end)))
                ADD_FAILURE() << "The program logged: " << *fault;
            unfinishedLine.erase(0, end + 1);
        }
        if (status == G_IO_STATUS_NORMAL || status == G_IO_STATUS_AGAIN)
            return true;
        errorsWatch = 0;
        return false;
    }
};

class AppLaunchTest : public ::testing::Test {
protected:
    TemporaryDirectory profile;
    // Every name the program loads goes here rather than to the resolver;
    // this computer's own addresses stay direct.
    TestProxy proxy;
    std::filesystem::path report = profile.path() / "report.json";
    std::string busAddress;
    GPid bus = 0;
    std::vector<std::unique_ptr<Child>> children;
    GFileMonitor* monitor = nullptr;

    // Tests that drive the program with real input skip where no input tool
    // reaches the display the program receives its input from.
    bool needsRealInput = false;

    void SetUp() override
    {
        if (!g_getenv("DISPLAY") && !g_getenv("WAYLAND_DISPLAY"))
            GTEST_SKIP() << "no display";
        if (needsRealInput && !realInputAvailable())
            GTEST_SKIP() << "needs xdotool and the display whose input the program receives";
        if (!std::filesystem::exists(programPath()))
            GTEST_SKIP() << "the program is not built";
        for (auto* folder : { "config", "data", "cache" })
            std::filesystem::create_directories(profile.path() / folder);
        markFilterListsCurrent();
        startBus();
        // The report is replaced whole on every change: its folder wakes the loop.
        auto* folder = g_file_new_for_path(profile.path().c_str());
        monitor = g_file_monitor_directory(folder, G_FILE_MONITOR_NONE, nullptr, nullptr);
        g_object_unref(folder);
    }

    // Quick Search takes a key of the whole display and keeps the program
    // running after its last window: only the tests of the card turn it on.
    bool withQuickSearch = false;

    // A window's launch asks for the weekly filter-list update, which would
    // fetch the published lists from the internet: this profile has them
    // updated just now. Unless told otherwise, it has also been through the
    // first-run setup, which would lie over the window.
    void markFilterListsCurrent(bool setupDone = true)
    {
        auto folder = profile.path() / "config" / "tavro";
        std::filesystem::create_directories(folder);
        GDateTime* now = g_date_time_new_now_utc();
        gchar* text = g_date_time_format_iso8601(now);
        nlohmann::json defaults { { "filterListsUpdatedAt", text } };
        if (setupDone)
            defaults["mac.setupPending"] = false;
        if (!withQuickSearch)
            defaults["mac.quickSearch.enabled"] = false;
        g_free(text);
        g_date_time_unref(now);
        std::ofstream(folder / (std::string(UserDefaults::standardSuiteName) + ".json")) << defaults.dump();
    }

    void TearDown() override
    {
        for (auto& child : children)
            kill(-child->pid, SIGKILL);
        // Ended, and all they wrote read.
        runMainLoopUntil([&] {
            return std::all_of(children.begin(), children.end(),
                [](auto& child) { return child->status.has_value() && !child->errorsWatch; });
        }, 60s);
        if (bus)
            kill(-bus, SIGTERM);
        if (monitor)
            g_object_unref(monitor);
    }

    void startBus()
    {
        const char* argv[] = { "dbus-daemon", "--session", "--nofork", "--print-address=1", nullptr };
        int out = -1;
        GError* error = nullptr;
        // The services the bus starts write to its error output: not to the
        // test's, which the test runner waits on until every writer is gone.
        ASSERT_TRUE(g_spawn_async_with_pipes(nullptr, const_cast<char**>(argv), nullptr,
            GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL), leadOwnGroup, nullptr, &bus, nullptr, &out, nullptr, &error))
            << (error ? error->message : "");
        std::string line;
        char c;
        while (read(out, &c, 1) == 1 && c != '\n')
            line += c;
        close(out);
        ASSERT_FALSE(line.empty());
        busAddress = line;
    }

    bool asTestHost = false;
    // The working folder of the next launches; none: the test's own.
    std::optional<std::filesystem::path> folder;

    std::vector<std::string> environment() const
    {
        std::vector<std::string> env;
        for (auto** entry = g_get_environ(); entry && *entry; ++entry)
            env.emplace_back(*entry);
        auto set = [&](const std::string& name, const std::string& value) {
            std::erase_if(env, [&](auto& item) { return item.starts_with(name + "="); });
            env.push_back(name + "=" + value);
        };
        set("XDG_CONFIG_HOME", (profile.path() / "config").string());
        set("XDG_DATA_HOME", (profile.path() / "data").string());
        set("XDG_CACHE_HOME", (profile.path() / "cache").string());
        set("DBUS_SESSION_BUS_ADDRESS", busAddress);
        set("TAVRO_WINDOWS_REPORT", report.string());
        auto proxyAddress = "http://127.0.0.1:" + std::to_string(proxy.port());
        for (const char* name : { "http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY" })
            set(name, proxyAddress);
        for (const char* name : { "no_proxy", "NO_PROXY" })
            set(name, "127.0.0.1,localhost,::1");
        std::erase_if(env, [](auto& item) { return item.starts_with("XCTestConfigurationFilePath="); });
        // Beside a Wayland compositor nothing of the program may fall back
        // to X11: it gets no X display, which the test keeps for input alone.
        if (waylandRun())
            std::erase_if(env, [](auto& item) { return item.starts_with("DISPLAY="); });
        if (asTestHost)
            env.push_back("XCTestConfigurationFilePath=");
        return env;
    }

    Child& launch(std::vector<std::string> arguments = {})
    {
        arguments.insert(arguments.begin(), programPath().string());
        std::vector<char*> argv;
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        auto env = environment();
        std::vector<char*> envp;
        for (auto& item : env)
            envp.push_back(item.data());
        envp.push_back(nullptr);

        auto child = std::make_unique<Child>();
        GError* error = nullptr;
        int errors = -1;
        bool spawned = g_spawn_async_with_pipes(folder ? folder->c_str() : nullptr, argv.data(), envp.data(),
            G_SPAWN_DO_NOT_REAP_CHILD, leadOwnGroup, nullptr, &child->pid, nullptr, nullptr, &errors, &error);
        EXPECT_TRUE(spawned) << (error ? error->message : "");
        if (spawned)
            child->watchErrors(errors);
        g_child_watch_add(child->pid, +[](GPid pid, int status, gpointer data) {
            static_cast<Child*>(data)->status = status;
            g_spawn_close_pid(pid);
        }, child.get());
        children.push_back(std::move(child));
        return *children.back();
    }

    bool waitForExit(Child& child) { return runMainLoopUntil([&] { return child.status.has_value(); }, 60s); }

    // The program on the test's bus has started once its report exists.
    bool waitForStart() { return runMainLoopUntil([&] { return std::filesystem::exists(report); }, 60s); }

    // Calls the running program over the test's bus, as the desktop does.
    bool callProgram(const char* path, const char* interface, const char* method, GVariant* parameters)
    {
        GError* error = nullptr;
        auto* bus = g_dbus_connection_new_for_address_sync(busAddress.c_str(),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
                | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        GVariant* reply = nullptr;
        if (bus) {
            reply = g_dbus_connection_call_sync(bus, "com.tavro.browser", path, interface, method, parameters, nullptr,
                G_DBUS_CALL_FLAGS_NONE, 30000, nullptr, &error);
            g_object_unref(bus);
        } else {
            g_variant_unref(g_variant_ref_sink(parameters));
        }
        if (error) {
            ADD_FAILURE() << method << ": " << error->message;
            g_error_free(error);
        }
        if (reply)
            g_variant_unref(reply);
        return reply != nullptr;
    }

    // A call the running program answers from its main loop: what it had
    // to do for the calls and launches before has been done.
    bool roundTrip()
    {
        return callProgram("/com/tavro/browser", "org.gtk.Actions", "List", g_variant_new("()"));
    }

    // What the window's close button and Ctrl+Shift+W do; the windows are
    // numbered from 1 in the order they opened.
    bool closeWindow(int number)
    {
        auto path = "/com/tavro/browser/window/" + std::to_string(number);
        return callProgram(path.c_str(), "org.gtk.Actions", "Activate",
            g_variant_new_parsed("('close-window', @av [], @a{sv} {})"));
    }

    nlohmann::json windows() const
    {
        std::ifstream in(report);
        if (!in)
            return nlohmann::json::array();
        auto parsed = nlohmann::json::parse(in, nullptr, false);
        return parsed.is_discarded() ? nlohmann::json::array() : parsed["windows"];
    }

    bool waitForWindows(const std::function<bool(const nlohmann::json&)>& condition)
    {
        return runMainLoopUntil([&] { return condition(windows()); }, 60s);
    }

    static bool allOnScreen(const nlohmann::json& windows, size_t count)
    {
        return windows.size() == count
            && std::all_of(windows.begin(), windows.end(), [](auto& window) { return window["onScreen"] == true; });
    }

    // Whether no popover of a window shows, nor keeps its surface on screen:
    // a closed popover's surface may stay a moment longer, above the
    // window, and take the next click meant for what lies beneath.
    static bool noPopoverShows(const nlohmann::json& window)
    {
        auto& popovers = window["popovers"];
        return popovers.is_array() && std::none_of(popovers.begin(), popovers.end(), [](auto& popover) {
            return popover["visible"] == true || popover["surfaceMapped"] == true;
        });
    }

    // A port on this machine that nothing listens on: loads there fail at
    // once and never leave the machine.
    static int closedPort()
    {
        auto* socket = g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr);
        auto* any = g_inet_socket_address_new_from_string("127.0.0.1", 0);
        g_socket_bind(socket, any, TRUE, nullptr);
        auto* bound = G_INET_SOCKET_ADDRESS(g_socket_get_local_address(socket, nullptr));
        int port = g_inet_socket_address_get_port(bound);
        g_object_unref(bound);
        g_object_unref(any);
        g_object_unref(socket);
        return port;
    }

    // Runs `body` with the XDG folders pointed at the profile, so that the
    // store and the settings are made where the program will look.
    void inProfile(const std::function<void()>& body)
    {
        std::map<std::string, std::string> saved;
        for (auto* name : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME" })
            saved[name] = g_getenv(name) ? g_getenv(name) : "";
        g_setenv("XDG_CONFIG_HOME", (profile.path() / "config").c_str(), TRUE);
        g_setenv("XDG_DATA_HOME", (profile.path() / "data").c_str(), TRUE);
        g_setenv("XDG_CACHE_HOME", (profile.path() / "cache").c_str(), TRUE);
        body();
        for (auto& [name, value] : saved)
            g_setenv(name.c_str(), value.c_str(), TRUE);
    }

    // Writes the profile's store as the program would find it at launch.
    void seedStore(const std::function<void(BrowserStore&)>& body)
    {
        inProfile([&] {
            std::filesystem::create_directories(profile.path() / "data" / "tavro");
            auto container = openModelContainer(defaultStoreFile(), [] { return std::chrono::system_clock::now(); });
            auto defaults = UserDefaults::standard();
            auto store = BrowserStore::make(container, defaults, nullptr);
            store->setIsHibernating(true);
            body(*store);
            ASSERT_TRUE(store->save());
        });
    }

    // Records one window of the last run, showing `shown` of `space`, as the
    // program would find it at launch.
    void seedWindowRecord(const Uuid& space, const std::optional<Uuid>& shown,
        WindowRecords::Size size = WindowRecords::Size { 900, 600 })
    {
        inProfile([&] {
            auto suite = UserDefaults::suite(WindowRecords::suiteName);
            ASSERT_TRUE(suite);
            WindowRecords(suite).write({ { space, shown, size, false } });
        });
    }

    // What `read` gives once it has settled: rows and pages slide, and a menu
    // lays itself out once more as it opens (its dividers come in). The report
    // looks every tenth of a second, so a value found in place over more
    // than three looks has settled. Null when none settles within a minute.
    nlohmann::json steady(const std::function<nlohmann::json()>& read)
    {
        // The report is rewritten only when something changed: the loop
        // also wakes on a tick of its own to read it again.
        GSource* tick = g_timeout_source_new(50);
        g_source_set_callback(tick, +[](gpointer) { return gboolean(G_SOURCE_CONTINUE); }, nullptr, nullptr);
        g_source_attach(tick, nullptr);
        nlohmann::json value, last;
        int64_t since = 0;
        bool settled = runMainLoopUntil([&] {
            value = read();
            int64_t now = g_get_monotonic_time();
            if (value.is_null() || value != last) {
                last = value;
                since = now;
                return false;
            }
            return now - since > 350 * 1000;
        }, 60s);
        g_source_destroy(tick);
        g_source_unref(tick);
        return settled ? value : nullptr;
    }

    // Whether the tests run beside a Wayland compositor whose seat the X
    // display's pointer and keyboard drive (scripts/under-weston): the
    // program draws on Wayland, and input aims at the compositor's screen.
    static bool waylandRun()
    {
        const char* backend = g_getenv("GDK_BACKEND");
        return backend && g_str_has_prefix(backend, "wayland") && g_getenv("WAYLAND_DISPLAY") && g_getenv("DISPLAY");
    }

    // Where the first window of the program lies on the compositor's screen.
    // No Wayland client learns that, so the pointer goes to the middle of
    // the screen, which a window of the sizes the tests use covers wherever
    // the compositor put it, and the report tells where it is over the
    // window's surface. Asked once per program: a window stays where it was
    // put.
    std::optional<std::pair<int, int>> windowOrigin(GPid program)
    {
        if (auto found = origins.find(program); found != origins.end())
            return found->second;
        gchar* output = nullptr;
        int width = 0, height = 0;
        if (!g_spawn_command_line_sync("xdotool getdisplaygeometry", &output, nullptr, nullptr, nullptr) || !output
            || sscanf(output, "%d %d", &width, &height) != 2) {
            g_free(output);
            return std::nullopt;
        }
        g_free(output);
        int x = width / 2, y = height / 2;
        if (!xdotool({ "mousemove", std::to_string(x + 1), std::to_string(y), "mousemove", "--sync", std::to_string(x),
                std::to_string(y) }))
            return std::nullopt;
        auto pointer = steady([&] {
            auto shown = windows();
            return shown.empty() ? nlohmann::json() : shown[0]["pointer"];
        });
        if (!pointer.is_array()) {
            ADD_FAILURE() << "the pointer at " << x << ", " << y << " is over no window of the program: " << windows().dump();
            return std::nullopt;
        }
        auto origin = std::pair { x - pointer[0].get<int>(), y - pointer[1].get<int>() };
        origins[program] = origin;
        return origin;
    }
    std::map<GPid, std::pair<int, int>> origins;

    // Moves the pointer to a point of the program's first window (in its
    // surface's coordinates, as the report gives them), then does `then`
    // (e.g. "click 1", "mousedown 1"). The pointer comes to the point from a
    // pixel beside it: one already resting there (left by the click before,
    // under a card now gone) would make no motion, the widget beneath would
    // not see it arrive, and the move's "--sync" would wait for a motion that
    // never comes. On Wayland `then` waits until the program has the pointer
    // there, over the window or a popover of it: a surface the compositor
    // still shows after the program let it go would take the click. During
    // a drag the pointer belongs to the drag: `whileDragging` waits for nothing.
    enum class Pointing { toClick, whileDragging };
    bool pointProgramAt(GPid program, int x, int y, const std::vector<std::string>& then = {},
        Pointing pointing = Pointing::toClick)
    {
        if (!waylandRun()) {
            // Popovers are windows of the program too, without a name: the
            // search asks for a named one, the browser window.
            std::vector<std::string> arguments { "search", "--sync", "--onlyvisible", "--pid", std::to_string(program),
                "--name", ".", "mousemove", "--window", "%1", std::to_string(x + 1), std::to_string(y), "mousemove",
                "--window", "%1", "--sync", std::to_string(x), std::to_string(y) };
            arguments.insert(arguments.end(), then.begin(), then.end());
            return xdotool(arguments);
        }
        auto origin = windowOrigin(program);
        if (!origin)
            return false;
        auto onScreenX = std::to_string(x + origin->first), onScreenY = std::to_string(y + origin->second);
        std::vector<std::string> arguments { "mousemove", std::to_string(x + origin->first + 1), onScreenY, "mousemove",
            "--sync", onScreenX, onScreenY };
        if (pointing == Pointing::whileDragging) {
            arguments.insert(arguments.end(), then.begin(), then.end());
            return xdotool(arguments);
        }
        if (!xdotool(arguments))
            return false;
        auto aimed = nlohmann::json::array({ x, y });
        if (!waitForWindows([&](auto& windows) { return !windows.empty() && windows[0]["pointer"] == aimed; })) {
            ADD_FAILURE() << "the program never had the pointer at " << aimed.dump() << ": " << windows().dump();
            return false;
        }
        return then.empty() || xdotool(then);
    }

    // Clicks the program's window at a point of its surface, as a person
    // would, with the given button.
    bool clickProgramAt(GPid program, const nlohmann::json& point, int button = 1)
    {
        if (!point.is_array() || point.size() != 2)
            return false;
        return pointProgramAt(program, point[0].get<int>(), point[1].get<int>(), { "click", std::to_string(button) });
    }

    // Gives the program's window the keyboard. A Wayland compositor gives it
    // to a window as it maps and lets no client take it: there the window
    // is awaited until it has it.
    void focusProgram(GPid program)
    {
        if (waylandRun()) {
            ASSERT_TRUE(waitForWindows([](auto& windows) { return !windows.empty() && windows[0]["active"] == true; }))
                << windows().dump();
            return;
        }
        ASSERT_TRUE(xdotool({ "search", "--sync", "--onlyvisible", "--pid", std::to_string(program), "--name", ".",
            "windowfocus", "--sync", "%1" }));
    }
};

} // namespace tavro::testing
