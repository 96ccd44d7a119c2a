// A report of the open browser windows for programs that watch this one run
// (the end-to-end tests and the start-up benchmark): each window's space,
// selected entry and its page's address, whether the window is on screen,
// and when it first showed and first painted a page, on the monotonic clock.
// Written, whole and atomically, to the file named by the environment
// variable TAVRO_WINDOWS_REPORT after every change; nothing is written
// without it.
#pragma once

#include "platform/Connection.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace tavro {

class WindowRegistry;
class WindowState;

class WindowsReport {
public:
    static constexpr const char* variable = "TAVRO_WINDOWS_REPORT";
    // None when the variable is not set.
    static std::unique_ptr<WindowsReport> fromEnvironment(std::shared_ptr<WindowRegistry>,
        std::function<bool(const WindowState&)> isOnScreen);

    WindowsReport(std::filesystem::path, std::shared_ptr<WindowRegistry>, std::function<bool(const WindowState&)> isOnScreen);
    ~WindowsReport();

    // Something the report shows may have changed.
    void refresh();
    nlohmann::json snapshot();

private:
    void watchWindows();

    std::filesystem::path file_;
    std::shared_ptr<WindowRegistry> registry_;
    std::function<bool(const WindowState&)> isOnScreen_;
    struct Times {
        std::optional<int64_t> shownAt;
        std::optional<int64_t> paintedAt;
    };
    std::map<const WindowState*, Times> times_;
    std::vector<Connection> connections_;
    std::vector<Connection> windowConnections_;
    bool isWriting_ = false;
};

} // namespace tavro
