// Fails the running test when GLib, GTK or a library under them logs a
// critical, or a warning that means an object was misused (a cast of a freed
// pointer, a failed precondition): such a line is a use of a freed or
// borrowed object, and scrolling past in the output it hid real faults.
// Every record still reaches GLib's own writer, so the program's log stays
// visible.
#pragma once

#include <glib.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tavro::testing {

// Installs the log writer; the test programs' main calls it before anything
// logs. GLib takes one writer per process, set once. The faults fail every
// test but the few suites ToolkitLogWatch.cpp lets log, where they are only
// printed.
void watchToolkitLog();

// Whether a record is a fault the tests stop on: not one of the few known
// messages of the engine or the test display that are no fault of ours.
bool isToolkitFault(std::string_view domain, GLogLevelFlags, std::string_view message);

// A line another program of ours wrote to its error output through GLib's
// own writer ("(tavro:123): Gtk-CRITICAL **: 10:00:00.000: text"): the
// fault it tells of, as "Gtk-CRITICAL: text", or none.
std::optional<std::string> toolkitFaultInOutput(std::string_view line);

// The faults logged while no test ran (before the first, between tests or
// after the last), each on a line; the program fails on them too.
std::string faultsOutsideTests();

// While it lives, records whose message contains `text` are expected: they
// fail nothing. For a test that provokes a logged fault on purpose.
class ExpectedLog {
public:
    explicit ExpectedLog(std::string text);
    ~ExpectedLog();
    ExpectedLog(const ExpectedLog&) = delete;
    ExpectedLog& operator=(const ExpectedLog&) = delete;
    // How often it was logged so far.
    int seen() const;

    struct Expectation;

private:
    std::unique_ptr<Expectation> expectation_;
};

} // namespace tavro::testing
