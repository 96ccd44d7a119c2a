#include "design/ClosedPopoverSurface.h"

namespace tavro {

void releaseSurfaceWhenClosed(GtkPopover* popover)
{
    // At once, not on an idle: the frame that follows the click may make up
    // a motion on the hidden surface before any idle runs. The popover's own
    // object is used, not its wrapper: an earlier handler may have let go of
    // the popover, and the signal holds the object only for its emission.
    g_signal_connect(popover, "closed", G_CALLBACK(+[](GtkPopover* closed, gpointer) {
        auto* widget = GTK_WIDGET(closed);
        if (!gtk_widget_get_visible(widget) && gtk_widget_get_realized(widget))
            gtk_widget_unrealize(widget);
    }), nullptr);
}

} // namespace tavro
