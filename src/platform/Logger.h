// Structured logging to GLib (and from there the journal) under the domain
// "com.tavro.browser", one logger per area named by its category. Errors are
// logged at GLib's warning level and faults at critical: GLib's own error
// level aborts the process and is never used.
#pragma once

#include <fmt/format.h>

#include <functional>
#include <string>

namespace tavro {

class Logger {
public:
    enum class Level { debug, info, notice, error, fault };

    explicit Logger(std::string category) : category_(std::move(category)) {}

    const std::string& category() const { return category_; }

    void log(Level, const std::string& message) const;

    template <typename... Args>
    void debug(fmt::format_string<Args...> f, Args&&... args) const { log(Level::debug, fmt::format(f, std::forward<Args>(args)...)); }
    template <typename... Args>
    void info(fmt::format_string<Args...> f, Args&&... args) const { log(Level::info, fmt::format(f, std::forward<Args>(args)...)); }
    template <typename... Args>
    void notice(fmt::format_string<Args...> f, Args&&... args) const { log(Level::notice, fmt::format(f, std::forward<Args>(args)...)); }
    template <typename... Args>
    void error(fmt::format_string<Args...> f, Args&&... args) const { log(Level::error, fmt::format(f, std::forward<Args>(args)...)); }
    template <typename... Args>
    void fault(fmt::format_string<Args...> f, Args&&... args) const { log(Level::fault, fmt::format(f, std::forward<Args>(args)...)); }

    // Tests read what was logged instead of the journal. Pass an empty
    // function to restore normal logging.
    using Sink = std::function<void(Level, const std::string& category, const std::string& message)>;
    static void setSinkForTesting(Sink);

private:
    std::string category_;
};

// The shared loggers of the areas that log on more than one place.
const Logger& chromeLog();
const Logger& tabsLog();
const Logger& aiLog();
const Logger& persistenceLog();

} // namespace tavro
