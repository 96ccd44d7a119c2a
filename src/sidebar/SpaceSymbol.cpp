#include "sidebar/SpaceSymbol.h"

#include "design/AccessibleState.h"
#include "design/IconCatalogue.h"
#include "design/PointerHover.h"
#include "design/StyleClassSwap.h"
#include "sidebar/SidebarDragPreview.h"
#include "sidebar/SidebarDragSource.h"
#include "sidebar/SpaceMenu.h"
#include "store/BrowserStore.h"
#include "store/Space.h"
#include "store/SpaceTheme.h"
#include "window/SidebarDragSession.h"
#include "window/WindowState.h"

namespace tavro {

SpaceSymbol::SpaceSymbol(std::shared_ptr<WindowState> window, std::shared_ptr<Space> space, std::function<void()> action)
    : QuietControl(6)
    , window_(window)
    , space_(std::move(space))
    , lineOpacity_(line_.gobj(), [this](double opacity) { line_.set_opacity(opacity); })
{
    add_css_class("space-symbol");
    set_has_frame(false);
    set_focus_on_click(false);
    content_.set_halign(Gtk::Align::CENTER);
    content_.set_valign(Gtk::Align::CENTER);
    image_.add_css_class("space-symbol-image");
    image_.set_pixel_size(14);
    dot_.add_css_class("space-dot");
    dot_.set_size_request(6, 6);
    content_.append(image_);
    content_.append(dot_);
    // The highlight lies behind the symbol; the line stands over the cell,
    // placed by hand so that it can stand out into the gap beside it.
    highlight_.add_css_class("space-symbol-highlight");
    highlight_.set_can_target(false);
    content_.set_hexpand(true);
    highlight_.append(content_);
    line_.add_css_class("space-switcher-line");
    line_.set_can_target(false);
    line_.set_can_focus(false);
    setHiddenFromAccessibility(line_, true);
    lineOpacity_.jump(0);
    overlay_.set_child(highlight_);
    overlay_.add_overlay(line_);
    overlay_.signal_get_child_position().connect(sigc::mem_fun(*this, &SpaceSymbol::placeLine), false);
    set_child(overlay_);
    signal_clicked().connect(std::move(action));
    menu_ = std::make_unique<SpaceMenu>(window, space_, *this);
    hover_ = std::make_unique<PointerHover>(*this);
    hover_->hoverChanged.connect([this] { setHovered(hover_->isHovered()); });
    spaceConnection_ = space_->changed.connect([this] { refresh(); });
    storeConnection_ = window->store()->spacesChanged.connect([this] { refreshDrop(); });
    // The session outlives every symbol: the connections go with the symbol.
    auto& session = SidebarDragSession::shared();
    session.hover.changed.connect(sigc::track_obj([this] { refreshDrop(); }, *this));
    session.dragged.changed.connect(sigc::track_obj([this] { refreshDrop(); }, *this));
    refresh();
    refreshDrop();
    // The preview's icon stands under the pointer: it follows the card's
    // edge of 1 and its padding of 8.
    SidebarDragSource::attach(*this, SidebarDragged::space(space_->id()),
        { [this] { return makeDragPreview(); }, 9 + previewIconSide / 2, SidebarDragPreview::height / 2 });
}

SpaceSymbol::~SpaceSymbol() = default;

std::string SpaceSymbol::iconName() const
{
    // Stored symbols keep their own names; only drawing maps them.
    return iconNameForSymbol(space_->symbol());
}

std::string spaceAccentClass(const std::string& colorName)
{
    return "space-accent-" + std::string(SpaceTheme::fromText(colorName).colors.front().rawValue());
}

std::string SpaceSymbol::accentClass() const
{
    return spaceAccentClass(space_->colorName());
}

Gtk::Widget* SpaceSymbol::makeDragPreview() const
{
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name(iconName());
    icon->set_pixel_size(image_.get_pixel_size());
    icon->set_size_request(previewIconSide, previewIconSide);
    icon->add_css_class("space-symbol-image");
    icon->add_css_class(accentClass());
    return Gtk::make_managed<SidebarDragPreview>(*icon, space_->name());
}

void SpaceSymbol::setFacts(bool isCurrent, bool isDot, std::string positionText)
{
    if (isCurrent == isCurrent_ && isDot == isDot_ && positionText == positionText_)
        return;
    isCurrent_ = isCurrent;
    isDot_ = isDot;
    positionText_ = std::move(positionText);
    refresh();
}

void SpaceSymbol::setPlace(SwitcherLayout::Mode mode, bool isFirst, bool isLast)
{
    if (mode == mode_ && isFirst == isFirst_ && isLast == isLast_)
        return;
    mode_ = mode;
    isFirst_ = isFirst;
    isLast_ = isLast;
    overlay_.queue_allocate();
}

void SpaceSymbol::refreshDrop()
{
    auto window = window_.lock();
    auto& session = SidebarDragSession::shared();
    auto hovered = window ? session.hoverTarget(window->id()) : std::nullopt;

    bool isDropTarget = hovered && *hovered == SidebarDropTarget::space(space_->id());
    if (isDropTarget != isDropTarget_) {
        isDropTarget_ = isDropTarget;
        refresh();
    }

    // Only a dragged space of the store colours the line; for anything else
    // it stays clear.
    std::string lineAccent;
    auto dragged = session.dragged.get();
    if (window && dragged && dragged->kind == SidebarDragged::Kind::space) {
        if (auto draggedSpace = window->store()->space(dragged->id))
            lineAccent = spaceAccentClass(draggedSpace->colorName());
    }
    swapStyleClass(line_, lineAccentClass_, lineAccent);

    auto edge = SwitcherLayout::lineEdge(hovered, space_->id());
    if (edge == lineEdge_)
        return;
    lineEdge_ = edge;
    if (edge != SwitcherLayout::LineEdge::none)
        shownEdge_ = edge;
    overlay_.queue_allocate();
    lineOpacity_.animate(edge == SwitcherLayout::LineEdge::none ? 0 : 1, SharedAnimations::settleSpring);
}

bool SpaceSymbol::placeLine(Gtk::Widget* child, Gdk::Rectangle& place)
{
    if (child != &line_)
        return false;
    // A fading line keeps the edge it was shown at.
    auto edge = lineEdge_ == SwitcherLayout::LineEdge::none ? shownEdge_ : lineEdge_;
    double offset = SwitcherLayout::lineOffset(mode_, edge, isFirst_, isLast_);
    int width = overlay_.get_width();
    int x = edge == SwitcherLayout::LineEdge::trailing ? width - lineWidth : 0;
    place.set_x(x + int(offset));
    place.set_y((overlay_.get_height() - lineHeight) / 2);
    place.set_width(lineWidth);
    place.set_height(lineHeight);
    return true;
}

void SpaceSymbol::refresh()
{
    set_size_request(isDot_ ? dotWidth : symbolWidth, height);
    image_.set_visible(!isDot_);
    dot_.set_visible(isDot_);
    // Set again only when they change: a new icon is looked up and measured
    // afresh, and a new tooltip asks the display where the pointer is.
    if (auto icon = iconName(); image_.get_icon_name().raw() != icon)
        image_.set_from_icon_name(icon);
    swapStyleClass(*this, accentClass_, accentClass());
    // A lit symbol is drawn in the space's colour; a dot always is.
    if (isCurrent_)
        add_css_class("current");
    else
        remove_css_class("current");
    // A symbol a drop would go into lights up over its highlight.
    if (isDropTarget_)
        add_css_class("drop-target");
    else
        remove_css_class("drop-target");
    if (get_tooltip_text().raw() != space_->name())
        set_tooltip_text(space_->name());
    setAccessibleLabel(*this, space_->name());
    setAccessibleDescription(*this, positionText_);
    gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_SELECTED, gboolean(isCurrent_), -1);
}

} // namespace tavro
