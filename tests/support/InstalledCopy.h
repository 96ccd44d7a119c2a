// The build's own install and uninstall run into a scratch prefix, as
// `make install PREFIX=…` and `make uninstall PREFIX=…` run them. The test
// program that uses it defines TAVRO_SOURCE_DIR, TAVRO_BUILD_DIR and
// TAVRO_CMAKE_COMMAND.
#pragma once

#include "support/FolderPicture.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tavro::testing {

inline std::filesystem::path builtProgram()
{
    return std::filesystem::path(TAVRO_BUILD_DIR) / "tavro";
}

// Runs a command to its end with `extraEnvironment` ("NAME=value") over the
// test's own; its output shows in the test's failure. True when it exits 0.
inline bool runCommand(std::vector<std::string> arguments, const std::vector<std::string>& extraEnvironment = {})
{
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    gchar** environment = g_get_environ();
    for (const auto& entry : extraEnvironment) {
        auto at = entry.find('=');
        environment = g_environ_setenv(environment, entry.substr(0, at).c_str(), entry.substr(at + 1).c_str(), TRUE);
    }
    gchar* out = nullptr;
    gchar* err = nullptr;
    gint status = -1;
    GError* error = nullptr;
    bool ran = g_spawn_sync(nullptr, argv.data(), environment, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, &err,
        &status, &error);
    g_strfreev(environment);
    bool succeeded = ran && g_spawn_check_wait_status(status, nullptr);
    if (!succeeded)
        ADD_FAILURE() << arguments[0] << " failed: " << (error ? error->message : "") << "\n" << (out ? out : "")
                      << (err ? err : "");
    g_clear_error(&error);
    g_free(out);
    g_free(err);
    return succeeded;
}

inline bool installInto(const std::filesystem::path& prefix, const std::vector<std::string>& environment = {})
{
    return runCommand({TAVRO_CMAKE_COMMAND, "--install", TAVRO_BUILD_DIR, "--prefix", prefix.string()}, environment);
}

inline bool uninstallFrom(const std::filesystem::path& prefix, const std::vector<std::string>& environment = {})
{
    return runCommand({TAVRO_CMAKE_COMMAND, "-DPREFIX=" + prefix.string(), "-P",
                          std::string(TAVRO_SOURCE_DIR) + "/cmake/Uninstall.cmake"},
        environment);
}

} // namespace tavro::testing
