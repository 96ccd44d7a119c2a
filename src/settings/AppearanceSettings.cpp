#include "settings/AppearanceSettings.h"

#include "design/BackdropWash.h"
#include "design/IconCatalogue.h"
#include "design/KitLook.h"
#include "design/SpaceBackdrop.h"
#include "settings/AppearanceSettingsModel.h"
#include "settings/DesktopWords.h"
#include "settings/SettingsGroup.h"
#include "settings/SettingsPane.h"
#include "settings/SettingsRow.h"
#include "settings/SidebarSidePicker.h"
#include "settings/WindowStyleTiles.h"
#include "store/AppearancePreferences.h"
#include "store/BrowserStore.h"
#include "store/Space.h"
#include "window/WindowRegistry.h"

#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/window.h>

#include <algorithm>

namespace tavro {

namespace {

// A space's gradient as a small rounded strip.
class ThemeStrip : public Gtk::Widget {
public:
    explicit ThemeStrip(const SpaceTheme& theme)
        : wash_ { SpaceBackdrop::stopsOf(theme) }
    {
        set_size_request(54, 10);
        set_valign(Gtk::Align::CENTER);
    }

protected:
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override
    {
        graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, float(get_width()), float(get_height()));
        GskRoundedRect clip;
        gsk_rounded_rect_init_from_rect(&clip, &bounds, float(get_height()) / 2);
        gtk_snapshot_push_rounded_clip(snapshot->gobj(), &clip);
        wash_.draw(snapshot->gobj(), bounds, false);
        gtk_snapshot_pop(snapshot->gobj());
    }

private:
    BackdropWash wash_;
};

Gtk::Label* groupTitle(const char* text)
{
    auto* title = Gtk::make_managed<Gtk::Label>(text);
    title->add_css_class("settings-title");
    title->set_xalign(0);
    return title;
}

std::vector<std::string> spaceSymbols(const BrowserStore& store)
{
    std::vector<std::string> symbols;
    for (auto& space : store.spaces())
        symbols.push_back(space->symbol());
    return symbols;
}

} // namespace

int AppearanceSettings::spaceListHeight(size_t spaces)
{
    int shown = std::clamp(int(spaces), 1, 6);
    return shown * (spaceRowHeight + 1) - 1;
}

AppearanceSettings::AppearanceSettings(std::shared_ptr<AppearanceSettingsModel> model,
    std::shared_ptr<WindowRegistry> registry)
    : Gtk::Box(Gtk::Orientation::VERTICAL)
    , model_(std::move(model))
    , registry_(std::move(registry))
{
    auto appearance = model_->appearance();
    auto* pane = Gtk::make_managed<SettingsPane>();
    append(*pane);

    auto* style = Gtk::make_managed<SettingsGroup>();
    style->append(*groupTitle("Window style"));
    tiles_ = Gtk::make_managed<WindowStyleTiles>(model_->pictureTheme(), appearance->sidebarSide(),
        spaceSymbols(*model_->store()), appearance->windowStyle(), 4,
        [appearance](WindowStyle chosen) { appearance->setWindowStyle(chosen); });
    style->append(*tiles_);
    transparencyNote_ = SettingsRow::makeDetail(DesktopWords::reduceTransparency);
    style->append(*transparencyNote_);
    pane->add(*style);

    auto* sidebar = Gtk::make_managed<SettingsGroup>();
    sidePicker_ = Gtk::make_managed<SidebarSidePicker>(appearance->sidebarSide(),
        [appearance](SidebarSide side) { appearance->setSidebarSide(side); });
    sidebar->append(*Gtk::make_managed<SettingsRow>("Sidebar", "The window buttons stay at the top left.", *sidePicker_));
    pane->add(*sidebar);

    auto* themes = Gtk::make_managed<SettingsGroup>();
    themes->append(*groupTitle("Space themes"));
    spaceScroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    spaceScroller_.set_child(spaceRows_);
    spaceScroller_.add_css_class("settings-list");
    themes->append(spaceScroller_);
    themes->append(*SettingsRow::makeDetail("Each space has its own colours. Change them here, or choose File › Edit Space…"));
    pane->add(*themes);

    auto* setup = Gtk::make_managed<SettingsGroup>();
    auto* again = Gtk::make_managed<Gtk::Button>("Show Setup Again…");
    again->set_name("show-setup-again");
    again->signal_clicked().connect([this] { showSetupAgain(); });
    setup->append(*Gtk::make_managed<SettingsRow>("Setup", "", *again));
    pane->add(*setup);

    connections_.emplace_back(appearance->windowStyleChanged.connect(
        [this, appearance] { tiles_->setChosen(appearance->windowStyle()); }));
    connections_.emplace_back(appearance->sidebarSideChanged.connect([this, appearance] {
        tiles_->setSide(appearance->sidebarSide());
        sidePicker_->setSide(appearance->sidebarSide());
    }));
    connections_.emplace_back(model_->store()->spacesChanged.connect([this] { showSpaces(); }));
    connections_.emplace_back(KitLook::changed().connect(
        [this] { transparencyNote_->set_visible(KitLook::reduceTransparency()); }));
    transparencyNote_->set_visible(KitLook::reduceTransparency());
    showSpaces();
}

void AppearanceSettings::showSpaces()
{
    while (auto* child = spaceRows_.get_first_child())
        spaceRows_.remove(*child);
    auto& spaces = model_->store()->spaces();
    for (size_t index = 0; index < spaces.size(); ++index) {
        auto& space = spaces[index];
        auto theme = SpaceTheme::fromText(space->colorName());
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
        row->add_css_class("settings-space-row");
        row->set_size_request(-1, spaceRowHeight);
        auto* symbol = Gtk::make_managed<Gtk::Image>();
        symbol->set_from_icon_name(iconNameForSymbol(space->symbol()));
        symbol->set_pixel_size(16);
        symbol->set_valign(Gtk::Align::CENTER);
        row->append(*symbol);
        auto* name = Gtk::make_managed<Gtk::Label>(space->name());
        name->add_css_class("settings-label");
        name->set_ellipsize(Pango::EllipsizeMode::END);
        name->set_xalign(0);
        name->set_hexpand(true);
        row->append(*name);
        row->append(*Gtk::make_managed<ThemeStrip>(theme));
        spaceRows_.append(*row);
        if (index + 1 < spaces.size()) {
            auto* rule = Gtk::make_managed<Gtk::Box>();
            rule->add_css_class("settings-rule");
            spaceRows_.append(*rule);
        }
    }
    spaceScroller_.set_size_request(-1, spaceListHeight(spaces.size()));
    spaceScroller_.set_policy(Gtk::PolicyType::NEVER,
        spaces.size() < 7 ? Gtk::PolicyType::NEVER : Gtk::PolicyType::AUTOMATIC);
}

void AppearanceSettings::showSetupAgain()
{
    if (!model_->startSetupAgain()) {
        registry_->windowRequestsSinceAction = 0;
        registry_->expectWindow();
        if (registry_->requestWindow)
            registry_->requestWindow();
    }
    if (auto* window = dynamic_cast<Gtk::Window*>(get_root()))
        window->close();
}

} // namespace tavro
