/*
 * Builds the pane's groups and keeps them level with the preferences, the store and the model by
 * listening to their change signals. An "Edit…" click only names a space to the model;
 * `editingSpaceChanged` then leads to `refreshEditor`, which closes the editor shown and opens the
 * one wanted. A change of the spaces rebuilds the whole list, after which an edit of a space no
 * longer listed is ended. A closed editor moves from `editor_` to `closing_` and is freed later
 * from an idle call, because the call to close it can come from the editor itself.
 */
#include "settings/AppearanceSettings.h"

#include "design/AccessibleState.h"
#include "design/IconCatalogue.h"
#include "design/KitLook.h"
#include "design/ThemeStrip.h"
#include "settings/AppearanceSettingsModel.h"
#include "settings/DesktopWords.h"
#include "settings/SettingsGroup.h"
#include "settings/SettingsPane.h"
#include "settings/SettingsRow.h"
#include "settings/SidebarSidePicker.h"
#include "settings/WindowStyleTiles.h"
#include "sidebar/ScrollEdgeFade.h"
#include "sidebar/SpaceDraft.h"
#include "sidebar/SpaceEditor.h"
#include "store/AppearancePreferences.h"
#include "store/BrowserStore.h"
#include "store/Space.h"
#include "window/WindowRegistry.h"

#include <gtkmm/adjustment.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/settings.h>
#include <gtkmm/window.h>
#include <glibmm/main.h>

#include <algorithm>

namespace tavro {

namespace {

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
    // Each row brings a 1-high rule except the last: 3 spaces take 3 * 37 - 1 = 110. No spaces
    // still keep one row's 36, and from 6 on the height stays at 221.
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
    auto* sideRow = Gtk::make_managed<SettingsRow>("Sidebar", "", *sidePicker_);
    sidebar->append(*sideRow);
    // The window buttons stay in the corners this desktop gives them, which
    // it may change at any time.
    auto desktop = Gtk::Settings::get_default();
    auto showButtonsPlace = [sideRow, desktop] {
        sideRow->setDetail(DesktopWords::windowButtonsPlace(desktop->property_gtk_decoration_layout().get_value().raw()));
    };
    showButtonsPlace();
    // Kept among the connections so that it ends with the pane: the settings object is shared by
    // the whole display and would go on calling with a dead row.
    connections_.emplace_back(desktop->property_gtk_decoration_layout().signal_changed().connect(showButtonsPlace));
    pane->add(*sidebar);

    auto* themes = Gtk::make_managed<SettingsGroup>();
    themes->append(*groupTitle("Space themes"));
    spaceScroller_ = Gtk::make_managed<Gtk::ScrolledWindow>();
    spaceRows_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    spaceScroller_->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    spaceScroller_->set_child(*spaceRows_);
    spaceScroller_->add_css_class("settings-list");
    // While the list is cut off at an end, that end fades out.
    spaceFade_ = Gtk::make_managed<ScrollEdgeFade>(*spaceScroller_, 18);
    themes->append(*spaceFade_);
    auto scrolled = spaceScroller_->get_vadjustment();
    // The first signal tells of a new content or page size, the second of scrolling; the fade
    // depends on both.
    scrolled->signal_changed().connect(sigc::mem_fun(*this, &AppearanceSettings::spaceScrollChanged));
    scrolled->signal_value_changed().connect(sigc::mem_fun(*this, &AppearanceSettings::spaceScrollChanged));
    themes->append(*SettingsRow::makeDetail(DesktopWords::spaceThemesElsewhere));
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
    connections_.emplace_back(model_->editingSpaceChanged.connect([this] { refreshEditor(); }));
    connections_.emplace_back(KitLook::changed().connect(
        [this] { transparencyNote_->set_visible(KitLook::reduceTransparency()); }));
    transparencyNote_->set_visible(KitLook::reduceTransparency());
    // The rows come first: `refreshEditor` needs the "Edit…" button as an anchor, and would drop
    // an edit already under way in the model if it found none.
    showSpaces();
    refreshEditor();
}

AppearanceSettings::~AppearanceSettings()
{
    // The editors' last calls (a preview cleared) reach the model, never
    // this pane.
    connections_.clear();
    // The idle call uses this pane, so it must not run after it.
    idle_.disconnect();
    // A popover going with its parent never reports closing: an editor still
    // open ends here, so that its unsaved theme leaves every window.
    if (editor_) {
        editor_->cancel();
        closing_.push_back(std::move(editor_));
    }
    // A popover attached with `set_parent` has to be detached by hand before its parent is gone.
    for (auto& editor : closing_)
        editor->unparent();
    closing_.clear();
}

Gtk::Button* AppearanceSettings::editButton(const Uuid& spaceID) const
{
    auto found = editButtons_.find(spaceID);
    return found == editButtons_.end() ? nullptr : found->second;
}

void AppearanceSettings::showSpaces()
{
    // Removing a managed row destroys it, so the button pointers kept in the map are dead until
    // the loop fills it anew.
    while (auto* child = spaceRows_->get_first_child())
        spaceRows_->remove(*child);
    editButtons_.clear();
    auto& spaces = model_->store()->spaces();
    for (size_t index = 0; index < spaces.size(); ++index) {
        auto& space = spaces[index];
        auto theme = SpaceTheme::fromText(space->colorName());
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
        row->add_css_class("settings-space-row");
        row->set_size_request(-1, spaceRowHeight);
        // The symbol takes the theme's first colour.
        row->add_css_class("tint-" + std::string(theme.colors.front().rawValue()));
        auto* symbol = Gtk::make_managed<Gtk::Image>();
        symbol->set_from_icon_name(iconNameForSymbol(space->symbol()));
        symbol->add_css_class("settings-space-symbol");
        symbol->set_pixel_size(16);
        symbol->set_valign(Gtk::Align::CENTER);
        setHiddenFromAccessibility(*symbol, true);
        row->append(*symbol);
        auto* name = Gtk::make_managed<Gtk::Label>(space->name());
        name->add_css_class("settings-label");
        name->set_ellipsize(Pango::EllipsizeMode::END);
        name->set_xalign(0);
        name->set_hexpand(true);
        row->append(*name);
        auto* strip = Gtk::make_managed<ThemeStrip>(theme);
        strip->set_size_request(54, 10);
        strip->set_valign(Gtk::Align::CENTER);
        row->append(*strip);
        auto* edit = Gtk::make_managed<Gtk::Button>("Edit…");
        edit->add_css_class("settings-space-edit");
        edit->set_valign(Gtk::Align::CENTER);
        // The buttons show the same word in every row; the name read aloud tells them apart, as in
        // "Edit Work".
        setAccessibleLabel(*edit, "Edit " + space->name());
        edit->signal_clicked().connect([this, id = space->id()] { model_->editSpace(id); });
        editButtons_[space->id()] = edit;
        row->append(*edit);
        spaceRows_->append(*row);
        if (index + 1 < spaces.size()) {
            auto* rule = Gtk::make_managed<Gtk::Box>();
            rule->add_css_class("settings-rule");
            spaceRows_->append(*rule);
        }
    }
    spaceScroller_->set_size_request(-1, spaceListHeight(spaces.size()));
    // Up to 6 rows fit the height and need no scrollbar; from 7 on, the rest is reached by
    // scrolling.
    spaceScroller_->set_policy(Gtk::PolicyType::NEVER,
        spaces.size() < 7 ? Gtk::PolicyType::NEVER : Gtk::PolicyType::AUTOMATIC);
    // A space deleted while its editor is open takes the editor with it.
    if (auto& editing = model_->editingSpaceID(); editing && !editButton(*editing))
        model_->editSpace(std::nullopt);
}

// Gives the fade the scroll offset, the visible height and the content's length. With a length of
// 369 and a page of 221, 148 is out of sight: below at offset 0, above at offset 148.
void AppearanceSettings::spaceScrollChanged()
{
    auto scrolled = spaceScroller_->get_vadjustment();
    spaceFade_->setOverflow(ScrollOverflow::of(
        ListScroll { scrolled->get_value(), scrolled->get_page_size(), scrolled->get_upper() - scrolled->get_lower() }));
}

void AppearanceSettings::refreshEditor()
{
    // This refers to the model's own value, so it turns empty once `editSpace` is given none
    // below.
    auto& editing = model_->editingSpaceID();
    // The right editor is already open: making it anew would lose what was typed.
    if (editor_ && editorSpaceID_ == editing)
        return;
    closeEditor();
    if (!editing)
        return;
    auto space = model_->store()->space(*editing);
    auto* anchor = editButton(*editing);
    if (!space || !anchor) {
        // This raises `editingSpaceChanged` and so enters this method again, where no editor and
        // no edited space are found; the return then ends the outer call.
        model_->editSpace(std::nullopt);
        return;
    }
    openEditor(space, *anchor);
}

void AppearanceSettings::openEditor(const std::shared_ptr<Space>& space, Gtk::Button& anchor)
{
    // The editor's calls hold the model weakly: a closing popover may speak
    // after the pane has gone.
    std::weak_ptr<AppearanceSettingsModel> weakModel = model_;
    Uuid spaceID = space->id();
    auto preview = [weakModel, spaceID](const std::optional<SpaceTheme>& theme) {
        if (auto model = weakModel.lock())
            model->previewTheme(theme, spaceID);
    };
    // Saved or not, the editor's end closes it; an editor being replaced by
    // another space's ends nothing.
    auto done = [weakModel, spaceID](const std::shared_ptr<Space>&) {
        auto model = weakModel.lock();
        if (model && model->editingSpaceID() == spaceID)
            model->editSpace(std::nullopt);
    };
    editor_ = std::make_unique<SpaceEditor>(preview, done, std::make_shared<SpaceDraft>(model_->store(), space));
    editor_->add_css_class("settings-space-editor");
    editorSpaceID_ = spaceID;
    graphene_rect_t bounds;
    // The rectangle is in the pane's coordinates, since the pane is the popover's parent. If the
    // button cannot be placed, the editor points at a 1-high strip along the top. Sizes are at
    // least 1, so a row not yet laid out still gives something to point at.
    Gdk::Rectangle pointing(0, 0, std::max(1, get_width()), 1);
    if (gtk_widget_compute_bounds(GTK_WIDGET(anchor.gobj()), GTK_WIDGET(gobj()), &bounds))
        pointing = Gdk::Rectangle(int(bounds.origin.x), int(bounds.origin.y), std::max(1, int(bounds.size.width)),
            std::max(1, int(bounds.size.height)));
    editor_->set_autohide(editorAutohide_);
    editor_->set_parent(*this);
    editor_->set_position(Gtk::PositionType::RIGHT);
    editor_->set_pointing_to(pointing);
    editor_->popup();
    editor_->nameField().grab_focus();
}

void AppearanceSettings::closeEditor()
{
    editorSpaceID_.reset();
    if (!editor_)
        return;
    // Moved before it is popped down, so that a call back into this pane meanwhile finds no editor
    // to close twice.
    closing_.push_back(std::move(editor_));
    // Closing runs the editor's own end (its preview cleared, a cancel when
    // it had not finished), which no longer changes the edited space.
    closing_.back()->popdown();
    // Freeing waits until the calls under way have returned, since the editor's own `done` may
    // have led here. Returning false makes it run once.
    idle_ = Glib::signal_idle().connect([this] {
        dropClosedEditors();
        return false;
    });
}

void AppearanceSettings::dropClosedEditors()
{
    std::erase_if(closing_, [](auto& editor) {
        // An editor still on screen is kept for the next pass or for the destructor.
        if (editor->get_visible())
            return false;
        editor->unparent();
        return true;
    });
}

void AppearanceSettings::showSetupAgain()
{
    // With no browser window the model has noted the owed setup in the registry, and a window is
    // asked for here. The expectation is recorded before the request, so that it stands even if
    // the window is made at once.
    if (!model_->startSetupAgain()) {
        registry_->windowRequestsSinceAction = 0;
        registry_->expectWindow();
        if (registry_->requestWindow)
            registry_->requestWindow();
    }
    // Last, because closing may take this pane with it. Outside a window the cast gives null and
    // nothing is closed.
    if (auto* window = dynamic_cast<Gtk::Window*>(get_root()))
        window->close();
}

} // namespace tavro
