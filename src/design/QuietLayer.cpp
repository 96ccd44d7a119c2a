#include "design/QuietLayer.h"

namespace tavro::GlassFloor {

std::span<const QuietLayer> QuietLayer::all()
{
    using C = KitColor;
    // Every fill the interface lays over a floor, with what it draws on top.
    // The repeated entries are deliberate: each is checked on its own.
    static const std::vector<QuietLayer> layers {
        { {}, { C::textPrimary, C::textSecondary, C::textTertiary } },
        { { C::restFill }, { C::textSecondary, C::textTertiary } },
        { { C::pressedFill }, { C::textSecondary, C::textSecondary } },
        { { C::selectedFill }, { C::textSecondary, C::textSecondary } },
        { { C::tileFill }, { C::textSecondary } },
        { { C::tileFill, C::hoverFill }, { C::textSecondary } },
        { { C::selectedFill }, { C::textPrimary, C::textSecondary, C::textSecondary } },
        { { C::restFill }, { C::textTertiary } },
        { { C::restFill, C::hoverFill }, { C::textSecondary } },
        { { C::restFill, C::pressedFill }, { C::textPrimary } },
    };
    return layers;
}

QuietLayer::Resolved QuietLayer::resolvedInDark() const
{
    Resolved resolved;
    for (const KitShade& fill : fills)
        resolved.fills.push_back(fill.resolved(Contrast::normal));
    for (const KitShade& text : texts)
        resolved.texts.push_back(text.resolved(Contrast::normal));
    return resolved;
}

} // namespace tavro::GlassFloor
