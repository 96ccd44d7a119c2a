#include "sidebar/SpaceSymbol.h"

#include "design/AccessibleState.h"
#include "design/IconCatalogue.h"
#include "design/PointerHover.h"
#include "sidebar/SidebarDragPreview.h"
#include "sidebar/SidebarDragSource.h"
#include "sidebar/SpaceMenu.h"
#include "store/Space.h"
#include "store/SpaceTheme.h"

namespace tavro {

SpaceSymbol::SpaceSymbol(std::shared_ptr<WindowState> window, std::shared_ptr<Space> space, std::function<void()> action)
    : QuietControl(6)
    , space_(std::move(space))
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
    set_child(content_);
    signal_clicked().connect(std::move(action));
    menu_ = std::make_unique<SpaceMenu>(std::move(window), space_, *this);
    hover_ = std::make_unique<PointerHover>(*this);
    hover_->hoverChanged.connect([this] { setHovered(hover_->isHovered()); });
    spaceConnection_ = space_->changed.connect([this] { refresh(); });
    refresh();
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

std::string SpaceSymbol::accentClass() const
{
    auto theme = SpaceTheme::fromText(space_->colorName());
    return "space-accent-" + std::string(theme.colors.front().rawValue());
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

void SpaceSymbol::refresh()
{
    set_size_request(isDot_ ? dotWidth : symbolWidth, height);
    image_.set_visible(!isDot_);
    dot_.set_visible(isDot_);
    // Set again only when they change: a new icon is looked up and measured
    // afresh, and a new tooltip asks the display where the pointer is.
    if (auto icon = iconName(); image_.get_icon_name().raw() != icon)
        image_.set_from_icon_name(icon);
    std::string accent = accentClass();
    if (accent != accentClass_) {
        if (!accentClass_.empty())
            remove_css_class(accentClass_);
        add_css_class(accent);
        accentClass_ = accent;
    }
    // A lit symbol is drawn in the space's colour; a dot always is.
    if (isCurrent_)
        add_css_class("current");
    else
        remove_css_class("current");
    if (get_tooltip_text().raw() != space_->name())
        set_tooltip_text(space_->name());
    setAccessibleLabel(*this, space_->name());
    setAccessibleDescription(*this, positionText_);
    gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_SELECTED, gboolean(isCurrent_), -1);
}

} // namespace tavro
