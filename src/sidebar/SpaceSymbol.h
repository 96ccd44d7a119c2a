// One space in the space switcher's strip: the space's symbol, lit in its
// colour while it is the current space, or a dot in its colour when the
// strip is short of room. A click makes the space current; its context menu
// is the space's menu. Dragged, it carries the space (to be put between
// other symbols) and dims meanwhile. While a drag in its window hovers it,
// it lights up over a highlight in its space's colour (an entry or link would
// go into the space), or shows the line at the edge a dragged space would
// drop at.
#pragma once

#include "design/QuietControl.h"
#include "platform/Connection.h"
#include "sidebar/SpaceSwitcherLayout.h"
#include "sidebar/SpringMotion.h"

#include <gtkmm/box.h>
#include <gtkmm/image.h>
#include <gtkmm/overlay.h>

#include <functional>
#include <memory>
#include <string>

namespace tavro {

// The style class that draws in a space's first colour.
std::string spaceAccentClass(const std::string& colorName);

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
    // The insertion line: a capsule this wide and high.
    static constexpr int lineWidth = 2;
    static constexpr int lineHeight = 18;

    SpaceSymbol(std::shared_ptr<WindowState>, std::shared_ptr<Space>, std::function<void()> action);
    ~SpaceSymbol() override;

    void setFacts(bool isCurrent, bool isDot, std::string positionText);
    // The strip's layout and whether this symbol opens or closes it: they
    // decide how far the insertion line stands out.
    void setPlace(SwitcherLayout::Mode, bool isFirst, bool isLast);

    const std::shared_ptr<Space>& space() const { return space_; }
    bool isCurrent() const { return isCurrent_; }
    bool isDot() const { return isDot_; }
    const std::string& positionText() const { return positionText_; }
    // The themed icon drawn for the space's symbol.
    std::string iconName() const;
    const Gtk::Image& image() const { return image_; }
    // A drag in the window hovers the space itself.
    bool isDropTarget() const { return isDropTarget_; }
    // Where the insertion line stands (none: it is hidden), how far it
    // stands out from that edge, and the line itself.
    SwitcherLayout::LineEdge lineEdge() const { return lineEdge_; }
    double lineOffset() const { return SwitcherLayout::lineOffset(mode_, lineEdge_, isFirst_, isLast_); }
    const Gtk::Widget& line() const { return line_; }
    // The accent class of the line's colour: the dragged space's, empty
    // (a clear line) for anything but a space of the store.
    const std::string& lineAccentClass() const { return lineAccentClass_; }
    SpaceMenu& menu() { return *menu_; }
    // What a drag of the symbol shows: the space's name beside its symbol
    // in its colour. Managed, for the drag's icon to hold.
    Gtk::Widget* makeDragPreview() const;

private:
    void refresh();
    void refreshDrop();
    bool placeLine(Gtk::Widget*, Gdk::Rectangle&);
    std::string accentClass() const;

    std::weak_ptr<WindowState> window_;
    std::shared_ptr<Space> space_;
    bool isCurrent_ = false;
    bool isDot_ = false;
    std::string positionText_;
    std::string accentClass_;
    SwitcherLayout::Mode mode_ = SwitcherLayout::Mode::symbols;
    bool isFirst_ = false;
    bool isLast_ = false;
    bool isDropTarget_ = false;
    SwitcherLayout::LineEdge lineEdge_ = SwitcherLayout::LineEdge::none;
    // The edge the line was last drawn at: it keeps its place while it fades.
    SwitcherLayout::LineEdge shownEdge_ = SwitcherLayout::LineEdge::none;
    std::string lineAccentClass_;
    Gtk::Overlay overlay_;
    Gtk::Box highlight_;
    Gtk::Box line_;
    SpringMotion lineOpacity_;
    Gtk::Box content_;
    Gtk::Image image_;
    Gtk::Box dot_;
    std::unique_ptr<PointerHover> hover_;
    std::unique_ptr<SpaceMenu> menu_;
    Connection spaceConnection_;
    Connection storeConnection_;
};

} // namespace tavro
