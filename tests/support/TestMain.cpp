#include <gtest/gtest.h>
#include <glib.h>

#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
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
    return result;
}
