/*
 * Builds the stack from the page up, adding each notice for its own flag alone: with only
 * `heldMove` set, the result is page, heldMove, loadLine.
 */
#include "window/SessionPageLayers.h"

namespace tavro {

std::vector<SessionPageLayers::Layer> SessionPageLayers::layers(bool failure, bool heldMove, bool warning)
{
    std::vector<Layer> layers { Layer::page };
    if (failure)
        layers.push_back(Layer::failure);
    if (heldMove)
        layers.push_back(Layer::heldMove);
    if (warning)
        layers.push_back(Layer::warning);
    layers.push_back(Layer::loadLine);
    return layers;
}

} // namespace tavro
