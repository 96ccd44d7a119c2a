#include "platform/Logger.h"
#include "platform/MainLoopWatch.h"
#include "platform/Scheduler.h"
#include "platform/Task.h"
#include "support/MainLoop.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

using namespace tavro;
using namespace std::chrono_literals;

namespace {

// A hold of the main loop: busy on the main thread until the watch has
// looked at it, so that it lasts past the threshold however busy the
// machine is. Gives false when the watch never looked within a minute.
bool holdUntilLookedAt()
{
    return MainLoopWatch::awaitLookAfter(MainLoopWatch::looksTaken(), 60s);
}

// Attaches a source of this name to the main context that runs `body` once.
void attachNamed(const char* name, int priority, std::function<void()> body)
{
    GSource* source = g_idle_source_new();
    g_source_set_static_name(source, name);
    g_source_set_priority(source, priority);
    g_source_set_callback(source, +[](gpointer data) {
        (*static_cast<std::function<void()>*>(data))();
        return gboolean(G_SOURCE_REMOVE);
    }, new std::function<void()>(std::move(body)), [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    g_source_attach(source, nullptr);
    g_source_unref(source);
}

Task<void> holdAfterWorker(bool& held)
{
    co_await runOnWorker([] { return 0; });
    held = holdUntilLookedAt();
}

// The watch's messages, read through the logger's test sink; the watch
// tells a hold from its own thread.
class WatchLog {
public:
    WatchLog()
    {
        Logger::setSinkForTesting([this](Logger::Level level, const std::string& category, const std::string& message) {
            std::lock_guard lock(mutex_);
            if (category == "MainLoop" && level == Logger::Level::debug)
                reports_.push_back(message);
            else if (level == Logger::Level::fault)
                faults_.push_back(message);
        });
    }
    ~WatchLog()
    {
        MainLoopWatch::stop();
        Logger::setSinkForTesting({});
    }
    std::vector<std::string> reports() const
    {
        std::lock_guard lock(mutex_);
        return reports_;
    }
    std::vector<std::string> faults() const
    {
        std::lock_guard lock(mutex_);
        return faults_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> reports_;
    std::vector<std::string> faults_;
};

int heldMilliseconds(const std::string& report)
{
    std::smatch match;
    if (!std::regex_search(report, match, std::regex("held for ([0-9]+) ms")))
        return -1;
    return std::stoi(match[1]);
}

} // namespace

// What a row's hold keeps while it runs.
struct Hold {
    bool held = false;
    CancelFunction cancelDelay;
    TaskHandle task;
    std::function<void()> step;
    unsigned looksBefore = 0;
};

TEST(MainLoopWatch, AHoldPastTheThresholdIsReportedWithWhatRan)
{
    struct Row {
        const char* name;
        std::function<void(Hold&)> start;
        std::vector<std::string> told; // in the report, in this order
    } const rows[] = {
        { "a source's callback",
            [](Hold& hold) { attachNamed("test hold", G_PRIORITY_DEFAULT, [&hold] { hold.held = holdUntilLookedAt(); }); },
            { "\u201ctest hold\u201d", ", at " } },
        // A lambda's type names the function it was written in.
        { "a delay",
            [](Hold& hold) { hold.cancelDelay = scheduleOnMainLoop(1ms, [&hold] { hold.held = holdUntilLookedAt(); }); },
            { "AHoldPastTheThresholdIsReportedWithWhatRan", "lambda" } },
        { "a task resumed after its worker", [](Hold& hold) { hold.task = spawn(holdAfterWorker(hold.held)); },
            { "\u201c[tavro] task wake-up\u201d, in ", "holdAfterWorker" } },
        // No callback is long, yet drawing cannot come between them. It
        // lasts two looks: one may fall between two callbacks.
        { "a flood of short callbacks",
            [](Hold& hold) {
                hold.looksBefore = MainLoopWatch::looksTaken();
                hold.step = [&hold] {
                    // Each callback is 2 ms of work: short, but together
                    // they keep the loop from drawing.
                    g_usleep(2000);
                    if (MainLoopWatch::looksTaken() - hold.looksBefore >= 2)
                        hold.held = true;
                    else
                        attachNamed("test flood", G_PRIORITY_DEFAULT, hold.step);
                };
                attachNamed("test flood", G_PRIORITY_DEFAULT, hold.step);
            },
            { "\u201ctest flood\u201d" } },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        WatchLog log;
        MainLoopWatch::start(50ms);
        Hold hold;
        row.start(hold);
        ASSERT_TRUE(runMainLoopUntil([&] { return hold.held && !log.reports().empty(); })) << "held: " << hold.held;
        auto reports = log.reports();
        ASSERT_EQ(reports.size(), 1u);
        const auto& report = reports.front();
        EXPECT_GE(heldMilliseconds(report), 50) << report;
        std::size_t at = 0;
        for (const auto& part : row.told) {
            at = report.find(part, at);
            EXPECT_NE(at, std::string::npos) << "no " << part << " in " << report;
        }
        EXPECT_TRUE(log.faults().empty());
    }
}

TEST(MainLoopWatch, AHoldGoingOnWhenTheWatchStopsIsReported)
{
    // Closing the last window stops the loop right after the work it held.
    WatchLog log;
    MainLoopWatch::start(50ms);
    bool stopped = false;
    attachNamed("last work", G_PRIORITY_DEFAULT, [&] {
        ASSERT_TRUE(holdUntilLookedAt());
        MainLoopWatch::stop();
        stopped = true;
    });
    ASSERT_TRUE(runMainLoopUntil([&] { return stopped; }));
    auto reports = log.reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports.front().find("\u201clast work\u201d"), std::string::npos) << reports.front();
}

TEST(MainLoopWatch, RunsOnlyWhileTheProgramsDebugMessagesAreShown)
{
    // Set, never unset: unsetenv is not safe once threads run.
    std::string saved = g_getenv("G_MESSAGES_DEBUG") ? g_getenv("G_MESSAGES_DEBUG") : "";
    struct Row {
        const char* shown;
        bool runs;
    } const rows[] = { { "", false }, { "other.domain", false }, { "com.tavro.browser", true } };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.shown);
        g_setenv("G_MESSAGES_DEBUG", row.shown, TRUE);
        MainLoopWatch::startIfDebugging();
        EXPECT_EQ(MainLoopWatch::isRunning(), row.runs);
        MainLoopWatch::stop();
    }
    g_setenv("G_MESSAGES_DEBUG", saved.c_str(), TRUE);
}
