// The kit's small square button showing one symbol (close and action buttons
// of cards, tab rows, the sidebar's controls, the Library lists). It brightens
// and fills on hover, fills more while pressed, dims when disabled, shows a
// tooltip, and leaves the keyboard focus chain inside rows that say their
// controls take no keyboard (KitEnvironment::rowControlsTakeKeyboard).
#pragma once

#include "design/KitFont.h"
#include "design/PointerHover.h"

#include <gtkmm/button.h>
#include <gtkmm/image.h>

#include <functional>
#include <memory>
#include <string>

namespace tavro {

class IconButton : public Gtk::Button {
public:
    IconButton(std::string symbol, std::string help, std::string label, bool isEnabled, double size,
        const KitFont& font, std::function<void()> action);
    ~IconButton() override;

    void setSymbol(const std::string& symbol);
    void setHelp(const std::string& help);
    void setLabel(const std::string& label);
    void setEnabled(bool);
    bool isEnabled() const { return enabled_; }
    void setAction(std::function<void()> action);

    // The pointer is over the button; counts as hover only while enabled.
    bool isHovered() const;

    // The symbol's pixel size for a font: symbols are drawn a little larger
    // than the text they sit beside, as a symbol font would be.
    static int iconPixelSize(const KitFont& font);

protected:
    void on_map() override;

private:
    void updateFocusability();
    void updateHoverClass();

    std::function<void()> action_;
    bool enabled_;
    Gtk::Image* image_ = nullptr; // owned by GTK as our child
    std::unique_ptr<PointerHover> pointer_;
    sigc::connection environmentConnection_;
};

} // namespace tavro
