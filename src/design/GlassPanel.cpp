#include "design/GlassPanel.h"

#include "design/BinLayout.h"
#include "design/CornerRadius.h"
#include "design/KitEnvironment.h"
#include "design/KitLook.h"

namespace tavro {

GlassPanel::GlassPanel(double cornerRadius)
{
    add_css_class("glass-panel");
    setCornerRadius(*this, cornerRadius);
    KitEnvironment::setOnFloatingSurface(*this, true);
    signal_destroy().connect([this] {
        child_ = nullptr;
        BinLayout::unparentChildren(*this);
    });
    environmentConnection_ = KitEnvironment::changed().connect([this](Gtk::Widget&) { updateForm(); });
    lookConnection_ = KitLook::changed().connect(sigc::mem_fun(*this, &GlassPanel::updateForm));
    updateForm();
}

GlassPanel::~GlassPanel()
{
    environmentConnection_.disconnect();
    lookConnection_.disconnect();
    BinLayout::unparentChildren(*this);
}

void GlassPanel::setChild(Gtk::Widget* child)
{
    BinLayout::setChild(*this, child_, child);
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
    updateForm();
    Gtk::Widget::on_map();
}

Gtk::SizeRequestMode GlassPanel::get_request_mode_vfunc() const
{
    return BinLayout::requestMode(child_);
}

void GlassPanel::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
    int& minimumBaseline, int& naturalBaseline) const
{
    BinLayout::measure(child_, orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
}

void GlassPanel::size_allocate_vfunc(int width, int height, int baseline)
{
    BinLayout::allocate(child_, width, height, baseline);
}

} // namespace tavro
