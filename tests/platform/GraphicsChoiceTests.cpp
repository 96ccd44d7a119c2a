/*
 * Feeds facts about the graphics drivers and the person's variables to GraphicsChoice::choose and
 * compares what comes out: whether there is hardware GL, whether web views go without
 * acceleration, and which variables the program would set. The table pairs each set of facts with
 * its full expected result. Two further tests cover the choice that stands before any was made,
 * and the environment passed to launched programs, where the program's own graphics settings must
 * be taken out again.
 */
#include "platform/GraphicsChoice.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

using namespace tavro;

namespace {

using Variables = std::vector<std::pair<std::string, std::string>>;

struct Case {
    const char* name;
    GraphicsFacts facts;
    bool hasHardwareGL;
    bool webViewsWithoutAcceleration;
    // What the program sets before GTK starts.
    Variables environment;
};

// The full set for a machine without GL. Vectors compare element by element, so the order is part
// of the expectation. The cases below pick entries by index, as withoutGL[0] to withoutGL[3], so
// an entry added or moved here changes what they mean.
const Variables withoutGL {
    { "GSK_RENDERER", "cairo" },
    { "GDK_DEBUG", "gl-disable" },
    { "WEBKIT_DISABLE_DMABUF_RENDERER", "1" },
    { "WEBKIT_WEB_RENDER_DEVICE_FILE", "/dev/null" },
};

} // namespace

TEST(GraphicsChoice, SoftwareMachinesDrawWithoutGLAndAGPUKeepsIt)
{
    // Rows that leave out renderNodeDrivers expect no hardware GL, as with no render node, less
    // what the person set. For example "interactive:events" gains ",gl-disable" at its end, while
    // "events,gl-glx" already holds a GL key, so GDK_DEBUG drops out of the set. Either engine
    // variable drops both WEBKIT entries, but only the compositing one turns
    // webViewsWithoutAcceleration to false.
    const Case cases[] = {
        { "no render node", { .renderNodeDrivers = {} }, false, true, withoutGL },
        { "virtual GEM only", { .renderNodeDrivers = { "vgem" } }, false, true, withoutGL },
        { "a GPU", { .renderNodeDrivers = { "i915" } }, true, false, {} },
        { "a GPU beside vgem", { .renderNodeDrivers = { "vgem", "amdgpu" } }, true, false, {} },
        { "unknown driver counts as hardware", { .renderNodeDrivers = { "" } }, true, false, {} },
        { "Mesa forced to software", { .renderNodeDrivers = { "i915" }, .alwaysSoftwareGL = "1" }, false, true, withoutGL },
        { "Mesa software off", { .renderNodeDrivers = { "i915" }, .alwaysSoftwareGL = "0" }, true, false, {} },
        { "llvmpipe", { .renderNodeDrivers = { "i915" }, .galliumDriver = "llvmpipe" }, false, true, withoutGL },
        { "a hardware Gallium driver", { .renderNodeDrivers = { "amdgpu" }, .galliumDriver = "radeonsi" }, true, false, {} },
        // The person's own variables win: a renderer they name may need GL,
        // and so may their GL keys.
        { "GSK_RENDERER set", { .gskRenderer = "ngl" }, false, true,
            { { "WEBKIT_DISABLE_DMABUF_RENDERER", "1" }, { "WEBKIT_WEB_RENDER_DEVICE_FILE", "/dev/null" } } },
        { "GDK_DEBUG with other keys", { .gdkDebug = "interactive:events" }, false, true,
            { withoutGL[0], { "GDK_DEBUG", "interactive:events,gl-disable" }, withoutGL[2], withoutGL[3] } },
        { "GDK_DEBUG empty", { .gdkDebug = "" }, false, true, withoutGL },
        { "GDK_DEBUG with a GL key", { .gdkDebug = "events,gl-glx" }, false, true,
            { withoutGL[0], withoutGL[2], withoutGL[3] } },
        { "GDK_DEBUG all", { .gdkDebug = "all" }, false, true, { withoutGL[0], withoutGL[2], withoutGL[3] } },
        { "engine compositing variable set", { .engineCompositingSetByPerson = true }, false, false,
            { withoutGL[0], withoutGL[1] } },
        { "engine device variable set", { .engineDeviceSetByPerson = true }, false, true,
            { withoutGL[0], withoutGL[1] } },
        { "everything set with a GPU",
            { .renderNodeDrivers = { "i915" }, .gskRenderer = "cairo", .gdkDebug = "gl-disable",
                .engineCompositingSetByPerson = true, .engineDeviceSetByPerson = true },
            true, false, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto choice = GraphicsChoice::choose(c.facts);
        EXPECT_EQ(choice.hasHardwareGL, c.hasHardwareGL);
        EXPECT_EQ(choice.webViewsWithoutAcceleration, c.webViewsWithoutAcceleration);
        EXPECT_EQ(choice.environment(), c.environment);
        // A reason is expected for every outcome, also when hardware GL is kept.
        EXPECT_FALSE(choice.reason.empty());
    }
}

TEST(GraphicsChoice, BeforeAnyChoiceTheGLPathStays)
{
    // Test programs never run the program's start: their web views keep the
    // engine's defaults.
    EXPECT_TRUE(GraphicsChoice::current().hasHardwareGL);
    EXPECT_FALSE(GraphicsChoice::current().webViewsWithoutAcceleration);
    EXPECT_TRUE(GraphicsChoice::current().environment().empty());
}

TEST(GraphicsChoice, ProgramsStartedFromTavroGetThePersonsGraphicsEnvironment)
{
    // These play the program's own settings. A launch context starts from this process's
    // environment, so both values would reach a started program if passOnEnvironment did not
    // change them.
    g_setenv("GSK_RENDERER", "cairo", TRUE);
    g_setenv("GDK_DEBUG", "events,gl-disable", TRUE);
    auto* context = g_app_launch_context_new();
    // A nullopt takes the variable out of the context; a string puts that value back in place of
    // ours.
    GraphicsChoice::passOnEnvironment(context, { { "GSK_RENDERER", std::nullopt }, { "GDK_DEBUG", "events" } });
    auto environment = g_app_launch_context_get_environment(context);
    EXPECT_EQ(g_environ_getenv(environment, "GSK_RENDERER"), nullptr) << "unset where the person had not set it";
    EXPECT_STREQ(g_environ_getenv(environment, "GDK_DEBUG"), "events") << "the person's own keys, without ours";
    // The lookups above return pointers into this list, so it is freed only after the last of
    // them.
    g_strfreev(environment);
    g_object_unref(context);
    g_unsetenv("GSK_RENDERER");
    g_unsetenv("GDK_DEBUG");
}
