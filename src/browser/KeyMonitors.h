// The three keys that work in a browser window whatever holds the keyboard
// focus, even a web page or a text field: Escape, Ctrl+S (show or hide the
// sidebar) and Ctrl+Alt+Down/Up (next or previous tab). One key controller
// in the capture phase of the window's own toplevel sees each key before the
// focus widget does; the browser window decides what each key does through
// the three closures. Keys of other windows never reach it.
//
// The engine hands a key press the page did not use back to the window, the
// very same press again. Tab past a page's last element (or Shift+Tab before
// its first) is such a press, and the page has already moved the focus out
// of itself by then: that press, given back, is swallowed, so that one Tab
// moves the focus once.
#pragma once

#include "window/EscapeFocus.h"

#include <gdk/gdk.h>

#include <functional>
#include <optional>
#include <set>
#include <utility>
#include <gtk/gtk.h>

typedef struct _GtkWindow GtkWindow;
typedef struct _GtkWidget GtkWidget;

namespace tavro {

class KeyMonitors {
public:
    enum class Rule {
        passOn,
        escape,
        toggleSidebar,
        // Ctrl+S held down: swallowed, nothing toggles again.
        swallowRepeat,
        stepForward,
        stepBackward,
    };

    // The rule for a key press. Only Shift, Ctrl, Alt and Super are looked
    // at; Caps Lock, Num Lock and the like are not.
    static Rule ruleFor(guint keyval, GdkModifierType, bool isRepeat);

    // The CSS class of the Library's search field, which Escape treats apart.
    static constexpr const char* librarySearchClass = "library-search-field";
    // Where the focus is, read from the focus widget; `composing` is whether
    // an input method has text in preparation there.
    static EscapeFocus escapeFocus(GtkWidget* focus, bool composing);

    // Installs the controller on the window; it goes with the window.
    explicit KeyMonitors(GtkWindow*);
    ~KeyMonitors();
    KeyMonitors(const KeyMonitors&) = delete;
    KeyMonitors& operator=(const KeyMonitors&) = delete;

    // Given where the focus is, whether Escape was used (else it goes on to
    // the focus widget).
    std::function<bool(const EscapeFocus&)> onEscape;
    std::function<void()> onToggle;
    std::function<void(bool forward)> onStep;

    // Runs the rule for a key press as the controller does; true swallows it.
    // `time` is the press's event time (0: not known).
    bool handleKeyPress(guint keyval, guint keycode, GdkModifierType, guint32 time = 0);
    void handleKeyRelease(guint keycode);

private:
    static gboolean onKeyPressed(GtkEventControllerKey*, guint keyval, guint keycode, GdkModifierType, gpointer self);
    static void onKeyReleased(GtkEventControllerKey*, guint keyval, guint keycode, GdkModifierType, gpointer self);
    static void onFocusChanged(GObject*, GParamSpec*, gpointer self);
    static void onPreeditChanged(GtkWidget*, const char* preedit, gpointer self);
    void watchFocus();

    GtkWindow* window_; // not owned: the window owns the controller, and the browser window owns both
    GtkEventController* controller_ = nullptr; // owned by the window
    gulong focusHandler_ = 0;
    GtkWidget* composingText_ = nullptr; // a weak pointer to the focused text widget
    gulong preeditHandler_ = 0;
    bool composing_ = false;
    // Keys down now, by hardware code: a press of a key already down is the
    // keyboard's auto-repeat.
    std::set<guint> keysDown_;
    // The last press seen while a page held the focus, by time and hardware
    // code: the same pair again is that press given back.
    std::optional<std::pair<guint32, guint>> pagePress_;
};

} // namespace tavro
