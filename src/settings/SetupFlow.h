// One window's run of the first-run setup: which of its six screens shows,
// which starter spaces are picked, and the colour theme of the space it
// edits. It turns the person's choices into store and appearance changes and
// records how the run ended; once ended, nothing but keeping a theme changes
// anything.
#pragma once

#include "platform/ObservedField.h"
#include "platform/Uuid.h"
#include "store/SpaceTheme.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tavro {

class AppearancePreferences;
class BrowserStore;
class Space;

class SetupFlow {
public:
    enum class Mode { firstRun, again };
    enum class Screen { welcome = 0, colours = 1, window = 2, spaces = 3, privacy = 4, allSet = 5 };
    static constexpr std::array<Screen, 6> allScreens { Screen::welcome, Screen::colours, Screen::window,
        Screen::spaces, Screen::privacy, Screen::allSet };
    // None for a raw value that names no screen.
    static std::optional<Screen> screenFromRaw(int);
    enum class Ending { skipped, finished, interrupted };

    struct Starter {
        std::string name;
        std::string symbol;
        std::string presetName;
        bool operator==(const Starter&) const = default;
    };
    static const std::vector<Starter>& starters();

    using ShowThemePreview = std::function<void(const Uuid& spaceID, const std::optional<SpaceTheme>&)>;

    SetupFlow(std::shared_ptr<BrowserStore>, std::shared_ptr<AppearancePreferences>, Mode, Uuid themedSpaceID);
    SetupFlow(const SetupFlow&) = delete;
    SetupFlow& operator=(const SetupFlow&) = delete;

    Mode mode() const { return mode_; }
    const std::shared_ptr<BrowserStore>& store() const { return store_; }
    const std::shared_ptr<AppearancePreferences>& appearance() const { return appearance_; }
    bool isRunning() const { return !ending.get().has_value(); }

    ObservedField<Uuid, SetupFlow> themedSpaceID;
    ObservedField<Screen, SetupFlow> screen { Screen::welcome };
    ObservedField<std::set<std::string>, SetupFlow> chosen;
    ObservedField<std::optional<Ending>, SetupFlow> ending;
    ObservedField<SpaceTheme, SetupFlow> storedTheme;
    ObservedField<std::optional<SpaceTheme>, SetupFlow> triedTheme;
    // The window sets this to draw tried themes; until then it does nothing.
    ShowThemePreview showThemePreview;

    // The tried theme when there is one, else the stored one.
    const SpaceTheme& shownTheme() const { return triedTheme.get() ? *triedTheme.get() : storedTheme.get(); }

    void end(Ending);
    void advance();
    void goBack();
    void tryTheme(const SpaceTheme&);
    void keepTheme(const SpaceTheme&);
    void toggleStarter(const std::string& name);
    std::vector<Starter> chosenStarters() const;
    // The first space whose name matches, ignoring case and surrounding
    // white space.
    std::shared_ptr<Space> spaceNamed(const std::string& name) const;

private:
    void createChosenSpaces();
    void moveThemeToFirstChosenSpace();
    void writeTheme(const std::shared_ptr<Space>&, const SpaceTheme&);

    Mode mode_;
    std::shared_ptr<BrowserStore> store_;
    std::shared_ptr<AppearancePreferences> appearance_;
};

} // namespace tavro
