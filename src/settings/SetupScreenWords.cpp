/*
 * Builds the column of words and controls for one setup screen. The constructor reads the flow's
 * screen once and builds for that screen alone, so SetupOverlay makes a new object at each step.
 * Controls pass a choice to the flow, the appearance, the blocking functions or the defaults. For
 * themes, picked spaces and window looks, change signals then lead back to the controls, which
 * therefore show what was stored, not merely what was pressed.
 */
#include "settings/SetupScreenWords.h"

#include "design/AccessibleState.h"
#include "design/IconCatalogue.h"
#include "design/PresetSwatches.h"
#include "design/StrengthSlider.h"
#include "design/TavroMark.h"
#include "design/TavroSwitch.h"
#include "platform/UserDefaults.h"
#include "settings/SidebarSidePicker.h"
#include "settings/WindowStyleTiles.h"
#include "store/AppearancePreferences.h"
#include "store/SearchEngine.h"
#include "store/SidebarSide.h"
#include "store/WindowStyle.h"

#include <gtkmm/dropdown.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/stringlist.h>

namespace tavro {

namespace {

// The same 320 by 296 that SetupOverlay reserves for its words column; change them together, or
// the card's layout shifts.
constexpr int columnWidth = 320;
constexpr int columnHeight = 296;

Gtk::Label* label(const std::string& text, const char* cssClass, bool wraps = false)
{
    auto* made = Gtk::make_managed<Gtk::Label>(text);
    made->set_xalign(0);
    made->add_css_class(cssClass);
    // Without a width limit, a wrapping label still asks for the width of its unbroken text; 34
    // characters keeps that request modest.
    if (wraps) {
        made->set_wrap(true);
        made->set_max_width_chars(34);
    }
    return made;
}

// The caption takes the spare width, which pushes the control to the row's far end.
Gtk::Box* row(const std::string& name, Gtk::Widget* control)
{
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    auto* caption = label(name, "setup-row-label");
    caption->set_hexpand(true);
    box->append(*caption);
    control->set_valign(Gtk::Align::CENTER);
    box->append(*control);
    return box;
}

} // namespace

std::string SetupScreenWords::title(SetupFlow::Screen screen)
{
    // There is no default case, so a compiler that checks switches over enums can point out a new
    // screen without a title.
    switch (screen) {
    case SetupFlow::Screen::welcome:
        return "Welcome to Tavro";
    case SetupFlow::Screen::colours:
        return "Choose Your Colours";
    case SetupFlow::Screen::window:
        return "Shape Your Window";
    case SetupFlow::Screen::spaces:
        return "Start with a Few Spaces";
    case SetupFlow::Screen::privacy:
        return "Private from the Start";
    case SetupFlow::Screen::allSet:
        return "All Set";
    }
    return "";
}

std::string SetupScreenWords::text(SetupFlow::Screen screen, const std::optional<std::string>& quickSearchKeys)
{
    switch (screen) {
    case SetupFlow::Screen::welcome:
        return "Four quick choices, then you are browsing. Every one of them can be changed later in Settings.";
    case SetupFlow::Screen::colours:
        return "This is the theme for your first space. Every space can have its own.";
    case SetupFlow::Screen::spaces:
        return "A space is its own sidebar of tabs, with its own colours. Swipe between them.";
    case SetupFlow::Screen::allSet: {
        std::string words = "Tavro opens in your colours. Everything here lives in Settings, under Appearance and Privacy.";
        // Only a shortcut that really is registered is named.
        if (quickSearchKeys && !quickSearchKeys->empty())
            words += " Press " + *quickSearchKeys + " to search from anywhere.";
        return words;
    }
    // An empty text makes addHeader leave out the second label, so these screens show their title
    // directly above the controls.
    case SetupFlow::Screen::window:
    case SetupFlow::Screen::privacy:
        return "";
    }
    return "";
}

const std::vector<std::string>& SetupScreenWords::privacyPoints()
{
    static const std::vector<std::string> points {
        "Pages cannot open windows or send you elsewhere without your click.",
        "Tavro warns you before a page that is not encrypted.",
        "AI reads pages only when you ask for Deep Search, and never off your computer.",
    };
    return points;
}

// The screen is read through the member flow_, since the parameter has been moved from by then.
// Members are initialised in the order of their declaration, so flow_ has to be declared before
// screen_.
SetupScreenWords::SetupScreenWords(std::shared_ptr<SetupFlow> flow, Blocking blocking,
    std::shared_ptr<UserDefaults> general, std::optional<std::string> quickSearchKeys)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 18)
    , flow_(std::move(flow))
    , blocking_(std::move(blocking))
    , general_(std::move(general))
    , quickSearchKeys_(std::move(quickSearchKeys))
    , screen_(flow_->screen.get())
{
    add_css_class("setup-words");
    set_size_request(columnWidth, columnHeight);
    set_valign(Gtk::Align::START);
    set_halign(Gtk::Align::START);
    switch (screen_) {
    case SetupFlow::Screen::welcome:
        buildWelcome();
        break;
    case SetupFlow::Screen::colours:
        buildColours();
        break;
    case SetupFlow::Screen::window:
        buildWindow();
        break;
    case SetupFlow::Screen::spaces:
        buildSpaces();
        break;
    case SetupFlow::Screen::privacy:
        buildPrivacy();
        break;
    // The last screen has nothing to choose: its header is all it shows.
    case SetupFlow::Screen::allSet:
        addHeader(screen_);
        break;
    }
}

// Titles and texts come from the static functions; only the Quick Search keys given at
// construction vary the result.
void SetupScreenWords::addHeader(SetupFlow::Screen screen)
{
    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 12);
    header->append(*label(title(screen), "setup-title", true));
    auto words = text(screen, quickSearchKeys_);
    if (!words.empty())
        header->append(*label(words, "setup-text", true));
    append(*header);
}

void SetupScreenWords::buildWelcome()
{
    auto* mark = Gtk::make_managed<TavroMark>(64, true, true);
    mark->set_halign(Gtk::Align::START);
    append(*mark);
    addHeader(SetupFlow::Screen::welcome);
}

void SetupScreenWords::buildColours()
{
    addHeader(SetupFlow::Screen::colours);

    auto* themeGroup = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
    themeGroup->append(*label("Theme", "setup-caption"));
    // A preset is kept at once, at the strength shown.
    presets_ = Gtk::make_managed<PresetSwatches>(SpaceTheme::matchingPreset(flow_->shownTheme().colors),
        [this](const SpaceTheme::Preset& preset) {
            // The strength comes from the shown theme, so one still being tried counts: with 60
            // tried over a stored 80, the preset is kept at 60. keepTheme then drops the tried
            // theme.
            flow_->keepTheme(SpaceTheme::normalized(preset.colors, flow_->shownTheme().strength));
        });
    themeGroup->append(*presets_);
    append(*themeGroup);

    auto* strengthGroup = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
    strengthGroup->append(*label("Strength", "setup-caption"));
    // A strength is only tried while the slider moves, and kept when the
    // person lets go (a key or wheel step is both at once).
    strength_ = Gtk::make_managed<StrengthSlider>(
        flow_->shownTheme().strength,
        [this] {
            // Letting go without a tried theme stores nothing. The copy is needed because
            // keepTheme clears triedTheme while its argument is still in use.
            if (auto tried = flow_->triedTheme.get())
                flow_->keepTheme(*tried);
        },
        [this](int value) {
            // Works on a copy of the shown theme, so the colours stay and only the strength
            // changes. A value of 10 is tried as 25, and one above 100 as 100.
            auto theme = flow_->shownTheme();
            theme.strength = std::clamp(value, 25, 100);
            flow_->tryTheme(theme);
        });
    strengthGroup->append(*strength_);
    append(*strengthGroup);

    // Both fields decide the shown theme, so both are watched. This comes after the swatches and
    // the slider are made, because refreshTheme uses both without a null check.
    connections_.emplace_back(flow_->storedTheme.changed.connect([this] { refreshTheme(); }));
    connections_.emplace_back(flow_->triedTheme.changed.connect([this] { refreshTheme(); }));
    refreshTheme();
}

// The slider's own moves come back here as well: tryTheme changes triedTheme, and the slider is
// then set to the clamped strength. Colours that match no preset are passed on as matchingPreset
// reports them.
void SetupScreenWords::refreshTheme()
{
    auto shown = flow_->shownTheme();
    presets_->setChosen(SpaceTheme::matchingPreset(shown.colors));
    strength_->setStrength(shown.strength);
}

void SetupScreenWords::buildWindow()
{
    addHeader(SetupFlow::Screen::window);
    auto appearance = flow_->appearance();
    // Symbols and theme are taken once, at building; nothing on this screen changes them. Window
    // style and sidebar side can change here, so they are watched below.
    std::vector<std::string> symbols;
    for (auto& starter : flow_->chosenStarters())
        symbols.push_back(starter.symbol);
    // The callbacks hold the appearance itself rather than this object, and only store the pick.
    // The tiles and the picker are brought up to date by the change signals.
    tiles_ = Gtk::make_managed<WindowStyleTiles>(flow_->shownTheme(), appearance->sidebarSide(), symbols,
        appearance->windowStyle(), 2, [appearance](WindowStyle style) { appearance->setWindowStyle(style); });
    append(*tiles_);
    sidePicker_ = Gtk::make_managed<SidebarSidePicker>(
        appearance->sidebarSide(), [appearance](SidebarSide side) { appearance->setSidebarSide(side); });
    append(*row("Sidebar", sidePicker_));
    connections_.emplace_back(
        appearance->windowStyleChanged.connect([this, appearance] { tiles_->setChosen(appearance->windowStyle()); }));
    // The side shows in two places: the picker and the small windows drawn in the tiles.
    connections_.emplace_back(appearance->sidebarSideChanged.connect([this, appearance] {
        tiles_->setSide(appearance->sidebarSide());
        sidePicker_->setSide(appearance->sidebarSide());
    }));
}

void SetupScreenWords::buildSpaces()
{
    addHeader(SetupFlow::Screen::spaces);
    auto* rows = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    Gtk::Box* pair = nullptr;
    for (auto& starter : SetupFlow::starters()) {
        // A pair with one chip has the same first and last child, so it takes another; with two
        // they differ and a new row starts. Six starters thus make three rows.
        if (!pair || pair->get_first_child() != pair->get_last_child()) {
            pair = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
            pair->set_homogeneous(true);
            rows->append(*pair);
        }
        auto* chip = Gtk::make_managed<Gtk::Button>();
        chip->add_css_class("setup-chip");
        chip->set_hexpand(true);
        auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
        auto* symbol = Gtk::make_managed<Gtk::Image>();
        symbol->set_from_icon_name(iconNameForSymbol(starter.symbol));
        // The button carries the starter's name for assistive technology, and refreshChips reports
        // whether it is picked, so the icons and the check mark would only add noise.
        setHiddenFromAccessibility(*symbol, true);
        content->append(*symbol);
        auto* name = label(starter.name, "setup-chip-name");
        name->set_hexpand(true);
        content->append(*name);
        auto* check = Gtk::make_managed<Gtk::Image>();
        check->set_from_icon_name("object-select-symbolic");
        check->add_css_class("setup-chip-check");
        setHiddenFromAccessibility(*check, true);
        content->append(*check);
        chip->set_child(*content);
        setAccessibleLabel(*chip, starter.name);
        // The handler keeps its own copy of the name. It leaves the chip's look alone, because the
        // flow may refuse the toggle, as it does for the last pick; refreshChips follows the set
        // instead.
        chip->signal_clicked().connect([this, starterName = starter.name] { flow_->toggleStarter(starterName); });
        pair->append(*chip);
        chips_[starter.name] = chip;
    }
    append(*rows);
    connections_.emplace_back(flow_->chosen.changed.connect([this] { refreshChips(); }));
    // Called once by hand, since no change signal has come yet and the chips must start out
    // showing the picks already made.
    refreshChips();
}

// The keys of chips_ are the starters' own names, the same strings the flow keeps in its set, so
// an exact lookup is enough.
void SetupScreenWords::refreshChips()
{
    for (auto& [name, chip] : chips_) {
        bool chosen = flow_->chosen.get().contains(name);
        if (chosen)
            chip->add_css_class("chosen");
        else
            chip->remove_css_class("chosen");
        // The argument list is variadic and -1 ends it; leaving it out would make GTK read on past
        // the arguments.
        gtk_accessible_update_state(GTK_ACCESSIBLE(chip->gobj()), GTK_ACCESSIBLE_STATE_SELECTED, chosen, -1);
    }
}

void SetupScreenWords::buildPrivacy()
{
    addHeader(SetupFlow::Screen::privacy);
    auto* rows = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 12);
    // Both functions must be there: one to read the state and one to change it. Otherwise the
    // switch is left out and the search row comes first.
    if (blocking_.isBlocking && blocking_.setBlocking) {
        auto* blockingSwitch = Gtk::make_managed<TavroSwitch>("Block Ads and Trackers", blocking_.isBlocking());
        // The switch is set afterwards to what blocking really is, so a refused change springs
        // back. If setting it emits toggled again, the comparison finds no difference, and
        // setBlocking is not called a second time.
        blockingSwitch->toggled.connect([this, blockingSwitch](bool on) {
            if (on != blocking_.isBlocking())
                blocking_.setBlocking(on);
            blockingSwitch->setOn(blocking_.isBlocking());
        });
        rows->append(*row("Block Ads and Trackers", blockingSwitch));
    }

    // Names are added in the order of allCases, so a position in the list is also an index into
    // the engines, both for the initial selection and for a pick.
    std::vector<Glib::ustring> names;
    for (auto engine : SearchEngine::allCases())
        names.emplace_back(std::string(engine.displayName()));
    auto* picker = Gtk::make_managed<Gtk::DropDown>(names);
    setAccessibleLabel(*picker, std::string("Search With"));
    auto engines = SearchEngine::allCases();
    // Without defaults the picker still appears, showing the engine that an absent stored value
    // gives, but a pick is then written nowhere.
    auto shown = SearchEngine::fromStoredValue(general_ ? general_->stringForKey("searchEngine") : std::nullopt);
    for (size_t index = 0; index < engines.size(); ++index) {
        if (engines[index] == shown)
            picker->set_selected(guint(index));
    }
    // Connected after the initial value: nothing is written until a pick.
    picker->property_selected().signal_changed().connect([this, picker] {
        auto engines = SearchEngine::allCases();
        auto index = picker->get_selected();
        // With nothing selected GTK reports the largest unsigned value, which the range check
        // turns away. What is stored is the engine's raw value, not its displayed name.
        if (general_ && index < engines.size())
            general_->set("searchEngine", std::string(engines[index].rawValue()));
    });
    rows->append(*row("Search With", picker));
    append(*rows);

    auto* points = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 12);
    for (auto& point : privacyPoints()) {
        auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
        auto* check = Gtk::make_managed<Gtk::Image>();
        check->set_from_icon_name("object-select-symbolic");
        // A point may wrap over several lines; the check mark stays at the top, beside the first.
        check->set_valign(Gtk::Align::START);
        setHiddenFromAccessibility(*check, true);
        line->append(*check);
        line->append(*label(point, "setup-point", true));
        points->append(*line);
    }
    append(*points);
}

} // namespace tavro
