// Runs this benchmark program again as a fresh process, for a measure that
// must pay for every first use as a launch does, and gives what it printed.
#pragma once

#include <glib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tavro::bench {

// None when the process could not start, failed, or printed nothing.
inline std::optional<std::string> runFreshProcess(const std::vector<std::string>& arguments)
{
    static const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::vector<char*> argv { const_cast<char*>(self.c_str()) };
    for (auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    char* output = nullptr;
    int status = 0;
    bool ran = g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_STDERR_TO_DEV_NULL, nullptr, nullptr, &output,
        nullptr, &status, nullptr);
    std::string printed = output ? output : "";
    g_free(output);
    if (!ran || !g_spawn_check_wait_status(status, nullptr) || printed.empty())
        return std::nullopt;
    return printed;
}

} // namespace tavro::bench
