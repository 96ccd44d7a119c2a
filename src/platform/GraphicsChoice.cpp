/*
 * Works out from the machine's render nodes and the person's environment whether GL would be drawn
 * by hardware, and sets variables for GTK and the web engine when it would not. Facts are gathered
 * first, a choice is computed from them alone, and its list of variables is applied to the process
 * once. The values found beforehand are kept, so that launched applications can be given the
 * person's settings instead of ours. The choice has to be applied before GTK and the engine read
 * these variables.
 */
#include "platform/GraphicsChoice.h"

#include "platform/Logger.h"

#include <gio/gio.h>
#include <glib.h>

#include <algorithm>
#include <filesystem>
#include <utility>

namespace tavro {

namespace {

// Copies the value, because a later g_setenv may invalidate the pointer. Unset (nullopt) and set
// but empty stay distinct, and callers rely on that.
std::optional<std::string> variable(const char* name)
{
    const char* value = g_getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

// Mesa reads its boolean variables this way: "1", "y", "yes", "true".
bool isTrue(const std::optional<std::string>& value)
{
    if (!value)
        return false;
    auto text = g_ascii_strdown(value->c_str(), -1);
    bool yes = g_str_equal(text, "1") || g_str_equal(text, "y") || g_str_equal(text, "yes") || g_str_equal(text, "true");
    g_free(text);
    return yes;
}

// Render nodes whose driver draws on the processor.
bool isSoftwareKernelDriver(const std::string& driver)
{
    return driver == "vgem";
}

bool isSoftwareGalliumDriver(const std::string& driver)
{
    return driver == "llvmpipe" || driver == "softpipe" || driver == "swr";
}

// GDK reads its debug keys separated by any of these.
constexpr const char* debugKeySeparators = ":;, \t";

// The person's GDK_DEBUG already says how GL is to be used ("all" sets
// every key, "gl-disable" among them).
bool namesGL(const std::string& debugKeys)
{
    // For "events,gl-disable" the first key is "events" (0 to 6); start becomes 7, no further
    // separator is found, and "gl-disable" matches. Doubled or trailing separators only yield
    // empty keys, which match nothing.
    std::size_t start = 0;
    while (start <= debugKeys.size()) {
        auto end = debugKeys.find_first_of(debugKeySeparators, start);
        auto key = debugKeys.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (key.starts_with("gl") || key == "all")
            return true;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return false;
}

// No file of this name is ever a render node: the engine finds no device,
// as it would on a machine without one, and never asks EGL for it.
constexpr const char* noRenderDevice = "/dev/null";

// Filled by applyForThisMachine and read at each launch; while it is empty, launch contexts are
// left unchanged.
GraphicsChoice::Originals& originals()
{
    static GraphicsChoice::Originals values;
    return values;
}

GraphicsChoice& applied()
{
    static GraphicsChoice choice { .reason = "not chosen yet" };
    return choice;
}

} // namespace

GraphicsFacts GraphicsFacts::ofThisMachine()
{
    GraphicsFacts facts;
    std::error_code error;
    // With the error code, a missing /dev/dri gives an empty range instead of an exception, and
    // choose then finds no render node.
    for (auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
        auto name = entry.path().filename().string();
        if (!name.starts_with("renderD"))
            continue;
        // /sys/class/drm/renderD128/device/driver -> …/drivers/i915
        auto driver = std::filesystem::read_symlink("/sys/class/drm/" + name + "/device/driver", error);
        // A node whose driver link cannot be read is still recorded, with an empty name. choose
        // counts it as hardware, since only "vgem" is known as software.
        facts.renderNodeDrivers.push_back(error ? std::string() : driver.filename().string());
    }
    facts.gskRenderer = variable("GSK_RENDERER");
    facts.gdkDebug = variable("GDK_DEBUG");
    facts.alwaysSoftwareGL = variable("LIBGL_ALWAYS_SOFTWARE");
    facts.galliumDriver = variable("GALLIUM_DRIVER");
    // Presence alone counts here, whatever the value: even "0" means the person has decided.
    facts.engineCompositingSetByPerson =
        variable("WEBKIT_DISABLE_COMPOSITING_MODE").has_value() || variable("WEBKIT_FORCE_COMPOSITING_MODE").has_value();
    facts.engineDeviceSetByPerson =
        variable("WEBKIT_DISABLE_DMABUF_RENDERER").has_value() || variable("WEBKIT_WEB_RENDER_DEVICE_FILE").has_value();
    return facts;
}

GraphicsChoice GraphicsChoice::choose(const GraphicsFacts& facts)
{
    GraphicsChoice choice;
    // One hardware node suffices: {"vgem", "i915"} passes this test, {"vgem"} does not. The
    // person's variables can still turn the result to software below.
    bool anyHardwareNode = std::any_of(facts.renderNodeDrivers.begin(), facts.renderNodeDrivers.end(),
        [](const std::string& driver) { return !isSoftwareKernelDriver(driver); });
    if (facts.renderNodeDrivers.empty())
        choice.reason = "no render node";
    else if (!anyHardwareNode)
        choice.reason = "only software render nodes";
    else if (isTrue(facts.alwaysSoftwareGL))
        choice.reason = "LIBGL_ALWAYS_SOFTWARE";
    else if (facts.galliumDriver && isSoftwareGalliumDriver(*facts.galliumDriver))
        choice.reason = "software GL driver " + *facts.galliumDriver;
    else
        choice.reason = "hardware GL";
    // The reason's text doubles as the test, so both spellings of "hardware GL" must change
    // together; otherwise no machine would count as having it.
    choice.hasHardwareGL = choice.reason == "hardware GL";
    if (choice.hasHardwareGL)
        return choice;
    // A GSK_RENDERER that is set, even to nothing, leaves both window variables alone. Otherwise
    // GDK_DEBUG "events" becomes "events,gl-disable", while "gl-disable" or "all" is kept as it
    // is.
    if (!facts.gskRenderer) {
        choice.gskRenderer = "cairo";
        // A renderer the person named may need GL; so may their GL keys.
        if (!facts.gdkDebug || facts.gdkDebug->empty())
            choice.gdkDebug = "gl-disable";
        else if (!namesGL(*facts.gdkDebug))
            choice.gdkDebug = *facts.gdkDebug + ",gl-disable";
    }
    choice.webViewsWithoutAcceleration = !facts.engineCompositingSetByPerson;
    // Depends on the line above: a person who set either compositing variable keeps the engine's
    // device settings untouched too.
    choice.engineWithoutGLDevice = choice.webViewsWithoutAcceleration && !facts.engineDeviceSetByPerson;
    return choice;
}

// webViewsWithoutAcceleration has no entry in this list; whoever makes web views has to take it
// from the choice itself.
std::vector<std::pair<std::string, std::string>> GraphicsChoice::environment() const
{
    std::vector<std::pair<std::string, std::string>> variables;
    if (gskRenderer)
        variables.emplace_back("GSK_RENDERER", *gskRenderer);
    if (gdkDebug)
        variables.emplace_back("GDK_DEBUG", *gdkDebug);
    if (engineWithoutGLDevice) {
        variables.emplace_back("WEBKIT_DISABLE_DMABUF_RENDERER", "1");
        variables.emplace_back("WEBKIT_WEB_RENDER_DEVICE_FILE", noRenderDevice);
    }
    return variables;
}

const GraphicsChoice& GraphicsChoice::applyForThisMachine()
{
    static bool done = false;
    // A second run would mistake our own GSK_RENDERER=cairo for the person's and record it among
    // the originals, so later calls only return the first result.
    if (std::exchange(done, true))
        return applied();
    auto facts = GraphicsFacts::ofThisMachine();
    applied() = choose(facts);
    auto& choice = applied();
    std::string set;
    for (auto& [name, value] : choice.environment()) {
        // The old value must be saved before g_setenv overwrites it. Setting variables is not
        // thread-safe, so this belongs before other threads start.
        originals().emplace_back(name, variable(name.c_str()));
        g_setenv(name.c_str(), value.c_str(), TRUE);
        set += (set.empty() ? "" : " ") + name + "=" + value;
    }
    // Read after the loop, so the log names the renderer in force, whether ours or the person's.
    const char* renderer = g_getenv("GSK_RENDERER");
    chromeLog().info("Graphics: {}; window renderer {}{}; web views {}; {}", choice.reason,
        renderer ? renderer : "GTK's default", facts.gskRenderer ? " (set by GSK_RENDERER)" : "",
        choice.webViewsWithoutAcceleration ? "without accelerated compositing"
            : facts.engineCompositingSetByPerson ? "as the engine's compositing variables say"
                                                 : "with accelerated compositing",
        set.empty() ? std::string("nothing set") : "set " + set);
    return choice;
}

const GraphicsChoice& GraphicsChoice::current()
{
    return applied();
}

void GraphicsChoice::passOnPersonsEnvironment(GAppLaunchContext* context)
{
    passOnEnvironment(context, originals());
}

void GraphicsChoice::passOnEnvironment(GAppLaunchContext* context, const Originals& values)
{
    // A variable that was unset must be removed, not skipped: the child would otherwise inherit
    // ours, such as GSK_RENDERER=cairo.
    for (auto& [name, value] : values) {
        if (value)
            g_app_launch_context_setenv(context, name.c_str(), value->c_str());
        else
            g_app_launch_context_unsetenv(context, name.c_str());
    }
}

} // namespace tavro
