/*
 * Builds a square button around one themed image and keeps its enabled state, keyboard focus and
 * hover class in step. A click runs the stored action, while pointer and environment changes feed
 * the two update methods. Both methods recompute from current state, so they can be called at any
 * time once construction has finished.
 */
#include "design/IconButton.h"

#include "design/IconCatalogue.h"
#include "design/KitEnvironment.h"
#include "design/Tooltip.h"

#include <cmath>

namespace tavro {

IconButton::IconButton(std::string symbol, std::string help, std::string label, bool isEnabled, double size,
    const KitFont& font, std::function<void()> action)
    : action_(std::move(action)), enabled_(isEnabled)
{
    add_css_class("icon-button");
    set_size_request(static_cast<int>(std::lround(size)), static_cast<int>(std::lround(size)));
    set_halign(Gtk::Align::CENTER);
    set_valign(Gtk::Align::CENTER);
    image_ = Gtk::make_managed<Gtk::Image>();
    image_->set_pixel_size(iconPixelSize(font));
    set_child(*image_);
    setSymbol(symbol);
    setHelp(help);
    setLabel(label);
    set_sensitive(enabled_);

    // The action runs only while enabled; an insensitive button cannot be
    // clicked anyway, this also covers an action that disables its button.
    signal_clicked().connect([this] {
        if (enabled_ && action_)
            action_();
    });
    pointer_ = std::make_unique<PointerHover>(*this);
    pointer_->hoverChanged.connect(sigc::mem_fun(*this, &IconButton::updateHoverClass));
    environmentConnection_ = KitEnvironment::watch(*this, [this] { updateFocusability(); });
    // The button has no parent yet, so this can only find the default; on_map reads again once it
    // is placed.
    updateFocusability();
}

IconButton::~IconButton()
{
    // The reaction captures this and is stored with the underlying GTK widget, so it must not
    // outlast this object.
    environmentConnection_.disconnect();
}

int IconButton::iconPixelSize(const KitFont& font)
{
    // 13 points gives 16 pixels; 12 gives 14.77, rounded to 15.
    return static_cast<int>(std::lround(font.size * 16.0 / 13.0));
}

void IconButton::setSymbol(const std::string& symbol)
{
    image_->set_from_icon_name(iconNameForSymbol(symbol));
}

void IconButton::setHelp(const std::string& help)
{
    setTooltipText(*this, help);
}

void IconButton::setLabel(const std::string& label)
{
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
}

void IconButton::setEnabled(bool enabled)
{
    if (enabled_ == enabled)
        return;
    // Stored first, since both updates below read it.
    enabled_ = enabled;
    set_sensitive(enabled_);
    updateFocusability();
    updateHoverClass();
}

void IconButton::setAction(std::function<void()> action)
{
    action_ = std::move(action);
}

bool IconButton::isHovered() const
{
    return enabled_ && pointer_->isHovered();
}

void IconButton::updateFocusability()
{
    set_focusable(enabled_ && KitEnvironment::rowControlsTakeKeyboard(*this));
}

void IconButton::updateHoverClass()
{
    if (isHovered())
        add_css_class("hovered");
    else
        remove_css_class("hovered");
}

// Moving to another parent triggers no watch reaction, so focusability is read again at each
// mapping.
void IconButton::on_map()
{
    updateFocusability();
    Gtk::Button::on_map();
}

} // namespace tavro
