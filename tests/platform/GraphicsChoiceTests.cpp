#include "platform/GraphicsChoice.h"

#include <gtest/gtest.h>

using namespace tavro;

namespace {

struct Case {
    const char* name;
    GraphicsFacts facts;
    bool hasHardwareGL;
    std::optional<std::string> gskRenderer;
    bool webViewsWithoutAcceleration;
};

GraphicsFacts facts(std::vector<std::string> drivers, std::optional<std::string> gsk = std::nullopt,
    std::optional<std::string> alwaysSoftware = std::nullopt, std::optional<std::string> gallium = std::nullopt,
    bool engineVariable = false)
{
    return GraphicsFacts { std::move(drivers), std::move(gsk), std::move(alwaysSoftware), std::move(gallium), engineVariable };
}

} // namespace

TEST(GraphicsChoice, SoftwareMachinesDrawWithCairoAndPaintPagesWithoutCompositing)
{
    const Case cases[] = {
        { "no render node", facts({}), false, "cairo", true },
        { "virtual GEM only", facts({ "vgem" }), false, "cairo", true },
        { "a GPU", facts({ "i915" }), true, std::nullopt, false },
        { "a GPU beside vgem", facts({ "vgem", "amdgpu" }), true, std::nullopt, false },
        { "unknown driver counts as hardware", facts({ "" }), true, std::nullopt, false },
        { "Mesa forced to software", facts({ "i915" }, std::nullopt, "1"), false, "cairo", true },
        { "Mesa software off", facts({ "i915" }, std::nullopt, "0"), true, std::nullopt, false },
        { "llvmpipe", facts({ "i915" }, std::nullopt, std::nullopt, "llvmpipe"), false, "cairo", true },
        { "a hardware Gallium driver", facts({ "amdgpu" }, std::nullopt, std::nullopt, "radeonsi"), true, std::nullopt, false },
        // The person's own variables win.
        { "GSK_RENDERER set", facts({}, "ngl"), false, std::nullopt, true },
        { "engine variable set", facts({}, std::nullopt, std::nullopt, std::nullopt, true), false, "cairo", false },
        { "GSK_RENDERER set with a GPU", facts({ "i915" }, "cairo"), true, std::nullopt, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto choice = GraphicsChoice::choose(c.facts);
        EXPECT_EQ(choice.hasHardwareGL, c.hasHardwareGL);
        EXPECT_EQ(choice.gskRenderer, c.gskRenderer);
        EXPECT_EQ(choice.webViewsWithoutAcceleration, c.webViewsWithoutAcceleration);
        EXPECT_FALSE(choice.reason.empty());
    }
}

TEST(GraphicsChoice, BeforeAnyChoiceTheGLPathStays)
{
    // Test programs never run the program's start: their web views keep the
    // engine's defaults.
    EXPECT_TRUE(GraphicsChoice::current().hasHardwareGL);
    EXPECT_FALSE(GraphicsChoice::current().webViewsWithoutAcceleration);
}
