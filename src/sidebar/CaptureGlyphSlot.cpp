/*
 * Wraps one icon button in a widget whose state follows from two inputs, the devices in use and
 * whether the glyph is shown. Both setters store their value and leave the rest to refresh. The
 * devices decide whether the slot takes room at all; the shown flag only decides whether the glyph
 * can be seen and reached.
 */
#include "sidebar/CaptureGlyphSlot.h"

#include "design/AccessibleState.h"
#include "design/ChildWidgets.h"
#include "design/IconButton.h"
#include "design/KitFont.h"

#include <gtkmm/binlayout.h>

namespace tavro {

namespace {

// The badge's glyph is smaller than any kit font: the sidebar's own 8-point
// bold (see sidebar.css).
constexpr KitFont badgeGlyphFont { 8, 700, "capture-glyph-small-font" };

} // namespace

CaptureGlyphSlot::CaptureGlyphSlot(Style style, std::function<void()> stop)
    : style_(style)
    , stop_(std::move(stop))
{
    set_layout_manager(Gtk::BinLayout::create());
    add_css_class("capture-glyph-slot");
    add_css_class(style == Style::row ? "row-style" : "badge-style");
    bool row = style == Style::row;
    glyph_ = Gtk::make_managed<IconButton>("video.fill", "", "", true, row ? 20 : 16, row ? KitFont::label : badgeGlyphFont,
        [this] {
            // Tested again at the click, so a hidden or idle glyph stops nothing; an empty stop
            // function is allowed.
            if (isShown_ && devices_.any() && stop_)
                stop_();
        });
    glyph_->add_css_class("capture-glyph");
    glyph_->set_parent(*this);
    // A child attached with set_parent must be unparented before its parent is finalized, so both
    // this handler and the destructor see to it.
    destroyConnection_ = signal_destroy().connect([this] { ChildWidgets::unparentChildren(*this); });
    refresh();
}

CaptureGlyphSlot::~CaptureGlyphSlot()
{
    ChildWidgets::unparentChildren(*this);
}

void CaptureGlyphSlot::setDevices(CaptureDevices devices)
{
    if (devices == devices_)
        return;
    devices_ = devices;
    refresh();
}

void CaptureGlyphSlot::setShown(bool shown)
{
    if (shown == isShown_)
        return;
    isShown_ = shown;
    refresh();
}

void CaptureGlyphSlot::refresh()
{
    symbol_ = captureSymbol(devices_);
    set_visible(symbol_.has_value());
    if (!symbol_)
        return;
    // The texts below can be dereferenced unchecked because they are none only when neither device
    // is in use, exactly when the symbol is none too.
    glyph_->setSymbol(*symbol_);
    glyph_->setHelp(*captureHelp(devices_));
    glyph_->setLabel(*captureStopTitle(devices_));
    setAccessibleDescription(*glyph_, *capturePhrase(devices_));
    // A hidden glyph keeps its place (the close button shows there on hover)
    // but cannot be clicked or read out.
    if (isShown_)
        remove_css_class("hidden-glyph");
    else
        add_css_class("hidden-glyph");
    set_can_target(isShown_);
    glyph_->set_can_focus(isShown_);
    setHiddenFromAccessibility(*this, !isShown_);
}

} // namespace tavro
