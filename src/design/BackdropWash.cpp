#include "design/BackdropWash.h"

#include <algorithm>

namespace tavro {

BackdropWash::AnimatableData BackdropWash::animatableData() const
{
    return {
        stops.first.red, stops.first.green, stops.first.blue,
        stops.middle.red, stops.middle.green, stops.middle.blue,
        stops.last.red, stops.last.green, stops.last.blue,
    };
}

BackdropWash BackdropWash::fromAnimatableData(const AnimatableData& data)
{
    return { ThemeStops {
        { data[0], data[1], data[2] },
        { data[3], data[4], data[5] },
        { data[6], data[7], data[8] },
    } };
}

BackdropWash BackdropWash::interpolate(const BackdropWash& from, const BackdropWash& to, double progress)
{
    AnimatableData a = from.animatableData();
    AnimatableData b = to.animatableData();
    AnimatableData result;
    for (std::size_t i = 0; i < result.size(); ++i)
        result[i] = a[i] + (b[i] - a[i]) * progress;
    return fromAnimatableData(result);
}

namespace {

GdkRGBA opaque(const GlassFloor::RGB& color)
{
    auto channel = [](double value) { return static_cast<float>(std::clamp(value, 0.0, 1.0)); };
    return { channel(color.red), channel(color.green), channel(color.blue), 1.0f };
}

} // namespace

void BackdropWash::draw(GtkSnapshot* snapshot, const graphene_rect_t& bounds, bool rightToLeft) const
{
    if (bounds.size.width <= 0 || bounds.size.height <= 0)
        return;
    const GskColorStop colorStops[] = {
        { 0.0f, opaque(stops.first) },
        { 0.5f, opaque(stops.middle) },
        { 1.0f, opaque(stops.last) },
    };
    // The renderer measures a gradient in device space, so the line is
    // chosen there: it starts at the top-leading corner and runs
    // perpendicular to the other diagonal, which then is the middle colour's
    // line (as a gradient laid in a unit square and stretched would be).
    const double width = bounds.size.width;
    const double height = bounds.size.height;
    const double reach = 2 * width * height / (width * width + height * height);
    const double startX = rightToLeft ? width : 0;
    const double directionX = rightToLeft ? -height : height;
    graphene_point_t start = GRAPHENE_POINT_INIT(
        bounds.origin.x + static_cast<float>(startX), bounds.origin.y);
    graphene_point_t end = GRAPHENE_POINT_INIT(bounds.origin.x + static_cast<float>(startX + directionX * reach),
        bounds.origin.y + static_cast<float>(width * reach));
    gtk_snapshot_append_linear_gradient(snapshot, &bounds, &start, &end, colorStops, G_N_ELEMENTS(colorStops));
}

} // namespace tavro
