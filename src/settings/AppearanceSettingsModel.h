// What the Appearance pane decides without drawing: the theme its window
// pictures show, which space's theme is being edited and on which browser
// window its unsaved theme is previewed, and running the setup again. The
// pane observes `editingSpaceChanged`.
#pragma once

#include "platform/Uuid.h"
#include "store/SpaceTheme.h"

#include <sigc++/signal.h>

#include <memory>
#include <optional>

namespace tavro {

class AppearancePreferences;
class BrowserStore;
class WindowRegistry;
class WindowState;

class AppearanceSettingsModel {
public:
    AppearanceSettingsModel(std::shared_ptr<BrowserStore>, std::shared_ptr<AppearancePreferences>,
        std::shared_ptr<WindowRegistry>);

    const std::shared_ptr<BrowserStore>& store() const { return store_; }
    const std::shared_ptr<AppearancePreferences>& appearance() const { return appearance_; }
    const std::optional<Uuid>& editingSpaceID() const { return editingSpaceID_; }

    // The first space's theme, or the standard one without spaces.
    SpaceTheme pictureTheme() const;
    // Opens the editor of a space (none: closes it); the space edited before
    // loses its preview first.
    void editSpace(const std::optional<Uuid>&);
    // Shows (or, with none, clears) a space's unsaved theme on the window
    // already previewing, else on the window links go to.
    void previewTheme(const std::optional<SpaceTheme>&, const Uuid& spaceID);
    // Starts the setup again on the window links go to and gives it; without
    // a window, the next window made starts it, and none is given.
    std::shared_ptr<WindowState> startSetupAgain();

    sigc::signal<void()> editingSpaceChanged;

private:
    std::shared_ptr<BrowserStore> store_;
    std::shared_ptr<AppearancePreferences> appearance_;
    std::shared_ptr<WindowRegistry> registry_;
    std::weak_ptr<WindowState> previewWindow_;
    std::optional<Uuid> editingSpaceID_;
};

} // namespace tavro
