/*
 * Turns GTK signals of one window into calls of the owner's callbacks, and a CSS class into the
 * window's see-through look. The static handlers receive the chrome as their user data and pass
 * control to its members. Full screen and active state are also reported once from an idle
 * callback, after construction, so the owner has time to set the callbacks. An unset callback is
 * skipped.
 */
#include "browser/WindowChrome.h"

#include <glibmm/main.h>
#include <gtk/gtk.h>

namespace tavro {

WindowChrome::WindowChrome(GtkWindow* window)
    : window_(window)
{
    g_signal_connect(window_, "close-request", G_CALLBACK(onCloseRequest), this);
    g_signal_connect(window_, "notify::fullscreened", G_CALLBACK(onFullscreenedChanged), this);
    g_signal_connect(window_, "notify::is-active", G_CALLBACK(onActiveChanged), this);
    g_signal_connect(window_, "notify::default-width", G_CALLBACK(onSizeChanged), this);
    g_signal_connect(window_, "notify::default-height", G_CALLBACK(onSizeChanged), this);
    g_signal_connect(window_, "map", G_CALLBACK(onMapped), this);
    // A window made full screen before it was first shown (restored so)
    // reports that on the first turn after it is set up, like any other.
    lastFullScreen_ = gtk_window_is_fullscreen(window_);
    // The idle callback isn't cancelled on destruction, so it can run after the chrome is gone;
    // the weak pointer has then expired and nothing of `this` is touched.
    Glib::signal_idle().connect_once([this, alive = std::weak_ptr<bool>(liveness_)] {
        if (!alive.lock())
            return;
        bool fullScreen = gtk_window_is_fullscreen(window_);
        if (onFullScreenChange)
            onFullScreenChange(fullScreen, !gtk_widget_get_mapped(GTK_WIDGET(window_)));
        if (gtk_window_is_active(window_) && onBecomeKey)
            onBecomeKey();
    });
}

WindowChrome::~WindowChrome()
{
    // All the handlers were connected with `this` as data, so one call removes them; the window
    // must still exist here.
    g_signal_handlers_disconnect_by_data(window_, this);
}

bool WindowChrome::closeRequested()
{
    // The flag is set before the callback runs, so a second close request, even one made from
    // within `onClose`, doesn't report again.
    if (!hasClosed_) {
        hasClosed_ = true;
        if (onClose)
            onClose();
    }
    // False lets GTK's default handling go on and destroy the window.
    return false;
}

gboolean WindowChrome::onCloseRequest(GtkWindow*, gpointer self)
{
    return static_cast<WindowChrome*>(self)->closeRequested();
}

void WindowChrome::onFullscreenedChanged(GObject*, GParamSpec*, gpointer self)
{
    auto* chrome = static_cast<WindowChrome*>(self);
    bool fullScreen = gtk_window_is_fullscreen(chrome->window_);
    // Only a real change passes: with the last state true, a notification that still reads true is
    // dropped.
    if (fullScreen == chrome->lastFullScreen_)
        return;
    chrome->lastFullScreen_ = fullScreen;
    bool whileInvisible = fullScreen && !gtk_widget_get_mapped(GTK_WIDGET(chrome->window_));
    if (chrome->onFullScreenChange)
        chrome->onFullScreenChange(fullScreen, whileInvisible);
}

void WindowChrome::onActiveChanged(GObject*, GParamSpec*, gpointer self)
{
    auto* chrome = static_cast<WindowChrome*>(self);
    if (gtk_window_is_active(chrome->window_) && chrome->onBecomeKey)
        chrome->onBecomeKey();
}

void WindowChrome::onSizeChanged(GObject*, GParamSpec*, gpointer self)
{
    auto* chrome = static_cast<WindowChrome*>(self);
    // Full screen and maximised sizes are not the window's own.
    if (gtk_window_is_fullscreen(chrome->window_) || gtk_window_is_maximized(chrome->window_))
        return;
    chrome->reportSize();
}

void WindowChrome::reportSize()
{
    // The default size is the window's own: GTK leaves it alone while the
    // window is full screen or maximised.
    int width = 0, height = 0;
    gtk_window_get_default_size(window_, &width, &height);
    // A dimension without a default isn't positive, so a size such as 800 by 0 is not reported.
    if (onResize && width > 0 && height > 0)
        onResize(width, height);
}

void WindowChrome::onMapped(GtkWindow*, gpointer self)
{
    // Compositing is checked again at each mapping, since `setOpaque` returns early when its value
    // is unchanged.
    static_cast<WindowChrome*>(self)->applyOpacity();
}

bool WindowChrome::canBeSeeThrough(GtkWindow* window)
{
    auto* display = gtk_widget_get_display(GTK_WIDGET(window));
    return display && gdk_display_is_composited(display) && gdk_display_is_rgba(display);
}

void WindowChrome::setOpaque(bool opaque)
{
    if (opaque == isOpaque_)
        return;
    isOpaque_ = opaque;
    applyOpacity();
}

void WindowChrome::applyOpacity()
{
    bool seeThrough = !isOpaque_ && canBeSeeThrough(window_);
    if (seeThrough)
        gtk_widget_add_css_class(GTK_WIDGET(window_), "see-through");
    else
        gtk_widget_remove_css_class(GTK_WIDGET(window_), "see-through");
}

} // namespace tavro
