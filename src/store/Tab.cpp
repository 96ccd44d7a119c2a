/*
 * Picks the title a tab is listed under, and fetches its saved interaction state from the model
 * context on first request. Setting a state marks it as changed until the context reports it
 * saved.
 */
#include "store/Tab.h"

#include "store/ModelContext.h"

namespace tavro {

std::string Tab::displayTitle() const
{
    if (!title_.empty() && title_ != newTabTitle)
        return title_;
    if (url_ && url_->host() && !url_->host()->empty())
        return *url_->host();
    return newTabTitle;
}

const std::optional<Bytes>& Tab::interactionState() const
{
    if (!interactionStateLoaded_) {
        // Set before asking, so a tab without a context does not try again until it is marked
        // unloaded.
        interactionStateLoaded_ = true;
        if (auto owner = context())
            interactionState_ = owner->loadInteractionState(id_);
    }
    return interactionState_;
}

void Tab::setInteractionState(std::optional<Bytes> state)
{
    // Without the stored value at hand, equality cannot be told: write it.
    bool wasLoaded = std::exchange(interactionStateLoaded_, true);
    if (wasLoaded && interactionState_ == state)
        return;
    interactionState_ = std::move(state);
    interactionStateChanged_ = true;
    didChange();
}

} // namespace tavro
