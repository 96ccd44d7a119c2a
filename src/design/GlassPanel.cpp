/*
 * Parents a single child laid out by a bin layout, and switches one style class between glass and
 * opaque whenever the look, the environment or the panel's mapping changes.
 */
#include "design/GlassPanel.h"

#include "design/ChildWidgets.h"
#include "design/CornerRadius.h"
#include "design/KitEnvironment.h"
#include "design/KitLook.h"

#include <gtkmm/binlayout.h>

namespace tavro {

GlassPanel::GlassPanel(double cornerRadius)
{
    set_layout_manager(Gtk::BinLayout::create());
    add_css_class("glass-panel");
    setCornerRadius(*this, cornerRadius);
    KitEnvironment::setOnFloatingSurface(*this, true);
    signal_destroy().connect([this] {
        // Cleared before unparenting, so that child() never returns a widget the panel has let go.
        child_ = nullptr;
        ChildWidgets::unparentChildren(*this);
    });
    environmentConnection_ = KitEnvironment::changed().connect([this](Gtk::Widget&) { updateForm(); });
    lookConnection_ = KitLook::changed().connect(sigc::mem_fun(*this, &GlassPanel::updateForm));
    updateForm();
}

GlassPanel::~GlassPanel()
{
    // Both handlers capture this panel, so they must end before it does.
    environmentConnection_.disconnect();
    lookConnection_.disconnect();
    ChildWidgets::unparentChildren(*this);
}

void GlassPanel::setChild(Gtk::Widget* child)
{
    ChildWidgets::setChild(*this, child_, child);
}

void GlassPanel::updateForm()
{
    bool opaque = KitLook::drawsGlassOpaque() || KitEnvironment::drawsOpaqueGlass(*this);
    if (opaque == opaque_)
        return;
    opaque_ = opaque;
    if (opaque_)
        add_css_class("opaque");
    else
        remove_css_class("opaque");
}

void GlassPanel::on_map()
{
    // The constructor ran before the panel had a parent, so the form is worked out again once it
    // is in place.
    updateForm();
    Gtk::Widget::on_map();
}

} // namespace tavro
