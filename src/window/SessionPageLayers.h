// The layers of one page session's card, back to front: the page itself,
// then the notices that cover it as the session's state asks, then the load
// line. A rule over three facts, so the page pane and its tests agree on it.
#pragma once

#include <array>
#include <vector>

namespace tavro {

struct SessionPageLayers {
    enum class Layer { page, failure, heldMove, warning, loadLine };
    static constexpr std::array<Layer, 5> allCases { Layer::page, Layer::failure, Layer::heldMove, Layer::warning,
        Layer::loadLine };

    // The layers present, in drawing order (each above the ones before it).
    static std::vector<Layer> layers(bool failure, bool heldMove, bool warning);
};

} // namespace tavro
