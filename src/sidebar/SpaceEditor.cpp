/*
 * Builds the popover's widgets once, then keeps them in step with the draft. Input goes into the
 * draft through setName() and the choose methods; the draft's changed signals then run showName(),
 * showTheme() and showSymbol(), which bring the widgets into line with it. Theme changes also go
 * to the preview callback, as the draft holds them. Cancelling, confirming and an outside close
 * each end through finish(), and isDone_ lets only the first of them report a result.
 */
#include "sidebar/SpaceEditor.h"

#include "design/AccessibleState.h"
#include "design/ClosedPopoverSurface.h"
#include "design/ColourSwatch.h"
#include "design/IconCatalogue.h"
#include "design/KitColor.h"
#include "design/PresetSwatches.h"
#include "design/QuietControl.h"
#include "design/SpreadBox.h"
#include "design/StrengthSlider.h"
#include "design/ThemeChooserMaths.h"
#include "sidebar/SpaceDraft.h"
#include "store/SpaceSymbols.h"

#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/shortcutcontroller.h>

#include <algorithm>

namespace tavro {

namespace {

// Names the object data in which makeSymbolTile() leaves a pointer to the tile's symbol and from
// which symbolOf() reads it back.
constexpr const char* symbolKey = "tavro-space-symbol";
constexpr double colourSwatchSize = 20;
constexpr double edgeReach = 4;
constexpr int tileWidth = 40;
constexpr int tileHeight = 30;

std::string symbolLabel(const std::string& symbol)
{
    auto& labels = spaceSymbolLabels();
    auto found = labels.find(symbol);
    // A symbol missing from the label table still gets a tooltip and an accessible name.
    return found == labels.end() ? "Symbol" : found->second;
}

// One tile of the symbol grid: a quiet control holding the symbol, marked
// while it is the draft's symbol.
Gtk::Button& makeSymbolTile(const std::string& symbol)
{
    auto* tile = Gtk::make_managed<QuietControl>(7);
    tile->add_css_class("symbol-tile");
    tile->set_size_request(tileWidth, tileHeight);
    tile->set_valign(Gtk::Align::CENTER);
    auto* image = Gtk::make_managed<Gtk::Image>();
    image->set_from_icon_name(iconNameForSymbol(symbol));
    tile->set_child(*image);
    tile->set_tooltip_text(symbolLabel(symbol));
    setAccessibleLabel(*tile, symbolLabel(symbol));
    // The name lives as long as the program: it is one of the table's.
    g_object_set_data(G_OBJECT(tile->gobj()), symbolKey, const_cast<std::string*>(&symbol));
    // The handlers hold a bare pointer to the tile; the controller they hang on belongs to that
    // same tile.
    auto motion = Gtk::EventControllerMotion::create();
    motion->signal_enter().connect([tile](double, double) { tile->setHovered(true); });
    motion->signal_leave().connect([tile] { tile->setHovered(false); });
    tile->add_controller(motion);
    return *tile;
}

// Runs the action for the key pressed without modifiers and reports it handled, so the key goes no
// further. CAPTURE meets the key on its way down to the focused widget, BUBBLE only once that
// widget has let it pass.
void setKeyShortcut(Gtk::Widget& widget, Gtk::PropagationPhase phase, guint key, std::function<void()> action)
{
    auto controller = Gtk::ShortcutController::create();
    controller->set_propagation_phase(phase);
    controller->add_shortcut(Gtk::Shortcut::create(Gtk::KeyvalTrigger::create(key, Gdk::ModifierType(0)),
        Gtk::CallbackAction::create([action](Gtk::Widget&, const Glib::VariantBase&) {
            action();
            return true;
        })));
    widget.add_controller(controller);
}

} // namespace

// The confirm button's label is read from the member draft_, as the parameter has been moved from
// by then. This needs draft_ to stay declared before confirmButton_ in the class, since members
// are initialized in that order.
SpaceEditor::SpaceEditor(PreviewCallback onPreview, DoneCallback onDone, std::shared_ptr<SpaceDraft> draft)
    : onPreview_(std::move(onPreview))
    , onDone_(std::move(onDone))
    , draft_(std::move(draft))
    , content_(Gtk::Orientation::VERTICAL, 12)
    , nameRow_(Gtk::Orientation::HORIZONTAL, 8)
    , buttons_(Gtk::Orientation::HORIZONTAL, 8)
    , cancelButton_("Cancel")
    , confirmButton_(draft_->space() ? "Save" : "Create")
{
    add_css_class("space-editor-popover");
    set_has_arrow(true);
    content_.add_css_class("space-editor");
    content_.set_size_request(width, -1);
    for (auto margin : { &Gtk::Widget::set_margin_start, &Gtk::Widget::set_margin_end, &Gtk::Widget::set_margin_top,
             &Gtk::Widget::set_margin_bottom })
        (content_.*margin)(14);

    title_.set_text(draft_->space() ? "Edit Space" : "New Space");
    title_.set_halign(Gtk::Align::START);
    title_.add_css_class("space-editor-title");
    content_.append(title_);

    nameRow_.add_css_class("space-editor-name-row");
    nameRow_.set_size_request(-1, 30);
    symbolImage_.add_css_class("space-editor-symbol");
    symbolImage_.set_size_request(16, -1);
    setHiddenFromAccessibility(symbolImage_, true);
    nameField_.add_css_class("space-editor-name");
    nameField_.set_has_frame(false);
    nameField_.set_hexpand(true);
    nameField_.set_placeholder_text("Space Name");
    setAccessibleLabel(nameField_, "Space Name");
    // Filled before signal_changed is connected below, so the first text is not written back into
    // the draft.
    nameField_.set_text(draft_->name.get());
    nameRow_.append(symbolImage_);
    nameRow_.append(nameField_);
    content_.append(nameRow_);

    presets_ = Gtk::make_managed<PresetSwatches>(
        SpaceTheme::matchingPreset(draft_->theme.get().colors), [this](auto& preset) { choosePreset(preset); });
    content_.append(section("Theme", *presets_));
    content_.append(section("Colours", makeColourRow()));
    strength_ = Gtk::make_managed<StrengthSlider>(
        draft_->theme.get().strength, [] {}, [this](int value) { chooseStrength(value); });
    content_.append(section("Strength", *strength_));
    content_.append(section("Icon", makeSymbolGrid()));

    auto* spacer = Gtk::make_managed<Gtk::Box>();
    spacer->set_hexpand(true);
    buttons_.append(*spacer);
    cancelButton_.add_css_class("space-editor-button");
    cancelButton_.add_css_class("quiet");
    confirmButton_.add_css_class("space-editor-button");
    confirmButton_.add_css_class("confirm");
    buttons_.append(cancelButton_);
    buttons_.append(confirmButton_);
    content_.append(buttons_);
    set_child(content_);

    cancelButton_.signal_clicked().connect([this] { cancel(); });
    confirmButton_.signal_clicked().connect([this] { confirm(); });
    nameField_.signal_changed().connect([this] { draft_->setName(nameField_.get_text()); });
    // Return in the field is the default action; elsewhere a focused button
    // takes its own Return first.
    nameField_.signal_activate().connect([this] { confirm(); });
    setKeyShortcut(content_, Gtk::PropagationPhase::BUBBLE, GDK_KEY_Return, [this] { confirm(); });
    // The keypad's Enter has a key value of its own and needs its own shortcut.
    setKeyShortcut(content_, Gtk::PropagationPhase::BUBBLE, GDK_KEY_KP_Enter, [this] { confirm(); });
    // Escape cancels anywhere in the editor, before the popover's own close.
    setKeyShortcut(*this, Gtk::PropagationPhase::CAPTURE, GDK_KEY_Escape, [this] { cancel(); });
    signal_closed().connect([this] { disappeared(); });
    releaseSurfaceWhenClosed(*this);
    signal_show().connect([this] { nameField_.grab_focus(); });

    connections_.emplace_back(draft_->name.changed.connect([this] { showName(); }));
    connections_.emplace_back(draft_->theme.changed.connect([this] { showTheme(); }));
    connections_.emplace_back(draft_->symbol.changed.connect([this] { showSymbol(); }));
    // The signals report later changes only, so the first values are shown by hand. This must come
    // after the sections are built: showTheme() and showSymbol() use the swatches, slider and
    // tiles made there.
    showName();
    showTheme();
    showSymbol();
}

SpaceEditor::~SpaceEditor()
{
    // The draft is shared and may outlive the editor, while its signals call back into this
    // object; the connections go before the widgets do.
    connections_.clear();
}

Gtk::Widget& SpaceEditor::section(const char* label, Gtk::Widget& content)
{
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
    auto* heading = Gtk::make_managed<Gtk::Label>(label);
    // Set before anything reaches the accessibility layer, as roles must be.
    g_object_set(heading->gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_HEADING, nullptr);
    heading->set_halign(Gtk::Align::START);
    heading->add_css_class("space-editor-section");
    heading->add_css_class(KitColor::Text::secondary);
    gtk_accessible_update_property(GTK_ACCESSIBLE(heading->gobj()), GTK_ACCESSIBLE_PROPERTY_LEVEL, 3, -1);
    box->append(*heading);
    box->append(content);
    return *box;
}

Gtk::Widget& SpaceEditor::makeColourRow()
{
    auto* row = Gtk::make_managed<SpreadBox>(
        SpreadRow { colourSwatchSize + 2 * ColourSwatch::ringPadding, edgeReach, 0 });
    // The swatches are stored in the order of allCases(), and colourSwatch() finds them by a
    // colour's case number, so the two orders must agree.
    for (SpaceColor color : SpaceColor::allCases()) {
        auto* swatch = Gtk::make_managed<ColourSwatch>(swatchGradient(std::vector<SpaceColor> { color }),
            colourSwatchSize, std::string(color.displayName()), false, [this, color] { chooseColour(color); });
        row->append(*swatch);
        colourSwatches_.push_back(swatch);
    }
    return *row;
}

Gtk::Widget& SpaceEditor::makeSymbolGrid()
{
    auto* grid = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
    auto& symbols = suggestedSpaceSymbols();
    // Rows of six: twelve symbols give rows starting at 0 and 6. With eight, the second row would
    // stop after index 7, because std::min cuts it at the end of the list.
    for (size_t first = 0; first < symbols.size(); first += 6) {
        auto* row = Gtk::make_managed<SpreadBox>(SpreadRow { double(tileWidth), 0, 4 });
        for (size_t index = first; index < std::min(first + 6, symbols.size()); ++index) {
            auto& tile = makeSymbolTile(symbols[index]);
            const std::string& symbol = symbols[index];
            // The captured reference is to the string in the symbol table, not to a local copy, so
            // it stays good after the loop as long as the table is left unchanged.
            tile.signal_clicked().connect([this, &symbol] { chooseSymbol(symbol); });
            row->append(tile);
            symbolTiles_.push_back(&tile);
        }
        grid->append(*row);
    }
    return *grid;
}

ColourSwatch& SpaceEditor::colourSwatch(SpaceColor color)
{
    // A case number beyond the stored swatches throws here instead of reading past the end.
    return *colourSwatches_.at(size_t(SpaceColor::Case(color)));
}

const std::string& SpaceEditor::symbolOf(const Gtk::Button& tile)
{
    // Returned by reference for a button that carries no symbol, so it has to outlive the call.
    static const std::string none;
    auto* symbol = static_cast<const std::string*>(g_object_get_data(G_OBJECT(tile.gobj()), symbolKey));
    return symbol ? *symbol : none;
}

void SpaceEditor::showName()
{
    // Typing changes the draft, which leads back here; setting equal text again would disturb the
    // cursor and the input in progress.
    if (std::string(nameField_.get_text()) != draft_->name.get())
        nameField_.set_text(draft_->name.get());
    // Greying out the button does not stop Return, which calls confirm() directly; there commit()
    // refuses the same names.
    confirmButton_.set_sensitive(draft_->isValid());
}

void SpaceEditor::showTheme()
{
    auto& theme = draft_->theme.get();
    // The preset is matched by colours alone, so moving the strength slider does not unmark it.
    presets_->setChosen(SpaceTheme::matchingPreset(theme.colors));
    for (SpaceColor color : SpaceColor::allCases())
        colourSwatch(color).setSelected(std::find(theme.colors.begin(), theme.colors.end(), color) != theme.colors.end());
    strength_->setStrength(theme.strength);
    // The editor takes on the theme's first colour: the symbol, the selected
    // tile and the confirm button show it.
    std::string tint = "tint-" + std::string(theme.colors.front().rawValue());
    // tintClass_ remembers the class now on the content, so the old tint is taken off before the
    // new one goes on and two never compete. A change of strength alone leaves the class as it is.
    if (tint != tintClass_) {
        if (!tintClass_.empty())
            content_.remove_css_class(tintClass_);
        content_.add_css_class(tint);
        tintClass_ = tint;
    }
}

void SpaceEditor::showSymbol()
{
    auto& symbol = draft_->symbol.get();
    symbolImage_.set_from_icon_name(iconNameForSymbol(symbol));
    for (auto* tile : symbolTiles_) {
        bool selected = symbolOf(*tile) == symbol;
        if (selected)
            tile->add_css_class("selected");
        else
            tile->remove_css_class("selected");
        // The CSS class only changes the look; this tells assistive technology which tile is
        // selected.
        gtk_accessible_update_state(GTK_ACCESSIBLE(tile->gobj()), GTK_ACCESSIBLE_STATE_SELECTED, gboolean(selected), -1);
    }
}

// The way for every theme choice. The preview is given the draft's theme, not the argument,
// because setTheme() puts the former colours back when the new theme has none: what is previewed
// is what would be saved.
void SpaceEditor::changeTheme(SpaceTheme theme)
{
    if (isDone_)
        return;
    draft_->setTheme(std::move(theme));
    if (onPreview_)
        onPreview_(draft_->theme.get());
}

void SpaceEditor::chooseColour(SpaceColor color)
{
    // Changed on a copy, so that the draft's observers see one finished theme.
    SpaceTheme theme = draft_->theme.get();
    theme.toggle(color);
    changeTheme(std::move(theme));
}

void SpaceEditor::choosePreset(const SpaceTheme::Preset& preset)
{
    // Only the colours come from the preset; the strength chosen so far is kept.
    SpaceTheme theme = SpaceTheme::normalized(preset.colors, draft_->theme.get().strength);
    changeTheme(std::move(theme));
}

void SpaceEditor::chooseStrength(int strength)
{
    SpaceTheme theme = draft_->theme.get();
    // Held between 25 and 100: 10 becomes 25, 60 stays, 120 becomes 100.
    theme.strength = std::clamp(strength, 25, 100);
    changeTheme(std::move(theme));
}

void SpaceEditor::chooseSymbol(const std::string& symbol)
{
    if (!isDone_)
        draft_->setSymbol(symbol);
}

void SpaceEditor::cancel()
{
    if (isDone_)
        return;
    // An empty preview withdraws the one being shown; it is sent before finish(), whose callback
    // may begin closing this editor.
    if (onPreview_)
        onPreview_(std::nullopt);
    finish(nullptr);
}

void SpaceEditor::confirm()
{
    // A refused commit, as for a blank name, leaves the editor open. A space deleted meanwhile
    // passes with an empty result, so the editor ends as it does on Cancel.
    if (isDone_ || !draft_->commit())
        return;
    if (onPreview_)
        onPreview_(std::nullopt);
    finish(draft_->result.get());
}

void SpaceEditor::finish(const std::shared_ptr<Space>& result)
{
    // Set before the callback: the presenter's handler pops the editor down, which can run
    // disappeared() while this call is still going on, and that must not finish a second time.
    isDone_ = true;
    if (onDone_)
        onDone_(result);
}

void SpaceEditor::disappeared()
{
    // Runs after cancel() and confirm() as well, so the preview may be withdrawn twice; an outside
    // click passes through neither and relies on this one.
    if (onPreview_)
        onPreview_(std::nullopt);
    // A popover closed by a click outside it ends the editing as Cancel does.
    if (!isDone_)
        finish(nullptr);
}

} // namespace tavro
