/*
 * Makes one swatch per preset and keeps swatches_ in the presets' order, which setChosen relies on
 * to match each swatch by index. A click only calls onChoose_; the marks move when setChosen is
 * called.
 */
#include "design/PresetSwatches.h"

#include "design/ColourSwatch.h"

namespace tavro {

PresetSwatches::PresetSwatches(
    std::optional<SpaceTheme::Preset> chosen, std::function<void(const SpaceTheme::Preset&)> onChoose)
    : SpreadBox(SpreadRow { swatchSize + 2 * ColourSwatch::ringPadding, ColourSwatch::ringPadding, 0 })
    , chosen_(std::move(chosen))
    , onChoose_(std::move(onChoose))
{
    add_css_class("preset-swatches");
    for (auto& preset : SpaceTheme::presets()) {
        bool selected = chosen_ && *chosen_ == preset;
        // The preset is captured by copy, since the callback runs after the loop's reference is
        // gone.
        auto* swatch = Gtk::make_managed<ColourSwatch>(gradient(preset.colors), swatchSize, preset.name, selected,
            [this, preset] {
                if (onChoose_)
                    onChoose_(preset);
            });
        append(*swatch);
        swatches_.push_back(swatch);
    }
}

void PresetSwatches::setChosen(std::optional<SpaceTheme::Preset> chosen)
{
    chosen_ = std::move(chosen);
    auto presets = SpaceTheme::presets();
    for (size_t index = 0; index < swatches_.size(); ++index)
        swatches_[index]->setSelected(chosen_ && *chosen_ == presets[index]);
}

} // namespace tavro
