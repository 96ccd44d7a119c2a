#include "sidebar/SidebarDropArea.h"

#include "platform/GObjectRef.h"
#include "platform/Scheduler.h"
#include "sidebar/EdgeAutoscroller.h"
#include "sidebar/SidebarDragSource.h"
#include "store/SidebarDragItem.h"
#include "window/SidebarDragSession.h"
#include "window/WindowState.h"

#include <gtk/gtk.h>
#include <gtkmm/widget.h>

#include <algorithm>

namespace tavro {

namespace {

struct AreaState {
    std::unique_ptr<SidebarDropDelegate> delegate;
    std::shared_ptr<EdgeAutoscroller> autoscroller;
    std::function<ListScroll()> readScroll;
    std::function<void(double)> scrollTo;
    // The last report of the drag over the area, tracked again after every
    // autoscroll step.
    SidebarDropPoint lastPoint;
    SidebarDropInfo lastInfo;
    bool isInside = false;
    // The toolkit's target keeps the drop it met from its enter to its leave,
    // and GTK 4.8 can leave it holding one long over: the leave walks from
    // where the pointer is when it comes, and an area hidden by the drop (the
    // pinned grid's strip) has moved the pointer away from itself and its
    // ancestors without one. Such a target refuses the next drag that comes
    // its way, so it is replaced once its drag has ended.
    GtkWidget* area = nullptr; // the state lives on it
    GtkEventController* target = nullptr; // owned by the area
    GdkDrop* heldDrop = nullptr; // kept alive by the target while set

    void pointer(std::optional<SidebarDropPoint> point)
    {
        if (!readScroll)
            return;
        if (!point) {
            if (autoscroller)
                autoscroller->stop();
            return;
        }
        if (!autoscroller) {
            autoscroller = std::make_shared<EdgeAutoscroller>(scheduleOnMainLoop, readScroll, scrollTo, [this] {
                if (isInside)
                    delegate->track(lastPoint, lastInfo);
            });
        }
        autoscroller->pointerY = point->y;
        if (!autoscroller->isStepPending())
            autoscroller->schedule();
    }

    GdkDragAction report(GdkDrop* drop, double x, double y)
    {
        isInside = true;
        lastPoint = { x, y };
        lastInfo = SidebarDropArea::infoOf(drop);
        delegate->track(lastPoint, lastInfo);
        auto offered = gdk_drop_get_actions(drop);
        auto preferred = lastInfo.offersSidebarItem ? GDK_ACTION_MOVE : GDK_ACTION_COPY;
        if (offered & preferred)
            return preferred;
        return GdkDragAction(offered & (GDK_ACTION_COPY | GDK_ACTION_MOVE));
    }
};

std::vector<AreaState*>& liveAreas()
{
    // Never destroyed: widgets may go after the program's statics.
    static auto* areas = new std::vector<AreaState*>;
    return *areas;
}

void renewTargetsHolding(std::function<bool(GdkDrop*)> ended);

gboolean onAccept(GtkDropTargetAsync*, GdkDrop* drop, gpointer data)
{
    // Asked on every enter, with the drop already kept, whatever the answer.
    static_cast<AreaState*>(data)->heldDrop = drop;
    auto info = SidebarDropArea::infoOf(drop);
    return info.offersSidebarItem || info.offersLink;
}

GdkDragAction onEnterOrMotion(GtkDropTargetAsync*, GdkDrop* drop, double x, double y, gpointer data)
{
    return static_cast<AreaState*>(data)->report(drop, x, y);
}

void onLeave(GtkDropTargetAsync*, GdkDrop*, gpointer data)
{
    auto state = static_cast<AreaState*>(data);
    state->heldDrop = nullptr;
    state->isInside = false;
    state->delegate->exited();
}

gboolean onDrop(GtkDropTargetAsync* target, GdkDrop* drop, double x, double y, gpointer data)
{
    auto state = static_cast<AreaState*>(data);
    state->isInside = false;
    // GTK 4.8 sends no leave after a drop it handed over, so the area would
    // keep the toolkit's drop frame until a later drag crossed it.
    if (auto* widget = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(target)))
        gtk_widget_unset_state_flags(widget, GTK_STATE_FLAG_DROP_ACTIVE);
    auto info = SidebarDropArea::infoOf(drop);
    auto action = info.offersSidebarItem ? GDK_ACTION_MOVE : GDK_ACTION_COPY;
    if (!(gdk_drop_get_actions(drop) & action))
        action = GDK_ACTION_COPY;
    bool reads = false;
    g_object_ref(drop);
    bool taken = state->delegate->performDrop({ x, y }, info,
        [&reads, drop, action](const char* type, size_t limit, auto reply) {
            reads = true;
            g_object_ref(drop);
            SidebarDropArea::read(drop, type, limit, [drop, action, reply](auto bytes) {
                gdk_drop_finish(drop, bytes ? action : GdkDragAction(0));
                g_object_unref(drop);
                reply(std::move(bytes));
            });
        });
    if (!reads)
        gdk_drop_finish(drop, taken ? action : GdkDragAction(0));
    // The drop ends the drag: a target still holding it after this turn
    // holds it in vain (a leave that comes later finds the fresh target and
    // does it no harm).
    scheduleWhenIdle([drop] {
        renewTargetsHolding([drop](GdkDrop* held) { return held == drop; });
        g_object_unref(drop);
    });
    return true;
}

// One read of a drop's data, in chunks, stopped as soon as it passes the limit.
struct DropRead {
    GdkDrop* drop; // a reference of our own
    GInputStream* stream = nullptr; // a reference of our own, once open
    size_t limit;
    std::string data;
    std::function<void(std::optional<std::string>)> reply;

    ~DropRead()
    {
        if (stream)
            g_object_unref(stream);
        g_object_unref(drop);
    }

    static void finish(DropRead* read, std::optional<std::string> result)
    {
        auto reply = std::move(read->reply);
        if (read->stream)
            g_input_stream_close_async(read->stream, G_PRIORITY_DEFAULT, nullptr, nullptr, nullptr);
        delete read;
        reply(std::move(result));
    }

    static void opened(GObject*, GAsyncResult* result, gpointer data)
    {
        auto read = static_cast<DropRead*>(data);
        read->stream = gdk_drop_read_finish(read->drop, result, nullptr, nullptr);
        if (!read->stream)
            return finish(read, std::nullopt);
        next(read);
    }

    static void next(DropRead* read)
    {
        g_input_stream_read_bytes_async(read->stream, 16 * 1024, G_PRIORITY_DEFAULT, nullptr, &DropRead::arrived, read);
    }

    static void arrived(GObject*, GAsyncResult* result, gpointer data)
    {
        auto read = static_cast<DropRead*>(data);
        GBytes* bytes = g_input_stream_read_bytes_finish(read->stream, result, nullptr);
        if (!bytes)
            return finish(read, std::nullopt);
        gsize size = 0;
        auto chunk = static_cast<const char*>(g_bytes_get_data(bytes, &size));
        if (size == 0) {
            g_bytes_unref(bytes);
            return finish(read, std::move(read->data));
        }
        bool tooLong = read->data.size() + size > read->limit;
        if (!tooLong)
            read->data.append(chunk, size);
        g_bytes_unref(bytes);
        if (tooLong)
            return finish(read, std::nullopt);
        next(read);
    }
};

void addTarget(AreaState* state)
{
    const char* types[] = { SidebarDragItem::mimeType, SidebarDragItem::uriListType };
    auto formats = gdk_content_formats_new(types, 2);
    auto target = gtk_drop_target_async_new(formats, GdkDragAction(GDK_ACTION_COPY | GDK_ACTION_MOVE));
    g_signal_connect(target, "accept", G_CALLBACK(onAccept), state);
    g_signal_connect(target, "drag-enter", G_CALLBACK(onEnterOrMotion), state);
    g_signal_connect(target, "drag-motion", G_CALLBACK(onEnterOrMotion), state);
    g_signal_connect(target, "drag-leave", G_CALLBACK(onLeave), state);
    g_signal_connect(target, "drop", G_CALLBACK(onDrop), state);
    state->target = GTK_EVENT_CONTROLLER(target);
    gtk_widget_add_controller(state->area, state->target);
}

void renewTargetsHolding(std::function<bool(GdkDrop*)> ended)
{
    // Leaving may take areas away.
    auto areas = liveAreas();
    for (auto* state : areas) {
        if (std::find(liveAreas().begin(), liveAreas().end(), state) == liveAreas().end())
            continue;
        if (!state->heldDrop || !ended(state->heldDrop))
            continue;
        state->heldDrop = nullptr;
        gtk_widget_remove_controller(state->area, state->target);
        addTarget(state);
        // In the leave's place.
        if (state->isInside) {
            state->isInside = false;
            state->delegate->exited();
        }
    }
}

} // namespace

SidebarDropInfo SidebarDropArea::infoOf(GdkDrop* drop)
{
    auto formats = gdk_drop_get_formats(drop);
    SidebarDropInfo info;
    info.offersSidebarItem = gdk_content_formats_contain_mime_type(formats, SidebarDragItem::mimeType);
    info.offersLink = gdk_content_formats_contain_mime_type(formats, SidebarDragItem::uriListType);
    auto drag = gdk_drop_get_drag(drop);
    info.isOwnDrag = drag && drag == SidebarDragSource::currentDrag();
    return info;
}

void SidebarDropArea::read(GdkDrop* drop, const char* mimeType, size_t limit, std::function<void(std::optional<std::string>)> reply)
{
    auto pending = new DropRead { GDK_DROP(g_object_ref(drop)), nullptr, limit, {}, std::move(reply) };
    const char* types[] = { mimeType, nullptr };
    gdk_drop_read_async(drop, types, G_PRIORITY_DEFAULT, nullptr, &DropRead::opened, pending);
}

void SidebarDropArea::attach(Gtk::Widget& area, std::shared_ptr<WindowState> window, Options options)
{
    auto state = new AreaState;
    state->area = area.gobj();
    state->readScroll = std::move(options.readScroll);
    state->scrollTo = std::move(options.scrollTo);
    state->delegate = std::make_unique<SidebarDropDelegate>(std::move(window), std::move(options.owns),
        [state](auto point) { state->pointer(point); }, std::move(options.target), SidebarDragSession::shared());
    g_object_set_data_full(G_OBJECT(area.gobj()), "tavro-sidebar-drop-area", state, [](gpointer data) {
        auto state = static_cast<AreaState*>(data);
        if (state->autoscroller)
            state->autoscroller->stop();
        std::erase(liveAreas(), state);
        delete state;
    });

    addTarget(state);
    liveAreas().push_back(state);
}

void SidebarDropArea::dragEnded(GdkDrag* drag)
{
    // After the drag's own turn, which may be the one of its drop.
    scheduleWhenIdle([drag = GRef<GdkDrag>::retain(drag)] {
        renewTargetsHolding([&drag](GdkDrop* held) { return gdk_drop_get_drag(held) == drag.get(); });
    });
}

} // namespace tavro
