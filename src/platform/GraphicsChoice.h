// How this machine draws the program. Without hardware GL (no render node
// under /dev/dri, or a software GL driver such as llvmpipe) GTK's GL
// renderer compiles its shaders on the processor before the first frame and
// keeps a large heap, and the engine composites every page through the same
// software GL: there the window draws with the cairo renderer and web views
// paint without accelerated compositing, which is faster and smaller on such
// a machine. With a GPU both keep the GL path. What the person set in the
// environment wins: GSK_RENDERER for the window, and the engine's own
// WEBKIT_DISABLE_COMPOSITING_MODE / WEBKIT_FORCE_COMPOSITING_MODE for pages.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tavro {

struct GraphicsFacts {
    // The kernel driver behind each render node under /dev/dri ("i915",
    // "amdgpu", "vgem"…); empty without any.
    std::vector<std::string> renderNodeDrivers;
    // GSK_RENDERER as the person set it.
    std::optional<std::string> gskRenderer;
    // Mesa's LIBGL_ALWAYS_SOFTWARE and GALLIUM_DRIVER.
    std::optional<std::string> alwaysSoftwareGL;
    std::optional<std::string> galliumDriver;
    // One of the engine's compositing variables is set.
    bool engineCompositingSetByPerson = false;

    // Read from this machine and the environment.
    static GraphicsFacts ofThisMachine();
};

struct GraphicsChoice {
    bool hasHardwareGL = true;
    // What GSK_RENDERER is set to before GTK starts; none: left alone.
    std::optional<std::string> gskRenderer;
    // Web views paint without accelerated compositing.
    bool webViewsWithoutAcceleration = false;
    // Why, in a few words, for the log.
    std::string reason;

    static GraphicsChoice choose(const GraphicsFacts&);

    // Chooses for this machine, sets GSK_RENDERER and logs the choice. Runs
    // once, before GTK initialises; later calls give the first choice.
    static const GraphicsChoice& applyForThisMachine();
    // The choice made by applyForThisMachine; the GL path before it ran.
    static const GraphicsChoice& current();
};

} // namespace tavro
