// The row of preset theme swatches, one per named preset, spread over the
// width given; a click hands that preset to the owner, who passes the chosen
// one back in. Only an exactly equal preset (name and colours in order) shows
// as chosen.
#pragma once

#include "design/SpreadBox.h"
#include "store/SpaceTheme.h"

#include <functional>
#include <optional>
#include <vector>

namespace tavro {

class ColourSwatch;

class PresetSwatches : public SpreadBox {
public:
    static constexpr double swatchSize = 24;

    PresetSwatches(std::optional<SpaceTheme::Preset> chosen, std::function<void(const SpaceTheme::Preset&)> onChoose);

    void setChosen(std::optional<SpaceTheme::Preset>);
    const std::optional<SpaceTheme::Preset>& chosen() const { return chosen_; }
    // The swatches in the order of the presets.
    const std::vector<ColourSwatch*>& swatches() const { return swatches_; }

    static std::vector<GlassFloor::RGB> gradient(std::span<const SpaceColor> colors) { return swatchGradient(colors); }

private:
    std::optional<SpaceTheme::Preset> chosen_;
    std::function<void(const SpaceTheme::Preset&)> onChoose_;
    std::vector<ColourSwatch*> swatches_; // owned by GTK as our children
};

} // namespace tavro
