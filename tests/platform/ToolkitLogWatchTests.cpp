// The log watch that fails a test on a toolkit's critical: it must catch the
// misuse of a freed or borrowed object, in the test's own process and in the
// error output of the program a test runs, and leave plain reports alone.
#include "support/ToolkitLogWatch.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

using namespace tavro::testing;

TEST(ToolkitLogWatch, ACriticalLoggedWhileATestRunsFailsIt)
{
    EXPECT_NONFATAL_FAILURE(
        g_log("Gtk", G_LOG_LEVEL_CRITICAL, "gtk_file_chooser_get_files: assertion 'GTK_IS_FILE_CHOOSER (chooser)' failed"),
        "assertion 'GTK_IS_FILE_CHOOSER (chooser)' failed");
    {
        ExpectedLog expected("provoked on purpose");
        g_log("GLib-GObject", G_LOG_LEVEL_CRITICAL, "provoked on purpose");
        EXPECT_EQ(expected.seen(), 1);
    }
}

TEST(ToolkitLogWatch, TheProgramsErrorOutputIsReadForTheSameFaults)
{
    struct Row {
        const char* line;
        std::optional<std::string> fault;
    } rows[] = {
        { "(tavro:4242): GLib-GObject-WARNING **: 21:03:07.123: invalid unclassed pointer in cast to 'GtkFileChooser'",
            "GLib-GObject-WARNING: invalid unclassed pointer in cast to 'GtkFileChooser'" },
        { "(tavro:4242): Gtk-CRITICAL **: 21:03:07.124: gtk_editable_get_text: assertion 'GTK_IS_EDITABLE (editable)' failed",
            "Gtk-CRITICAL: gtk_editable_get_text: assertion 'GTK_IS_EDITABLE (editable)' failed" },
        { "(tavro:4242): tavro-WARNING **: 21:03:07.125: The page did not load", std::nullopt },
        { "(process:2): GLib-GIO-CRITICAL **: 21:03:07.126: Error while sending AddMatch() message: The connection is closed",
            std::nullopt },
        { "(tavro:4242): Gtk-DEBUG: 21:03:07.125: nothing wrong", std::nullopt },
        { "A plain line a program printed", std::nullopt },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.line);
        EXPECT_EQ(toolkitFaultInOutput(row.line), row.fault);
    }
}
