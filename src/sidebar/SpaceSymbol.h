// One space in the space switcher's strip: the space's symbol, lit in its
// colour while it is the current space, or a dot in its colour when the
// strip is short of room. A click makes the space current; its context menu
// is the space's menu. Dragged, it carries the space (to be put between
// other symbols) and dims meanwhile.
#pragma once

#include "design/QuietControl.h"
#include "platform/Connection.h"

#include <gtkmm/box.h>
#include <gtkmm/image.h>

#include <functional>
#include <memory>
#include <string>

namespace tavro {

class PointerHover;
class Space;
class SpaceMenu;
class WindowState;

class SpaceSymbol : public QuietControl {
public:
    static constexpr int symbolWidth = 22;
    static constexpr int dotWidth = 20;
    static constexpr int height = 26;
    // The frame of the symbol in the drag's preview.
    static constexpr int previewIconSide = 16;

    SpaceSymbol(std::shared_ptr<WindowState>, std::shared_ptr<Space>, std::function<void()> action);
    ~SpaceSymbol() override;

    void setFacts(bool isCurrent, bool isDot, std::string positionText);

    const std::shared_ptr<Space>& space() const { return space_; }
    bool isCurrent() const { return isCurrent_; }
    bool isDot() const { return isDot_; }
    const std::string& positionText() const { return positionText_; }
    // The themed icon drawn for the space's symbol.
    std::string iconName() const;
    const Gtk::Image& image() const { return image_; }
    SpaceMenu& menu() { return *menu_; }
    // What a drag of the symbol shows: the space's name beside its symbol
    // in its colour. Managed, for the drag's icon to hold.
    Gtk::Widget* makeDragPreview() const;

private:
    void refresh();
    std::string accentClass() const;

    std::shared_ptr<Space> space_;
    bool isCurrent_ = false;
    bool isDot_ = false;
    std::string positionText_;
    std::string accentClass_;
    Gtk::Box content_;
    Gtk::Image image_;
    Gtk::Box dot_;
    std::unique_ptr<PointerHover> hover_;
    std::unique_ptr<SpaceMenu> menu_;
    Connection spaceConnection_;
};

} // namespace tavro
