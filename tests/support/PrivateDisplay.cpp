/*
 * Reruns the current test by starting this same executable under xvfb-run, with a filter that
 * names just that test and an environment variable that marks the child. The variable stops the
 * recursion: the child finds it set and goes on with the test's body. The parent blocks until the
 * child exits and reports a bad exit status as its own failure, with the child's output.
 */
#include "support/PrivateDisplay.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavro::testing {

PrivateDisplay onPrivateDisplay()
{
    constexpr const char* marker = "TAVRO_TEST_PRIVATE_DISPLAY";
    if (g_getenv(marker))
        return PrivateDisplay::here;
    char* runner = g_find_program_in_path("xvfb-run");
    char* tool = g_find_program_in_path("xdotool");
    char* self = g_file_read_link("/proc/self/exe", nullptr);
    bool available = runner && tool && self;
    g_free(runner);
    g_free(tool);
    if (!available) {
        g_free(self);
        return PrivateDisplay::unavailable;
    }
    // Needs a running test: outside one, current_test_info() is null and there is no name to
    // filter by.
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string filter = "--gtest_filter=";
    filter.append(test->test_suite_name()).append(".").append(test->name());
    std::string setting = marker;
    setting.append("=1");
    std::vector<std::string> arguments = { "xvfb-run", "-a", "-s", "-screen 0 1600x1000x24", "env", setting, self,
        filter };
    g_free(self);
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    char* output = nullptr;
    char* errors = nullptr;
    int status = 0;
    bool ran = g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &output, &errors,
        &status, nullptr);
    EXPECT_TRUE(ran && g_spawn_check_wait_status(status, nullptr))
        << "On its own display the test failed:\n" << (output ? output : "") << (errors ? errors : "");
    g_free(output);
    g_free(errors);
    return PrivateDisplay::elsewhere;
}

} // namespace tavro::testing
