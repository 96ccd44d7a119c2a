/*
 * Keeps the style classes of a control's background in step with its surroundings. The constructor
 * starts with the quiet look and its fill; updateLook then asks KitEnvironment again whenever the
 * widget is mapped or the environment reports a change, and swaps classes only if the answer
 * differs. The colours themselves come from the style sheet, not from code here.
 */
#include "design/ControlSurface.h"

#include "design/ChildWidgets.h"
#include "design/CornerRadius.h"
#include "design/KitEnvironment.h"

#include <gtkmm/binlayout.h>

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
    set_layout_manager(Gtk::BinLayout::create());
    add_css_class("control-surface");
    if (const char* shadowClass = shadow.cssClass())
        add_css_class(shadowClass);
    setCornerRadius(*this, cornerRadius);
    add_css_class(lookClass(look_));
    add_css_class(quietFillClass_);
    // Clearing child_ first keeps child() from handing out a widget that is about to be let go.
    signal_destroy().connect([this] {
        child_ = nullptr;
        ChildWidgets::unparentChildren(*this);
    });
    environmentConnection_ = KitEnvironment::changed().connect([this](Gtk::Widget&) { updateLook(); });
}

ControlSurface::~ControlSurface()
{
    // The handler captures this, so it must not outlive the object.
    environmentConnection_.disconnect();
    ChildWidgets::unparentChildren(*this);
}

void ControlSurface::setChild(Gtk::Widget* child)
{
    ChildWidgets::setChild(*this, child_, child);
}

void ControlSurface::updateLook()
{
    ControlSurfaceLook look = chooseControlSurfaceLook(KitEnvironment::windowStyle(*this),
        KitEnvironment::onFloatingSurface(*this), KitEnvironment::drawsOpaqueGlass(*this));
    if (look == look_)
        return;
    // The old look's classes must go before look_ is overwritten, since look_ is the record of
    // which ones are on the widget.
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

} // namespace tavro
