// How this machine draws the program. Without hardware GL (no render node
// under /dev/dri, or a software GL driver such as llvmpipe) GTK's GL
// renderer compiles its shaders on the processor before the first frame and
// keeps a large heap, and the engine composites every page through the same
// software GL: there the window draws with the cairo renderer and web views
// paint without accelerated compositing, which is faster and smaller on such
// a machine. Nothing then draws with GL in the window process, so neither
// GTK (GDK_DEBUG=gl-disable) nor the engine (its DMA-BUF renderer and its
// render device) brings up EGL there: opening the display gets quicker and
// Mesa's software driver with its LLVM is never loaded. With a GPU all of
// it keeps the GL path. What the person set in the environment wins:
// GSK_RENDERER or GDK_DEBUG's GL keys for the window, and the engine's own
// WEBKIT_DISABLE_COMPOSITING_MODE / WEBKIT_FORCE_COMPOSITING_MODE,
// WEBKIT_DISABLE_DMABUF_RENDERER and WEBKIT_WEB_RENDER_DEVICE_FILE for pages.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

typedef struct _GAppLaunchContext GAppLaunchContext;

namespace tavro {

struct GraphicsFacts {
    // The kernel driver behind each render node under /dev/dri ("i915",
    // "amdgpu", "vgem"…); empty without any.
    std::vector<std::string> renderNodeDrivers;
    // GSK_RENDERER and GDK_DEBUG as the person set them.
    std::optional<std::string> gskRenderer;
    std::optional<std::string> gdkDebug;
    // Mesa's LIBGL_ALWAYS_SOFTWARE and GALLIUM_DRIVER.
    std::optional<std::string> alwaysSoftwareGL;
    std::optional<std::string> galliumDriver;
    // One of the engine's compositing variables is set.
    bool engineCompositingSetByPerson = false;
    // WEBKIT_DISABLE_DMABUF_RENDERER or WEBKIT_WEB_RENDER_DEVICE_FILE is set.
    bool engineDeviceSetByPerson = false;

    // Read from this machine and the environment.
    static GraphicsFacts ofThisMachine();
};

struct GraphicsChoice {
    bool hasHardwareGL = true;
    // What GSK_RENDERER is set to before GTK starts; none: left alone.
    std::optional<std::string> gskRenderer;
    // What GDK_DEBUG is set to (the person's keys and "gl-disable"); none:
    // left alone.
    std::optional<std::string> gdkDebug;
    // Web views paint without accelerated compositing.
    bool webViewsWithoutAcceleration = false;
    // The engine neither probes its DMA-BUF renderer nor looks for a render
    // device in the window process (both bring up EGL there).
    bool engineWithoutGLDevice = false;
    // Why, in a few words, for the log.
    std::string reason;

    static GraphicsChoice choose(const GraphicsFacts&);

    // The variables the choice sets, in order, each with its value.
    std::vector<std::pair<std::string, std::string>> environment() const;

    // Chooses for this machine, sets its variables and logs the choice. Runs
    // once, before GTK initialises; later calls give the first choice.
    static const GraphicsChoice& applyForThisMachine();
    // The choice made by applyForThisMachine; the GL path before it ran.
    static const GraphicsChoice& current();

    // What each variable the choice set held before, none when it was unset.
    using Originals = std::vector<std::pair<std::string, std::optional<std::string>>>;
    // Programs started from this one (a file opened with the desktop's
    // application, a link handed to the desktop) get the person's own
    // graphics environment, not the one chosen for this process.
    static void passOnPersonsEnvironment(GAppLaunchContext*);
    static void passOnEnvironment(GAppLaunchContext*, const Originals&);
};

} // namespace tavro
