#include "design/ControlSurface.h"

#include "design/BinLayout.h"
#include "design/CornerRadius.h"
#include "design/KitEnvironment.h"

namespace tavro {

namespace {

const char* lookClass(ControlSurfaceLook look)
{
    switch (look) {
    case ControlSurfaceLook::glass:
        return "look-glass";
    case ControlSurfaceLook::standIn:
        return "look-stand-in";
    case ControlSurfaceLook::quiet:
        return "look-quiet";
    }
    return "look-quiet";
}

} // namespace

ControlSurface::ControlSurface(double cornerRadius, std::string quietFillClass, const ThemeShadow& shadow)
    : quietFillClass_(std::move(quietFillClass))
{
    add_css_class("control-surface");
    if (const char* shadowClass = shadow.cssClass())
        add_css_class(shadowClass);
    setCornerRadius(*this, cornerRadius);
    add_css_class(lookClass(look_));
    add_css_class(quietFillClass_);
    signal_destroy().connect([this] {
        child_ = nullptr;
        BinLayout::unparentChildren(*this);
    });
    environmentConnection_ = KitEnvironment::changed().connect([this](Gtk::Widget&) { updateLook(); });
}

ControlSurface::~ControlSurface()
{
    environmentConnection_.disconnect();
    BinLayout::unparentChildren(*this);
}

void ControlSurface::setChild(Gtk::Widget* child)
{
    BinLayout::setChild(*this, child_, child);
}

void ControlSurface::updateLook()
{
    ControlSurfaceLook look = chooseControlSurfaceLook(KitEnvironment::windowStyle(*this),
        KitEnvironment::onFloatingSurface(*this), KitEnvironment::drawsOpaqueGlass(*this));
    if (look == look_)
        return;
    remove_css_class(lookClass(look_));
    // The quiet fill belongs to the quiet look alone; the others draw the
    // control floor.
    if (look_ == ControlSurfaceLook::quiet)
        remove_css_class(quietFillClass_);
    look_ = look;
    add_css_class(lookClass(look_));
    if (look_ == ControlSurfaceLook::quiet)
        add_css_class(quietFillClass_);
}

void ControlSurface::on_map()
{
    // Moving into another window or panel changes what is around us.
    updateLook();
    Gtk::Widget::on_map();
}

Gtk::SizeRequestMode ControlSurface::get_request_mode_vfunc() const
{
    return BinLayout::requestMode(child_);
}

void ControlSurface::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
    int& minimumBaseline, int& naturalBaseline) const
{
    BinLayout::measure(child_, orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
}

void ControlSurface::size_allocate_vfunc(int width, int height, int baseline)
{
    BinLayout::allocate(child_, width, height, baseline);
}

} // namespace tavro
