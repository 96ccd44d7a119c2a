#include "sidebar/SidebarDragSource.h"

#include "platform/GObjectRef.h"
#include "sidebar/SidebarDropArea.h"
#include "sidebar/SpringMotion.h"
#include "store/SidebarDragItem.h"
#include "window/SidebarDragSession.h"

#include <gdkmm/contentprovider.h>
#include <glibmm/bytes.h>
#include <glibmm/main.h>
#include <gtkmm/dragicon.h>
#include <gtkmm/dragsource.h>
#include <gtkmm/eventcontrollerlegacy.h>
#include <gtkmm/widgetpaintable.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace tavro {

namespace {

// Held from the drag's start to its end, so that a pointer compare with a
// drop's drag never meets a freed and reused object.
Glib::RefPtr<Gdk::Drag>& heldDrag()
{
    static Glib::RefPtr<Gdk::Drag> drag;
    return drag;
}

const auto anyButton = Gdk::ModifierType::BUTTON1_MASK | Gdk::ModifierType::BUTTON2_MASK
    | Gdk::ModifierType::BUTTON3_MASK | Gdk::ModifierType::BUTTON4_MASK | Gdk::ModifierType::BUTTON5_MASK;

// Whether no mouse button is held once this event has been handled: a
// release still reports its own button as held.
bool leavesNoButtonHeld(const Glib::RefPtr<const Gdk::Event>& event)
{
    auto state = event->get_modifier_state();
    switch (event->get_event_type()) {
    case Gdk::Event::Type::BUTTON_RELEASE: {
        auto button = event->get_button();
        if (button >= 1 && button <= 5)
            state &= ~Gdk::ModifierType(int(Gdk::ModifierType::BUTTON1_MASK) << (button - 1));
        return (state & anyButton) == Gdk::ModifierType(0);
    }
    case Gdk::Event::Type::BUTTON_PRESS:
    case Gdk::Event::Type::MOTION_NOTIFY:
    case Gdk::Event::Type::KEY_PRESS:
        return (state & anyButton) == Gdk::ModifierType(0);
    default:
        return false;
    }
}

// The leftover watch: a capturing controller on every window of the program
// that ends the session at the first input arriving with no button held. It
// never consumes the event. Windows opened during the drag have none, as the
// drag's own end is the main path and the watch only a fallback.
CancelFunction installLeftoverWatch(std::function<void()> onIdleInput)
{
    struct Installed {
        Gtk::Window* window; // not owned: tracked, the controller goes with it
        Glib::RefPtr<Gtk::EventControllerLegacy> controller;
    };
    auto installed = std::make_shared<std::vector<Installed>>();
    auto fired = std::make_shared<bool>(false);
    for (auto* window : Gtk::Window::list_toplevels()) {
        auto controller = Gtk::EventControllerLegacy::create();
        controller->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
        controller->signal_event().connect(
            [onIdleInput, fired](const Glib::RefPtr<const Gdk::Event>& event) {
                if (!*fired && leavesNoButtonHeld(event)) {
                    *fired = true;
                    // Ended on the next turn: the session's observers change
                    // widgets, which is no business of an event handler.
                    Glib::signal_idle().connect_once(onIdleInput);
                }
                return false;
            },
            false);
        window->add_controller(controller);
        installed->push_back({ window, controller });
    }
    if (installed->empty())
        return nullptr;
    return [installed] {
        for (auto& each : *installed) {
            if (auto widget = each.controller->get_widget())
                widget->remove_controller(each.controller);
        }
        installed->clear();
    };
}

void ensureLeftoverWatchInstaller()
{
    static bool set = false;
    if (std::exchange(set, true))
        return;
    SidebarDragSession::shared().setLeftoverWatchInstaller(installLeftoverWatch);
}

} // namespace

namespace {

// `preview` empty: the row's own look is the icon.
void attachSource(Gtk::Widget& grip, Gtk::Widget& row, SidebarDragged dragged,
    std::function<std::optional<Url>()> link, SidebarDragSource::Preview preview)
{
    ensureLeftoverWatchInstaller();
    auto source = Gtk::DragSource::create();
    source->set_actions(Gdk::DragAction::MOVE | Gdk::DragAction::COPY);
    // Where the row was grabbed, and its look before it dims.
    struct Grab {
        double x = 0, y = 0;
        Glib::RefPtr<Gdk::Paintable> image;
    };
    auto grab = std::make_shared<Grab>();
    bool showsRow = !preview.make;
    source->signal_prepare().connect(
        [&grip, &row, dragged, link, grab, showsRow](double x, double y) -> Glib::RefPtr<Gdk::ContentProvider> {
            grab->x = x;
            grab->y = y;
            if (showsRow) {
                grip.translate_coordinates(row, x, y, grab->x, grab->y);
                grab->image
                    = std::const_pointer_cast<Gdk::Paintable>(Gtk::WidgetPaintable::create(row)->get_current_image());
            }
            auto& session = SidebarDragSession::shared();
            session.begin(dragged);
            session.installLeftoverWatch();
            auto json = SidebarDragItem { dragged }.json();
            std::vector<Glib::RefPtr<Gdk::ContentProvider>> providers {
                Gdk::ContentProvider::create(SidebarDragItem::mimeType, Glib::Bytes::create(json.data(), json.size())),
            };
            if (auto address = link ? link() : std::nullopt) {
                auto list = uriListFor(*address);
                providers.push_back(
                    Gdk::ContentProvider::create(SidebarDragItem::uriListType, Glib::Bytes::create(list.data(), list.size())));
            }
            return Gdk::ContentProvider::create(providers);
        },
        false);
    // Not owned: the source is the widget's controller and outlives its signals.
    auto* rawSource = source.get();
    source->signal_drag_begin().connect([rawSource, grab, preview](const Glib::RefPtr<Gdk::Drag>& drag) {
        heldDrag() = drag;
        if (preview.make) {
            // The icon's child set here is kept: the source adds its own
            // icon only to a drag icon without one.
            if (auto* shown = preview.make()) {
                Gtk::DragIcon::get_for_drag(drag)->set_child(*shown);
                drag->set_hotspot(preview.hotspotX, preview.hotspotY);
            }
        } else if (grab->image) {
            rawSource->set_icon(grab->image, int(grab->x), int(grab->y));
        }
        grab->image.reset();
    });
    auto finish = [](const Glib::RefPtr<Gdk::Drag>& drag) {
        if (heldDrag() == drag)
            heldDrag().reset();
        SidebarDragSession::shared().end();
        SidebarDropArea::dragEnded(drag->gobj());
    };
    source->signal_drag_end().connect([finish](const Glib::RefPtr<Gdk::Drag>& drag, bool) { finish(drag); });
    source->signal_drag_cancel().connect(
        [finish](const Glib::RefPtr<Gdk::Drag>& drag, Gdk::DragCancelReason) {
            finish(drag);
            return false;
        },
        false);
    grip.add_controller(source);
    SidebarDragSource::attachLifted(row, dragged);
}

} // namespace

void SidebarDragSource::attach(
    Gtk::Widget& grip, Gtk::Widget& row, SidebarDragged dragged, std::function<std::optional<Url>()> link)
{
    attachSource(grip, row, dragged, std::move(link), {});
}

void SidebarDragSource::attach(Gtk::Widget& grip, SidebarDragged dragged, Preview preview)
{
    attachSource(grip, grip, dragged, nullptr, std::move(preview));
}

void SidebarDragSource::attachLifted(Gtk::Widget& widget, SidebarDragged dragged)
{
    // Kept as the widget's own data, so it goes with the widget whoever
    // attached it; the motion only borrows the widget's frame clock.
    struct Lift {
        SpringMotion motion;
        bool isLifted = false;
    };
    auto* lift = new Lift { SpringMotion(widget.gobj(), [&widget](double value) {
        widget.set_opacity(std::clamp(value, liftedOpacity, 1.0));
    }) };
    g_object_set_data_full(
        G_OBJECT(widget.gobj()), "tavro-lift", lift, [](gpointer data) { delete static_cast<Lift*>(data); });
    auto refresh = [&widget, lift, dragged](bool animated) {
        bool isLifted = SidebarDragSession::shared().dragged.get() == std::optional(dragged);
        // The class follows at once: tests and the windows report read it.
        if (isLifted)
            widget.add_css_class("sidebar-lifted");
        else
            widget.remove_css_class("sidebar-lifted");
        // Every row of every window hears each drag begin and end: only a
        // row whose state changes moves.
        if (isLifted == lift->isLifted && animated)
            return;
        lift->isLifted = isLifted;
        lift->motion.moveTo(isLifted ? liftedOpacity : 1, SharedAnimations::settleSpring, animated);
    };
    // The session outlives every row: the connection goes with the widget.
    SidebarDragSession::shared().dragged.changed.connect(sigc::track_obj([refresh] { refresh(true); }, widget));
    refresh(false);
}

GdkDrag* SidebarDragSource::currentDrag()
{
    return heldDrag() ? heldDrag()->gobj() : nullptr;
}

} // namespace tavro
