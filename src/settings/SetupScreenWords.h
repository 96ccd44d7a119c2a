// The left column of the setup card for the flow's current screen: its title
// and text, and the controls that pick the colours, the window style and the
// sidebar side, the starter spaces, ad blocking and the search engine. Every
// control writes its choice at once; the column is rebuilt for each screen.
#pragma once

#include "platform/Connection.h"
#include "settings/SetupFlow.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavro {

class PresetSwatches;
class SidebarSidePicker;
class StrengthSlider;
class UserDefaults;
class WindowStyleTiles;

class SetupScreenWords : public Gtk::Box {
public:
    // How ad blocking is read and turned; empty: the row is left out.
    struct Blocking {
        std::function<bool()> isBlocking;
        std::function<void(bool)> setBlocking;
    };

    SetupScreenWords(std::shared_ptr<SetupFlow>, Blocking, std::shared_ptr<UserDefaults> general,
        std::optional<std::string> quickSearchKeys);

    SetupFlow::Screen screen() const { return screen_; }
    // The starter chips by name (on the spaces screen).
    const std::map<std::string, Gtk::Button*>& chips() const { return chips_; }
    // The theme choosers (on the colours screen) and the window choosers (on
    // the window screen); none on the other screens.
    PresetSwatches* presetSwatches() const { return presets_; }
    StrengthSlider* strengthSlider() const { return strength_; }
    WindowStyleTiles* styleTiles() const { return tiles_; }
    SidebarSidePicker* sidePicker() const { return sidePicker_; }

    // The screen's title and text; the all-set text names the Quick Search
    // keys only when a shortcut is registered.
    static std::string title(SetupFlow::Screen);
    static std::string text(SetupFlow::Screen, const std::optional<std::string>& quickSearchKeys);
    // The privacy screen's three points.
    static const std::vector<std::string>& privacyPoints();

private:
    void buildWelcome();
    void buildColours();
    void buildWindow();
    void buildSpaces();
    void buildPrivacy();
    void addHeader(SetupFlow::Screen);
    void refreshChips();
    void refreshTheme();

    std::shared_ptr<SetupFlow> flow_;
    Blocking blocking_;
    std::shared_ptr<UserDefaults> general_;
    std::optional<std::string> quickSearchKeys_;
    SetupFlow::Screen screen_;
    // Owned by GTK as our descendants.
    std::map<std::string, Gtk::Button*> chips_;
    PresetSwatches* presets_ = nullptr;
    StrengthSlider* strength_ = nullptr;
    WindowStyleTiles* tiles_ = nullptr;
    SidebarSidePicker* sidePicker_ = nullptr;
    std::vector<Connection> connections_;
};

} // namespace tavro
