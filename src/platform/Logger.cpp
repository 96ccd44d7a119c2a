/*
 * Hands each message to the test sink when one is set, and otherwise to GLib's structured log with
 * the category as a field of its own. Logging and swapping the sink take the same mutex, so a test
 * can change the sink while other threads log.
 */
#include "platform/Logger.h"

#include "platform/ApplicationID.h"

#include <glib.h>

#include <mutex>

namespace tavro {

namespace {

constexpr const char* logDomain = applicationID;

std::mutex& sinkMutex()
{
    static std::mutex mutex;
    return mutex;
}

Logger::Sink& testSink()
{
    static Logger::Sink sink;
    return sink;
}

GLogLevelFlags glibLevel(Logger::Level level)
{
    switch (level) {
    case Logger::Level::debug:
        return G_LOG_LEVEL_DEBUG;
    case Logger::Level::info:
        return G_LOG_LEVEL_INFO;
    case Logger::Level::notice:
        return G_LOG_LEVEL_MESSAGE;
    case Logger::Level::error:
        return G_LOG_LEVEL_WARNING;
    case Logger::Level::fault:
        return G_LOG_LEVEL_CRITICAL;
    }
    return G_LOG_LEVEL_MESSAGE;
}

} // namespace

void Logger::log(Level level, const std::string& message) const
{
    {
        std::lock_guard lock(sinkMutex());
        // An empty function tests false here, which lets the message go on to GLib. The sink runs
        // with the lock held: it must not log or set a sink itself, since the mutex is not
        // recursive.
        if (auto& sink = testSink()) {
            sink(level, category_, message);
            return;
        }
    }
    // A length of -1 marks a null-terminated value, so a message holding a null byte ends there.
    const GLogField fields[] = {
        { "GLIB_DOMAIN", logDomain, -1 },
        { "CATEGORY", category_.c_str(), -1 },
        { "MESSAGE", message.c_str(), -1 },
    };
    g_log_structured_array(glibLevel(level), fields, G_N_ELEMENTS(fields));
}

void Logger::setSinkForTesting(Sink sink)
{
    std::lock_guard lock(sinkMutex());
    testSink() = std::move(sink);
}

// Function-local statics: made once, on first use, safely from any thread.
const Logger& chromeLog()
{
    static const Logger logger("Chrome");
    return logger;
}

const Logger& tabsLog()
{
    static const Logger logger("Tabs");
    return logger;
}

const Logger& aiLog()
{
    static const Logger logger("AI");
    return logger;
}

const Logger& persistenceLog()
{
    static const Logger logger("Persistence");
    return logger;
}

} // namespace tavro
