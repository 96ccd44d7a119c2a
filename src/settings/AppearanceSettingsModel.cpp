/*
 * Tracks which space is being edited and which browser window shows its unsaved theme, and starts
 * the setup again on a window. `editSpace` sets the space and tells its listeners; `previewTheme`
 * picks a window for the first theme and keeps to it until the preview is cleared or the window is
 * gone. The window is held weakly, so a preview does not keep a closed one alive.
 */
#include "settings/AppearanceSettingsModel.h"

#include "store/AppearancePreferences.h"
#include "store/BrowserStore.h"
#include "store/Space.h"
#include "window/ThemePreview.h"
#include "window/WindowRegistry.h"
#include "window/WindowState.h"

namespace tavro {

AppearanceSettingsModel::AppearanceSettingsModel(std::shared_ptr<BrowserStore> store,
    std::shared_ptr<AppearancePreferences> appearance, std::shared_ptr<WindowRegistry> registry)
    : store_(std::move(store))
    , appearance_(std::move(appearance))
    , registry_(std::move(registry))
{
}

SpaceTheme AppearanceSettingsModel::pictureTheme() const
{
    auto& spaces = store_->spaces();
    return spaces.empty() ? SpaceTheme::standard() : SpaceTheme::fromText(spaces.front()->colorName());
}

void AppearanceSettingsModel::editSpace(const std::optional<Uuid>& spaceID)
{
    if (editingSpaceID_ && editingSpaceID_ != spaceID) {
        if (auto window = previewWindow_.lock())
            window->clearThemePreview(editingSpaceID_);
        previewWindow_.reset();
    }
    // Nothing is emitted for the same space, which stops the calls that `editingSpaceChanged`
    // itself sets off from going round.
    if (editingSpaceID_ == spaceID)
        return;
    editingSpaceID_ = spaceID;
    editingSpaceChanged.emit();
}

void AppearanceSettingsModel::previewTheme(const std::optional<SpaceTheme>& theme, const Uuid& spaceID)
{
    if (!theme) {
        if (auto window = previewWindow_.lock())
            window->clearThemePreview(spaceID);
        previewWindow_.reset();
        return;
    }
    auto window = previewWindow_.lock();
    if (!window)
        window = registry_->linkTargetWindow();
    if (!window)
        return;
    // Remembered so that the clearing reaches this window even when links have since moved to
    // another.
    previewWindow_ = window;
    window->setThemePreview(ThemePreview { spaceID, *theme });
}

std::shared_ptr<WindowState> AppearanceSettingsModel::startSetupAgain()
{
    auto window = registry_->linkTargetWindow();
    if (!window) {
        registry_->owesSetupAgain = true;
        return nullptr;
    }
    window->beginSetup(WindowState::SetupMode::again);
    return window;
}

} // namespace tavro
