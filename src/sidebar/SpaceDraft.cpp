/*
 * Fills the editable values from an existing space or from the store's suggestions, and later
 * writes them through the store once, either as a new space or onto the one given.
 */
#include "sidebar/SpaceDraft.h"

#include "store/BrowserStore.h"
#include "store/OrderKey.h"
#include "store/Space.h"

namespace tavro {

SpaceDraft::SpaceDraft(std::shared_ptr<BrowserStore> store, std::shared_ptr<Space> space)
    : store_(std::move(store))
    , space_(std::move(space))
{
    if (space_) {
        name.set(space_->name());
        theme.set(SpaceTheme::fromText(space_->colorName()));
        symbol.set(space_->symbol());
    } else {
        theme.set(store_->suggestedTheme());
        symbol.set(store_->suggestedSymbol());
    }
}

void SpaceDraft::setTheme(SpaceTheme value)
{
    // The editor's showTheme() takes the first of these colours, so an empty list must not reach
    // the field.
    if (value.colors.empty())
        value.colors = theme.get().colors;
    theme.set(std::move(value));
}

bool SpaceDraft::isValid() const
{
    return trimmedName(name.get()).has_value();
}

bool SpaceDraft::commit()
{
    if (isCommitted_ || !isValid())
        return false;
    // Set before the outcome is known: a commit that finds its space deleted counts as the one
    // commit too.
    isCommitted_ = true;
    if (!space_) {
        result.set(store_->createSpace(name.get(), theme.get(), symbol.get()));
        return true;
    }
    // The space went while the editor was open: nothing to write to.
    if (!store_->hasSpace(*space_))
        return true;
    if (auto trimmed = trimmedName(name.get())) {
        space_->setName(*trimmed);
        space_->setColorName(theme.get().text());
        space_->setSymbol(symbol.get());
        store_->save();
    }
    result.set(space_);
    return true;
}

} // namespace tavro
