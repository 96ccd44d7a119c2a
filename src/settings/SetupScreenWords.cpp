#include "settings/SetupScreenWords.h"

#include "design/AccessibleState.h"
#include "design/IconCatalogue.h"
#include "design/SpaceBackdrop.h"
#include "design/TavroMark.h"
#include "design/TavroSwitch.h"
#include "platform/UserDefaults.h"
#include "store/AppearancePreferences.h"
#include "store/SearchEngine.h"
#include "store/SidebarSide.h"
#include "store/WindowStyle.h"

#include <gtkmm/adjustment.h>
#include <gtkmm/dropdown.h>
#include <gtkmm/eventcontrollerlegacy.h>
#include <gtkmm/grid.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/scale.h>
#include <gtkmm/stringlist.h>
#include <gtkmm/togglebutton.h>

namespace tavro {

namespace {

constexpr int columnWidth = 320;
constexpr int columnHeight = 296;

Gtk::Label* label(const std::string& text, const char* cssClass, bool wraps = false)
{
    auto* made = Gtk::make_managed<Gtk::Label>(text);
    made->set_xalign(0);
    made->add_css_class(cssClass);
    if (wraps) {
        made->set_wrap(true);
        made->set_max_width_chars(34);
    }
    return made;
}

std::string_view styleTitle(WindowStyle style)
{
    switch (style) {
    case WindowStyle::glassControls:
        return "Glass Controls";
    case WindowStyle::glassSidebar:
        return "Glass Sidebar";
    case WindowStyle::seeThrough:
        return "See-Through";
    case WindowStyle::solid:
        return "Solid";
    }
    return "";
}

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
    case SetupFlow::Screen::allSet:
        addHeader(screen_);
        break;
    }
}

void SetupScreenWords::addHeader(SetupFlow::Screen screen)
{
    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 12);
    auto* heading = label(title(screen), "setup-title", true);
        header->append(*heading);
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
    auto* swatchRow = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    for (auto& preset : SpaceTheme::presets()) {
        auto* button = Gtk::make_managed<Gtk::Button>();
        button->add_css_class("setup-swatch");
        button->set_valign(Gtk::Align::CENTER);
        button->set_halign(Gtk::Align::START);
        button->set_tooltip_text(preset.name);
        auto* swatch = Gtk::make_managed<SpaceBackdrop>(SpaceTheme::normalized(preset.colors, 100));
        swatch->set_size_request(26, 26);
        button->set_child(*swatch);
        setAccessibleLabel(*button, preset.name);
        button->signal_clicked().connect([this, colors = preset.colors] {
            flow_->keepTheme(SpaceTheme::normalized(colors, flow_->shownTheme().strength));
        });
        swatchRow->append(*button);
        swatches_.emplace_back(preset, button);
    }
    themeGroup->append(*swatchRow);
    append(*themeGroup);

    auto* strengthGroup = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
    strengthGroup->append(*label("Strength", "setup-caption"));
    auto adjustment = Gtk::Adjustment::create(flow_->shownTheme().strength, 25, 100, 1, 5);
    auto* slider = Gtk::make_managed<Gtk::Scale>(adjustment, Gtk::Orientation::HORIZONTAL);
    slider->set_draw_value(false);
    slider->set_hexpand(true);
    slider->add_css_class("setup-strength");
    setAccessibleLabel(*slider, std::string("Strength"));
    // A held slider only tries its values; letting go keeps the last one.
    auto holding = Gtk::EventControllerLegacy::create();
    holding->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    holding->signal_event().connect([this](const Glib::RefPtr<const Gdk::Event>& event) {
        auto type = event->get_event_type();
        if (type == Gdk::Event::Type::BUTTON_PRESS || type == Gdk::Event::Type::TOUCH_BEGIN)
            sliderHeld_ = true;
        else if (type == Gdk::Event::Type::BUTTON_RELEASE || type == Gdk::Event::Type::TOUCH_END
            || type == Gdk::Event::Type::TOUCH_CANCEL) {
            sliderHeld_ = false;
            if (auto tried = flow_->triedTheme.get())
                flow_->keepTheme(*tried);
        }
        return false;
    }, false);
    slider->add_controller(holding);
    adjustment->signal_value_changed().connect([this, adjustment] {
        int strength = std::clamp(int(std::lround(adjustment->get_value())), 25, 100);
        auto theme = flow_->shownTheme();
        if (theme.strength == strength)
            return;
        theme.strength = strength;
        if (sliderHeld_)
            flow_->tryTheme(theme);
        else
            flow_->keepTheme(theme); // a key press is a whole change
    });
    strengthGroup->append(*slider);
    append(*strengthGroup);

    connections_.emplace_back(flow_->storedTheme.changed.connect([this] { refreshSwatches(); }));
    connections_.emplace_back(flow_->triedTheme.changed.connect([this] { refreshSwatches(); }));
    refreshSwatches();
}

void SetupScreenWords::refreshSwatches()
{
    auto marked = SpaceTheme::matchingPreset(flow_->shownTheme().colors);
    for (auto& [preset, button] : swatches_) {
        bool chosen = marked && marked->name == preset.name;
        if (chosen)
            button->add_css_class("chosen");
        else
            button->remove_css_class("chosen");
        gtk_accessible_update_state(GTK_ACCESSIBLE(button->gobj()), GTK_ACCESSIBLE_STATE_SELECTED, chosen, -1);
    }
}

void SetupScreenWords::buildWindow()
{
    addHeader(SetupFlow::Screen::window);
    auto appearance = flow_->appearance();

    auto* tiles = Gtk::make_managed<Gtk::Grid>();
    tiles->set_row_spacing(8);
    tiles->set_column_spacing(8);
    tiles->set_column_homogeneous(true);
    Gtk::ToggleButton* group = nullptr;
    int index = 0;
    for (auto style : WindowStyle::allCases()) {
        auto* tile = Gtk::make_managed<Gtk::ToggleButton>(std::string(styleTitle(style)));
        tile->add_css_class("setup-tile");
        if (group)
            tile->set_group(*group);
        else
            group = tile;
        tile->set_active(appearance->windowStyle() == style);
        tile->signal_toggled().connect([tile, appearance, style] {
            if (tile->get_active() && appearance->windowStyle() != style)
                appearance->setWindowStyle(style);
        });
        tiles->attach(*tile, index % 2, index / 2);
        ++index;
    }
    append(*tiles);

    auto* sides = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
    sides->add_css_class("linked");
    Gtk::ToggleButton* first = nullptr;
    for (auto side : SidebarSide::allCases()) {
        auto* button = Gtk::make_managed<Gtk::ToggleButton>(side == SidebarSide::left ? "Left" : "Right");
        if (first)
            button->set_group(*first);
        else
            first = button;
        button->set_active(appearance->sidebarSide() == side);
        button->signal_toggled().connect([button, appearance, side] {
            if (button->get_active())
                appearance->setSidebarSide(side);
        });
        sides->append(*button);
    }
    append(*row("Sidebar", sides));
}

void SetupScreenWords::buildSpaces()
{
    addHeader(SetupFlow::Screen::spaces);
    auto* rows = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    Gtk::Box* pair = nullptr;
    for (auto& starter : SetupFlow::starters()) {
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
        chip->signal_clicked().connect([this, starterName = starter.name] { flow_->toggleStarter(starterName); });
        pair->append(*chip);
        chips_[starter.name] = chip;
    }
    append(*rows);
    connections_.emplace_back(flow_->chosen.changed.connect([this] { refreshChips(); }));
    refreshChips();
}

void SetupScreenWords::refreshChips()
{
    for (auto& [name, chip] : chips_) {
        bool chosen = flow_->chosen.get().contains(name);
        if (chosen)
            chip->add_css_class("chosen");
        else
            chip->remove_css_class("chosen");
        gtk_accessible_update_state(GTK_ACCESSIBLE(chip->gobj()), GTK_ACCESSIBLE_STATE_SELECTED, chosen, -1);
    }
}

void SetupScreenWords::buildPrivacy()
{
    addHeader(SetupFlow::Screen::privacy);
    auto* rows = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 12);
    if (blocking_.isBlocking && blocking_.setBlocking) {
        auto* blockingSwitch = Gtk::make_managed<TavroSwitch>("Block Ads and Trackers", blocking_.isBlocking());
        blockingSwitch->toggled.connect([this, blockingSwitch](bool on) {
            if (on != blocking_.isBlocking())
                blocking_.setBlocking(on);
            blockingSwitch->setOn(blocking_.isBlocking());
        });
        rows->append(*row("Block Ads and Trackers", blockingSwitch));
    }

    std::vector<Glib::ustring> names;
    for (auto engine : SearchEngine::allCases())
        names.emplace_back(std::string(engine.displayName()));
    auto* picker = Gtk::make_managed<Gtk::DropDown>(names);
    setAccessibleLabel(*picker, std::string("Search With"));
    auto engines = SearchEngine::allCases();
    auto shown = SearchEngine::fromStoredValue(general_ ? general_->stringForKey("searchEngine") : std::nullopt);
    for (size_t index = 0; index < engines.size(); ++index) {
        if (engines[index] == shown)
            picker->set_selected(guint(index));
    }
    // Connected after the initial value: nothing is written until a pick.
    picker->property_selected().signal_changed().connect([this, picker] {
        auto engines = SearchEngine::allCases();
        auto index = picker->get_selected();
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
        check->set_valign(Gtk::Align::START);
        setHiddenFromAccessibility(*check, true);
        line->append(*check);
        line->append(*label(point, "setup-point", true));
        points->append(*line);
    }
    append(*points);
}

} // namespace tavro
