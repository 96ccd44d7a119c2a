// The bridge between a browser window's toplevel and its state: it reports
// the window's closing, its entering and leaving full screen (and whether it
// entered before it was first shown, as a window restored into full screen
// does) and its becoming the active window, and it keeps the window's
// background opaque except in the see-through style outside full screen on
// a compositing desktop. Its size changes go to the registry's record of the
// open windows.
#pragma once

#include <functional>
#include <memory>
#include <gtk/gtk.h>

typedef struct _GtkWindow GtkWindow;
typedef struct _GParamSpec GParamSpec;
typedef struct _GObject GObject;

namespace tavro {

class WindowChrome {
public:
    // Watches the window; it must outlive this chrome (the browser window
    // owns both and lets the chrome go first).
    explicit WindowChrome(GtkWindow*);
    ~WindowChrome();
    WindowChrome(const WindowChrome&) = delete;
    WindowChrome& operator=(const WindowChrome&) = delete;

    // Asked for before the window is destroyed.
    std::function<void()> onClose;
    std::function<void(bool entering, bool whileInvisible)> onFullScreenChange;
    std::function<void()> onBecomeKey;
    std::function<void(int width, int height)> onResize;
    // Tells `onResize` the size the window has now: the size it was given
    // before this chrome watched it is no change, and a window never
    // resized would otherwise be recorded without one.
    void reportSize();

    void setOpaque(bool);
    bool isOpaque() const { return isOpaque_; }
    // The window's background lets the desktop through only where the
    // display composites windows.
    static bool canBeSeeThrough(GtkWindow*);

    // The window asks to close; true keeps it open (nothing here does).
    bool closeRequested();

private:
    static gboolean onCloseRequest(GtkWindow*, gpointer self);
    static void onFullscreenedChanged(GObject*, GParamSpec*, gpointer self);
    static void onActiveChanged(GObject*, GParamSpec*, gpointer self);
    static void onSizeChanged(GObject*, GParamSpec*, gpointer self);
    static void onMapped(GtkWindow*, gpointer self);
    void applyOpacity();

    GtkWindow* window_; // not owned: see the constructor
    bool isOpaque_ = true;
    bool hasClosed_ = false;
    bool lastFullScreen_ = false;
    // The first report runs on a later turn; it holds this weakly.
    std::shared_ptr<bool> liveness_ = std::make_shared<bool>(true);
};

} // namespace tavro
