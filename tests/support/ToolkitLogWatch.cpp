#include "support/ToolkitLogWatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <vector>

namespace tavro::testing {

struct ExpectedLog::Expectation {
    std::string text;
    int seen = 0;
};

namespace {

// The libraries whose warnings say that a caller misused them: "invalid
// unclassed pointer in cast", "instance has no handler with id", a widget
// finalized with children left. Warnings of other domains, the program's
// own among them, are reports of failed work (a page that did not load) and
// stay plain output.
constexpr std::array toolkitDomains { "GLib", "GLib-GObject", "GLib-GIO", "GModule", "Gtk", "Gdk", "Gsk", "Adwaita",
    "Pango", "GdkPixbuf", "libsoup", "WebKit", "Jsc" };

// Messages that are no fault of the program, each with the reason. Matched by
// the start of the message within its domain.
struct Known {
    const char* domain;
    const char* start;
};
constexpr std::array<Known, 0> knownMessages {};

// The tests the watch still lets log, each with the reason; every other
// test fails on a logged fault.
constexpr std::array<const char*, 0> unwatchedSuites {};

bool watchedSuite(const char* name)
{
    if (!name)
        return true;
    // A parameterised suite is named "Instances/Suite".
    std::string_view suite(name);
    if (auto slash = suite.rfind('/'); slash != std::string_view::npos)
        suite.remove_prefix(slash + 1);
    return std::none_of(
        unwatchedSuites.begin(), unwatchedSuites.end(), [&](const char* unwatched) { return suite == unwatched; });
}

// Whether the test that runs, or ran last, is watched: work a watched test
// left running is told after it.
std::atomic<bool> lastTestWatched = true;

class WatchedTests : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo& test) override { lastTestWatched = watchedSuite(test.test_suite_name()); }
};


struct State {
    std::mutex mutex;
    std::vector<ExpectedLog::Expectation*> expected;
    std::string outsideTests;
};

State& state()
{
    static State* shared = new State; // lives past the last test's static teardown
    return *shared;
}

std::string_view field(const GLogField* fields, gsize count, const char* key)
{
    for (gsize index = 0; index < count; ++index) {
        if (g_strcmp0(fields[index].key, key) != 0 || !fields[index].value)
            continue;
        auto* value = static_cast<const char*>(fields[index].value);
        return fields[index].length < 0 ? std::string_view(value) : std::string_view(value, size_t(fields[index].length));
    }
    return {};
}

const char* levelName(GLogLevelFlags level)
{
    if (level & G_LOG_LEVEL_ERROR)
        return "ERROR";
    if (level & G_LOG_LEVEL_CRITICAL)
        return "CRITICAL";
    return "WARNING";
}

bool wasExpected(std::string_view message)
{
    std::lock_guard lock(state().mutex);
    for (auto* expectation : state().expected) {
        if (message.find(expectation->text) != std::string_view::npos) {
            ++expectation->seen;
            return true;
        }
    }
    return false;
}

GLogWriterOutput writeRecord(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer)
{
    auto domain = field(fields, count, "GLIB_DOMAIN");
    auto message = field(fields, count, "MESSAGE");
    if (lastTestWatched && isToolkitFault(domain, level, message) && !wasExpected(message)) {
        std::string line = std::string(domain.empty() ? "(no domain)" : domain) + "-" + levelName(level) + ": "
            + std::string(message);
        // A record from another thread is told to the test that runs now:
        // gtest's results take failures from any thread.
        if (::testing::UnitTest::GetInstance()->current_test_info())
            ADD_FAILURE() << "Logged while the test ran: " << line;
        else {
            std::lock_guard lock(state().mutex);
            state().outsideTests += line + "\n";
        }
    }
    return g_log_writer_default(level, fields, count, nullptr);
}

} // namespace

bool isToolkitFault(std::string_view domain, GLogLevelFlags level, std::string_view message)
{
    bool critical = level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL);
    bool warning = level & G_LOG_LEVEL_WARNING;
    if (!critical && !warning)
        return false;
    if (!critical
        && std::none_of(toolkitDomains.begin(), toolkitDomains.end(), [&](const char* name) { return domain == name; }))
        return false;
    return std::none_of(knownMessages.begin(), knownMessages.end(),
        [&](const Known& known) { return domain == known.domain && message.starts_with(known.start); });
}

std::optional<std::string> toolkitFaultInOutput(std::string_view line)
{
    // "(program:pid): [Domain-]LEVEL **: [time: ]message"
    auto open = line.find('(');
    auto close = line.find("): ", open);
    auto stars = line.find(" **: ", close);
    if (open == std::string_view::npos || close == std::string_view::npos || stars == std::string_view::npos)
        return std::nullopt;
    // The engine's sandboxed processes share the program's error output under
    // the name "process": at an orderly quit one still ending logs its closed
    // bus proxy (the proxy ends with the program). Their faults are the
    // engine's, not the program's.
    if (line.substr(open + 1).starts_with("process:"))
        return std::nullopt;
    auto origin = line.substr(close + 3, stars - close - 3);
    auto dash = origin.rfind('-');
    auto domain = dash == std::string_view::npos ? std::string_view() : origin.substr(0, dash);
    auto levelName = dash == std::string_view::npos ? origin : origin.substr(dash + 1);
    GLogLevelFlags level;
    if (levelName == "CRITICAL")
        level = G_LOG_LEVEL_CRITICAL;
    else if (levelName == "WARNING")
        level = G_LOG_LEVEL_WARNING;
    else if (levelName == "ERROR")
        level = G_LOG_LEVEL_ERROR;
    else
        return std::nullopt;
    auto message = line.substr(stars + 5);
    // The time of day the writer puts first.
    if (message.size() > 14 && message[2] == ':' && message[5] == ':' && message.substr(12, 2) == ": ")
        message.remove_prefix(14);
    if (!lastTestWatched || !isToolkitFault(domain, level, message) || wasExpected(message))
        return std::nullopt;
    return std::string(domain.empty() ? "(no domain)" : domain) + "-" + std::string(levelName) + ": " + std::string(message);
}

void watchToolkitLog()
{
    g_log_set_writer_func(writeRecord, nullptr, nullptr);
    ::testing::UnitTest::GetInstance()->listeners().Append(new WatchedTests);
}

std::string faultsOutsideTests()
{
    std::lock_guard lock(state().mutex);
    return state().outsideTests;
}

ExpectedLog::ExpectedLog(std::string text) : expectation_(new Expectation { std::move(text) })
{
    std::lock_guard lock(state().mutex);
    state().expected.push_back(expectation_.get());
}

ExpectedLog::~ExpectedLog()
{
    std::lock_guard lock(state().mutex);
    std::erase(state().expected, expectation_.get());
}

int ExpectedLog::seen() const
{
    std::lock_guard lock(state().mutex);
    return expectation_->seen;
}

} // namespace tavro::testing
