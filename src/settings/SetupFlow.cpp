/*
 * Drives the setup as a sequence of screens, with the picked names and two themes beside it. A
 * theme passes through tryTheme, which writes to no space, and then keepTheme, which stores it in
 * the themed space; changing screen or ending the run keeps a theme still being tried. Picks are
 * only names until advance leaves the spaces screen, where they become spaces in the store.
 */
#include "settings/SetupFlow.h"

#include "platform/Text.h"
#include "store/AppearancePreferences.h"
#include "store/BrowserStore.h"
#include "store/Space.h"

#include <algorithm>

namespace tavro {

namespace {

std::string matchKey(std::string_view name)
{
    return lowercasedText(trimmingWhitespace(name));
}

} // namespace

std::optional<SetupFlow::Screen> SetupFlow::screenFromRaw(int raw)
{
    // Checked before the cast to size_t: -1 and 6 give none, 5 gives allSet.
    if (raw < 0 || raw >= int(allScreens.size()))
        return std::nullopt;
    return allScreens[size_t(raw)];
}

const std::vector<SetupFlow::Starter>& SetupFlow::starters()
{
    static const std::vector<Starter> table {
        { "Personal", "house", "Sunset" },
        { "Work", "briefcase", "Lagoon" },
        { "Study", "graduationcap", "Meadow" },
        { "Travel", "airplane", "Ember" },
        { "Play", "gamecontroller", "Orchid" },
        { "Shopping", "cart", "Aurora" },
    };
    return table;
}

SetupFlow::SetupFlow(std::shared_ptr<BrowserStore> store, std::shared_ptr<AppearancePreferences> appearance, Mode mode,
    Uuid themedSpace)
    : themedSpaceID(themedSpace)
    , mode_(mode)
    , store_(std::move(store))
    , appearance_(std::move(appearance))
{
    auto space = store_->space(themedSpace);
    storedTheme.set(space ? SpaceTheme::fromText(space->colorName()) : SpaceTheme::standard());
    std::set<std::string> names;
    // The table's spelling goes into the set, not the space's own name: a space called " work "
    // picks "Work", which later exact lookups can find.
    for (auto& starter : starters()) {
        if (spaceNamed(starter.name))
            names.insert(starter.name);
    }
    // A first run starts with at least one pick, and toggleStarter never removes the last one.
    if (names.empty() && mode_ == Mode::firstRun)
        names.insert("Personal");
    chosen.set(std::move(names));
}

std::shared_ptr<Space> SetupFlow::spaceNamed(const std::string& name) const
{
    auto key = matchKey(name);
    for (auto& space : store_->spaces()) {
        if (matchKey(space->name()) == key)
            return space;
    }
    return nullptr;
}

std::vector<SetupFlow::Starter> SetupFlow::chosenStarters() const
{
    std::vector<Starter> result;
    // Walking the table gives its order, not the set's alphabetical one: picking Play and Work
    // yields Work, then Play.
    for (auto& starter : starters()) {
        if (chosen.get().contains(starter.name))
            result.push_back(starter);
    }
    return result;
}

void SetupFlow::toggleStarter(const std::string& name)
{
    if (!isRunning())
        return;
    // In this mode createChosenSpaces deletes nothing, so a starter that already has a space
    // cannot be unpicked.
    if (mode_ == Mode::again && spaceNamed(name))
        return;
    auto names = chosen.get();
    if (names.contains(name)) {
        if (names.size() == 1)
            return;
        names.erase(name);
    } else {
        names.insert(name);
    }
    chosen.set(std::move(names));
}

void SetupFlow::tryTheme(const SpaceTheme& theme)
{
    if (!isRunning())
        return;
    triedTheme.set(theme);
    if (showThemePreview)
        showThemePreview(themedSpaceID.get(), theme);
}

void SetupFlow::writeTheme(const std::shared_ptr<Space>& space, const SpaceTheme& theme)
{
    if (!space || !store_->hasSpace(*space))
        return;
    // The trimmed name is written back with the theme; a name of white space alone leaves the
    // space untouched.
    std::string name(trimmingWhitespace(space->name()));
    if (name.empty())
        return;
    space->setName(name);
    space->setColorName(theme.text());
    store_->save();
}

void SetupFlow::keepTheme(const SpaceTheme& theme)
{
    bool wasTrying = triedTheme.get().has_value();
    if (wasTrying)
        triedTheme.set(std::nullopt);
    storedTheme.set(theme);
    writeTheme(store_->space(themedSpaceID.get()), theme);
    if (wasTrying && showThemePreview)
        showThemePreview(themedSpaceID.get(), std::nullopt);
}

void SetupFlow::advance()
{
    if (!isRunning())
        return;
    // This must be a copy: keepTheme takes a reference and clears triedTheme before it uses the
    // theme.
    if (auto tried = triedTheme.get())
        keepTheme(*tried);
    if (screen.get() == Screen::spaces)
        createChosenSpaces();
    // The last screen has no successor, so returning here keeps the index below in range.
    if (screen.get() == Screen::allSet) {
        end(Ending::finished);
        return;
    }
    // Works because each screen's value is its position in allScreens: spaces is 3, so privacy at
    // 4 follows.
    screen.set(allScreens[size_t(screen.get()) + 1]);
}

void SetupFlow::goBack()
{
    if (!isRunning() || screen.get() == Screen::welcome)
        return;
    if (auto tried = triedTheme.get())
        keepTheme(*tried);
    screen.set(allScreens[size_t(screen.get()) - 1]);
}

void SetupFlow::createChosenSpaces()
{
    for (auto& starter : chosenStarters()) {
        if (spaceNamed(starter.name))
            continue;
        // These colours stand when no preset bears the starter's preset name.
        std::vector<SpaceColor> colors { SpaceColor::sunset, SpaceColor::rose };
        for (auto& preset : SpaceTheme::presets()) {
            if (preset.name == starter.presetName) {
                colors = preset.colors;
                break;
            }
        }
        // A space the store cannot make is skipped.
        store_->createSpace(starter.name, SpaceTheme::normalized(colors, 80), starter.symbol);
    }
    if (mode_ == Mode::again)
        return;
    // On a first run, spaces of unpicked starters go too, but only those without entries and
    // folders.
    for (auto& starter : starters()) {
        if (chosen.get().contains(starter.name))
            continue;
        auto space = spaceNamed(starter.name);
        if (!space)
            continue;
        if (store_->spaceEntries(space->id()) > 0 || !store_->folders(space->id()).empty())
            continue;
        // Noted before the deletion; the theme moves only if the store really dropped the space.
        bool wasThemed = space->id() == themedSpaceID.get();
        store_->deleteSpace(space);
        if (wasThemed && !store_->hasSpace(*space))
            moveThemeToFirstChosenSpace();
    }
}

void SetupFlow::moveThemeToFirstChosenSpace()
{
    // The first pick in table order that has a space takes over the stored theme; advance has
    // already kept a tried one.
    for (auto& starter : chosenStarters()) {
        if (auto space = spaceNamed(starter.name)) {
            themedSpaceID.set(space->id());
            writeTheme(space, storedTheme.get());
            return;
        }
    }
}

void SetupFlow::end(Ending how)
{
    if (!isRunning())
        return;
    if (auto tried = triedTheme.get())
        keepTheme(*tried);
    ending.set(how);
    // Only an interruption on the welcome screen leaves the pending mark as it was.
    if (how != Ending::interrupted || screen.get() != Screen::welcome)
        appearance_->setSetupPending(false);
}

} // namespace tavro
