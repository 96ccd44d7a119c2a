// The panel in which a person names a new space or changes one: its name,
// its theme (preset, colours, strength) and its symbol, over a space draft.
// It is a popover; every theme change is handed to `onPreview` so that the
// window can show it before it is saved, and `onDone` is called exactly once
// as the editor finishes: with the space written, or none on Cancel, Escape
// or when the popover goes away otherwise. The presenter closes it then.
#pragma once

#include "platform/Connection.h"
#include "store/SpaceTheme.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/entry.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/popover.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavro {

class ColourSwatch;
class PresetSwatches;
class Space;
class SpaceDraft;
class StrengthSlider;

class SpaceEditor : public Gtk::Popover {
public:
    static constexpr int width = 320;

    using PreviewCallback = std::function<void(const std::optional<SpaceTheme>&)>;
    using DoneCallback = std::function<void(const std::shared_ptr<Space>&)>;

    SpaceEditor(PreviewCallback onPreview, DoneCallback onDone, std::shared_ptr<SpaceDraft>);
    ~SpaceEditor() override;

    const std::shared_ptr<SpaceDraft>& draft() const { return draft_; }
    bool isDone() const { return isDone_; }

    // The editor's actions, as its buttons and keys run them.
    void cancel();
    void confirm();
    void chooseColour(SpaceColor);
    void choosePreset(const SpaceTheme::Preset&);
    void chooseStrength(int);
    void chooseSymbol(const std::string&);

    // Its parts, for the presenter's focus and for tests.
    Gtk::Label& title() { return title_; }
    Gtk::Entry& nameField() { return nameField_; }
    Gtk::Image& symbolImage() { return symbolImage_; }
    Gtk::Button& cancelButton() { return cancelButton_; }
    Gtk::Button& confirmButton() { return confirmButton_; }
    PresetSwatches& presetSwatches() { return *presets_; }
    StrengthSlider& strengthSlider() { return *strength_; }
    ColourSwatch& colourSwatch(SpaceColor);
    // The twelve symbol tiles in the order of the grid.
    const std::vector<Gtk::Button*>& symbolTiles() const { return symbolTiles_; }
    // The name of the symbol a tile stands for.
    static const std::string& symbolOf(const Gtk::Button& tile);

private:
    Gtk::Widget& section(const char* label, Gtk::Widget& content);
    Gtk::Widget& makeColourRow();
    Gtk::Widget& makeSymbolGrid();
    void showTheme();
    void showSymbol();
    void showName();
    void changeTheme(SpaceTheme);
    void finish(const std::shared_ptr<Space>& result);
    void disappeared();

    PreviewCallback onPreview_;
    DoneCallback onDone_;
    std::shared_ptr<SpaceDraft> draft_;
    bool isDone_ = false;

    Gtk::Box content_;
    Gtk::Label title_;
    Gtk::Box nameRow_;
    Gtk::Image symbolImage_;
    Gtk::Entry nameField_;
    Gtk::Box buttons_;
    Gtk::Button cancelButton_;
    Gtk::Button confirmButton_;
    // Owned by GTK as our descendants.
    PresetSwatches* presets_ = nullptr;
    StrengthSlider* strength_ = nullptr;
    std::vector<ColourSwatch*> colourSwatches_; // in the order of the colours
    std::vector<Gtk::Button*> symbolTiles_;
    std::string tintClass_;
    std::vector<Connection> connections_;
};

} // namespace tavro
