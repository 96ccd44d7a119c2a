// A browser run as a person runs it, for the benchmarks that time a whole
// program: a home folder of its own (short, under the temporary folder) with
// its XDG folders and a Downloads folder named in user-dirs.dirs, a session
// bus of its own, and the program in a process group of its own, all gone
// with the run.
#pragma once

#include <glib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace tavro::bench {

// A child process that leads its own group; stopping ends the group.
struct Spawned {
    GPid pid = 0;
    Spawned() = default;
    Spawned(const Spawned&) = delete;
    Spawned& operator=(const Spawned&) = delete;
    ~Spawned() { stop(); }
    void stop()
    {
        if (!pid)
            return;
        kill(-pid, SIGTERM);
        int status = 0;
        for (int tries = 0; tries < 200 && waitpid(pid, &status, WNOHANG) == 0; ++tries)
            g_usleep(10 * 1000);
        kill(-pid, SIGKILL);
        waitpid(pid, &status, 0);
        g_spawn_close_pid(pid);
        pid = 0;
    }
    bool hasExited() const
    {
        int status = 0;
        return !pid || waitpid(pid, &status, WNOHANG) != 0;
    }
};

inline void leadOwnGroup(gpointer)
{
    setpgid(0, 0);
}

class PersonsRun {
public:
    PersonsRun()
    {
        // A short path: the engine's sandbox makes sockets in the runtime
        // folder, whose names may not pass 107 bytes.
        char* made = g_dir_make_tmp("tavro-run-XXXXXX", nullptr);
        home_ = made;
        g_free(made);
        for (auto* folder : { "Downloads", ".config", ".local/share", ".cache", "run" })
            std::filesystem::create_directories(home_ / folder);
        std::filesystem::permissions(home_ / "run", std::filesystem::perms::owner_all);
        std::ofstream(home_ / ".config" / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n";
        const char* argv[] = { "dbus-daemon", "--session", "--nofork", "--print-address=1", nullptr };
        int out = -1;
        g_spawn_async_with_pipes(nullptr, const_cast<char**>(argv), nullptr,
            GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDERR_TO_DEV_NULL), leadOwnGroup,
            nullptr, &bus_.pid, nullptr, &out, nullptr, nullptr);
        char c;
        while (out >= 0 && read(out, &c, 1) == 1 && c != '\n')
            busAddress_ += c;
        if (out >= 0)
            close(out);
    }
    ~PersonsRun()
    {
        program_.stop();
        bus_.stop();
        std::error_code ignored;
        std::filesystem::remove_all(home_, ignored);
    }
    PersonsRun(const PersonsRun&) = delete;
    PersonsRun& operator=(const PersonsRun&) = delete;

    const std::filesystem::path& home() const { return home_; }
    const std::string& busAddress() const { return busAddress_; }
    std::filesystem::path configHome() const { return home_ / ".config"; }
    std::filesystem::path dataHome() const { return home_ / ".local/share"; }
    std::filesystem::path cacheHome() const { return home_ / ".cache"; }

    // The environment a desktop session would give, with these added.
    std::vector<std::string> environment(const std::vector<std::string>& extra = {}) const
    {
        std::vector<std::string> env = { "PATH=" + std::string(g_getenv("PATH") ? g_getenv("PATH") : "/usr/bin:/bin"),
            "HOME=" + home_.string(), "XDG_CONFIG_HOME=" + configHome().string(), "XDG_DATA_HOME=" + dataHome().string(),
            "XDG_CACHE_HOME=" + cacheHome().string(), "XDG_RUNTIME_DIR=" + (home_ / "run").string(),
            "DBUS_SESSION_BUS_ADDRESS=" + busAddress_, "GSETTINGS_BACKEND=memory", "LANG=C.UTF-8" };
        for (const char* passed : { "DISPLAY", "XAUTHORITY", "GSK_RENDERER", "GDK_DEBUG", "WEBKIT_DISABLE_DMABUF_RENDERER",
                 "LIBGL_ALWAYS_SOFTWARE" })
            if (const char* value = g_getenv(passed))
                env.push_back(std::string(passed) + "=" + value);
        env.insert(env.end(), extra.begin(), extra.end());
        return env;
    }

    // Starts the program; its output and error output go to `log` when given.
    void start(std::vector<std::string> arguments, const std::vector<std::string>& extraEnvironment = {},
        const std::optional<std::filesystem::path>& log = std::nullopt)
    {
        program_.pid = spawn(std::move(arguments), extraEnvironment, log);
    }
    GPid pid() const { return program_.pid; }
    bool hasExited() const { return program_.hasExited(); }

    // Runs another program in the run's session (a second launch), and
    // waits for it.
    void runToEnd(std::vector<std::string> arguments, const std::vector<std::string>& extraEnvironment = {})
    {
        Spawned other;
        other.pid = spawn(std::move(arguments), extraEnvironment, std::nullopt);
        int status = 0;
        waitpid(other.pid, &status, 0);
        g_spawn_close_pid(other.pid);
        other.pid = 0;
    }

private:
    GPid spawn(std::vector<std::string> arguments, const std::vector<std::string>& extraEnvironment,
        const std::optional<std::filesystem::path>& log) const
    {
        auto env = environment(extraEnvironment);
        std::vector<char*> envp;
        for (auto& item : env)
            envp.push_back(item.data());
        envp.push_back(nullptr);
        std::vector<char*> argv;
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        int errorOutput = log ? open(log->c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
        int nothing = open("/dev/null", O_RDWR | O_CLOEXEC);
        // GLib writes debug and informational messages to the standard
        // output, warnings to the error output: the log takes both.
        int output = errorOutput >= 0 ? errorOutput : nothing;
        GPid pid = 0;
        g_spawn_async_with_fds(nullptr, argv.data(), envp.data(), GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD),
            leadOwnGroup, nullptr, &pid, nothing, output, output, nullptr);
        if (errorOutput >= 0)
            close(errorOutput);
        close(nothing);
        return pid;
    }

    std::filesystem::path home_;
    Spawned bus_;
    std::string busAddress_;
    Spawned program_;
};

// What a program shows on the display, through xdotool.
struct ShownWindow {
    std::string id;
    int x = 0, y = 0, width = 0, height = 0;
};

inline std::string outputOf(std::vector<std::string> arguments)
{
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    gchar* out = nullptr;
    g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, nullptr, nullptr, nullptr);
    std::string text = out ? out : "";
    g_free(out);
    return text;
}

// The program's visible windows (popovers and dialogs among them; without a
// window manager each lies where it asked to, dialogs at the top left).
inline std::vector<ShownWindow> shownWindowsOf(GPid pid)
{
    std::vector<ShownWindow> shown;
    std::istringstream ids(outputOf({ "xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid), "--name", "." }));
    std::string id;
    while (std::getline(ids, id)) {
        ShownWindow window { id };
        std::istringstream lines(outputOf({ "xdotool", "getwindowgeometry", "--shell", id }));
        std::string line;
        while (std::getline(lines, line)) {
            auto equals = line.find('=');
            if (equals == std::string::npos)
                continue;
            int value = std::atoi(line.c_str() + equals + 1);
            auto name = line.substr(0, equals);
            if (name == "X")
                window.x = value;
            else if (name == "Y")
                window.y = value;
            else if (name == "WIDTH")
                window.width = value;
            else if (name == "HEIGHT")
                window.height = value;
        }
        shown.push_back(window);
    }
    return shown;
}

// A click where a person would click, coming to the point from a pixel beside it.
inline void clickAt(int x, int y)
{
    outputOf({ "xdotool", "mousemove", "--sync", std::to_string(x + 1), std::to_string(y), "mousemove", "--sync",
        std::to_string(x), std::to_string(y), "click", "1" });
}

} // namespace tavro::bench
