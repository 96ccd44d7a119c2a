#include "support/ToolkitLogWatch.h"

#include <gtest/gtest.h>
#include <glib.h>

#include <cstdio>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    // First: a critical logged by anything that starts below fails the run.
    tavro::testing::watchToolkitLog();
    // Named as the program is by its application at launch: GTK's file
    // chooser records chosen files under the program's name, and refuses
    // without one.
    if (argc > 0) {
        char* name = g_path_get_basename(argv[0]);
        g_set_prgname(name);
        g_free(name);
    }
    // Tests never touch the person's own settings, data or caches: every
    // XDG folder points into a scratch folder of this run.
    char* scratch = g_dir_make_tmp("tavro-tests-XXXXXX", nullptr);
    if (scratch) {
        std::string base = scratch;
        g_setenv("XDG_CONFIG_HOME", (base + "/config").c_str(), TRUE);
        g_setenv("XDG_DATA_HOME", (base + "/data").c_str(), TRUE);
        g_setenv("XDG_CACHE_HOME", (base + "/cache").c_str(), TRUE);
        g_setenv("XDG_DOWNLOAD_DIR", (base + "/Downloads").c_str(), TRUE);
    }
    testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    if (scratch) {
        std::error_code ignored;
        std::filesystem::remove_all(scratch, ignored);
        g_free(scratch);
    }
    // Logged while no test ran (in a suite's set-up or tear-down, or by work
    // left running after the last test): no test took the failure.
    if (auto faults = tavro::testing::faultsOutsideTests(); !faults.empty()) {
        std::fprintf(stderr, "Logged while no test ran:\n%s", faults.c_str());
        result = 1;
    }
    return result;
}
