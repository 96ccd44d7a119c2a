/*
 * Drives the pointer and keyboard by running xdotool as a child process and finds its target
 * window by title. A window therefore has to be named before movePointer() or clickInWindow() can
 * reach it. The xdotool helpers block the main loop until the tool exits, so the events they cause
 * are handled only when the loop runs again, as in settleRealInput(); runWhileLooping() keeps the
 * loop turning instead.
 */
#include "support/RealInput.h"

#include "support/MainLoop.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cmath>
#include <optional>

namespace tavro::testing {

namespace {

bool runXdotool(const std::vector<std::string>& arguments, std::string* output)
{
    // "--sync" waits for as long as it takes: a minute is the bound.
    std::vector<std::string> copies = { "timeout", "60", "xdotool" };
    copies.insert(copies.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& argument : copies)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    char* standardOutput = nullptr;
    int status = 0;
    bool ran = g_spawn_sync(nullptr, argv.data(), nullptr, GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL), nullptr,
        nullptr, &standardOutput, nullptr, &status, nullptr);
    if (output && standardOutput)
        *output = standardOutput;
    g_free(standardOutput);
    return ran && g_spawn_check_wait_status(status, nullptr);
}

// The title is anchored at both ends because xdotool matches a pattern: a bare
// "tavro-input-test-1" would also find "tavro-input-test-12". Of several matches the first line of
// the output is taken. An untitled window gives nullopt at once.
std::optional<std::string> windowID(GtkWindow* window)
{
    const char* title = gtk_window_get_title(window);
    if (!title)
        return std::nullopt;
    std::string output;
    if (!runXdotool({ "search", "--sync", "--onlyvisible", "--name", std::string("^") + title + "$" }, &output))
        return std::nullopt;
    return output.substr(0, output.find('\n'));
}

} // namespace

// The ASSERT lines leave only this function, so a caller goes on after such a failure.
void runWhileLooping(const std::string& commandLine)
{
    gchar** argv = nullptr;
    GError* error = nullptr;
    ASSERT_TRUE(g_shell_parse_argv(commandLine.c_str(), nullptr, &argv, &error)) << commandLine;
    GSubprocess* process = g_subprocess_newv(argv, G_SUBPROCESS_FLAGS_NONE, &error);
    g_strfreev(argv);
    ASSERT_TRUE(process) << commandLine << ": " << (error ? error->message : "");
    bool finished = false;
    g_subprocess_wait_async(process, nullptr,
        [](GObject*, GAsyncResult*, gpointer done) { *static_cast<bool*>(done) = true; }, &finished);
    bool ended = runMainLoopUntil([&] { return finished; }, std::chrono::seconds(60));
    EXPECT_TRUE(ended) << commandLine;
    if (!ended) {
        // The wait's callback still has to come before `finished` goes.
        g_subprocess_force_exit(process);
        runMainLoopUntil([&] { return finished; });
    }
    EXPECT_TRUE(g_subprocess_get_successful(process)) << commandLine;
    g_object_unref(process);
}

bool xdotool(const std::vector<std::string>& arguments)
{
    return runXdotool(arguments, nullptr);
}

bool realInputAvailable()
{
    char* tool = g_find_program_in_path("xdotool");
    bool found = tool && g_getenv("DISPLAY");
    g_free(tool);
    return found;
}

void settleRealInput()
{
    gdk_display_sync(gdk_display_get_default());
    bool turned = false;
    guint idle = g_idle_add_full(G_PRIORITY_LOW, [](gpointer data) {
        *static_cast<bool*>(data) = true;
        return G_SOURCE_REMOVE;
    }, &turned, nullptr);
    EXPECT_TRUE(runMainLoopUntil([&] { return turned; }, std::chrono::seconds(60)));
    // A source that has run has already removed itself. One that has not must go now, because it
    // points at the local `turned`.
    if (!turned)
        g_source_remove(idle);
}

void nameWindowForInput(GtkWindow* window)
{
    static int number = 0;
    gtk_window_set_title(window, ("tavro-input-test-" + std::to_string(++number)).c_str());
}

// Adds up three offsets: the widget's place in its native, the native's place in its surface, and
// a popup's position. A point (5, 5) in a button at (20, 30), with a surface transform of (10, 10)
// and no popup, gives (35, 45).
std::pair<int, int> surfacePoint(GtkWidget* widget, double x, double y)
{
    GtkNative* native = gtk_widget_get_native(widget);
    graphene_point_t local = GRAPHENE_POINT_INIT(float(x), float(y));
    graphene_point_t inNative;
    EXPECT_TRUE(native && gtk_widget_compute_point(widget, GTK_WIDGET(native), &local, &inNative));
    if (!native)
        return { 0, 0 };
    double surfaceX = 0, surfaceY = 0;
    gtk_native_get_surface_transform(native, &surfaceX, &surfaceY);
    double offsetX = 0, offsetY = 0;
    GdkSurface* surface = gtk_native_get_surface(native);
    if (GDK_IS_POPUP(surface)) {
        offsetX = gdk_popup_get_position_x(GDK_POPUP(surface));
        offsetY = gdk_popup_get_position_y(GDK_POPUP(surface));
    }
    return { int(std::lround(inNative.x + surfaceX + offsetX)), int(std::lround(inNative.y + surfaceY + offsetY)) };
}

std::pair<int, int> surfaceCentre(GtkWidget* widget)
{
    return surfacePoint(widget, gtk_widget_get_width(widget) / 2.0, gtk_widget_get_height(widget) / 2.0);
}

bool movePointer(GtkWindow* window, int x, int y)
{
    auto id = windowID(window);
    // From a corner first: a pointer already resting on the spot (left there
    // by an earlier window) would make no motion, and the page would not see
    // the pointer arrive before the click.
    return id
        && xdotool({ "mousemove", "--window", *id, "1", "1", "mousemove", "--sync", "--window", *id, std::to_string(x),
            std::to_string(y) });
}

// Everything goes into one xdotool call, so {"ctrl"} with button 1 becomes "keydown ctrl click 1
// keyup ctrl". The keys must be released there, or they would stay down for whatever uses the
// display next.
bool clickWhereThePointerIs(const std::vector<std::string>& heldKeys, int button)
{
    std::vector<std::string> arguments;
    for (const auto& key : heldKeys)
        arguments.insert(arguments.end(), { "keydown", key });
    arguments.insert(arguments.end(), { "click", std::to_string(button) });
    for (const auto& key : heldKeys)
        arguments.insert(arguments.end(), { "keyup", key });
    return xdotool(arguments);
}

// A failed move skips the click, which could otherwise land in another window.
bool clickInWindow(GtkWindow* window, int x, int y, const std::vector<std::string>& heldKeys)
{
    return movePointer(window, x, y) && clickWhereThePointerIs(heldKeys);
}

} // namespace tavro::testing
