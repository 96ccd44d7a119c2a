// The keyboard commands of a browser window, as actions of its toplevel:
// "win.new-tab" (Ctrl+T) opens the command bar for a new tab, and
// "win.reload", "win.stop", "win.back" and "win.forward" act on the page in
// front of the window. A page command is enabled only while that page allows
// it and no Library covers it; the key of a disabled command goes on to the
// page. The actions live as long as the toplevel.
#pragma once

#include "app/PageCommandGate.h"
#include "platform/Connection.h"

#include <memory>
#include <vector>

typedef struct _GtkApplication GtkApplication;
typedef struct _GtkWindow GtkWindow;
typedef struct _GActionMap GActionMap;
typedef struct _GSimpleAction GSimpleAction;

namespace tavro {

class SelectedPage;
class WindowState;

class WindowActions {
public:
    static constexpr const char* newTab = "new-tab";
    static const char* actionName(PageCommandGate::Command);

    // Gives the toplevel its actions; they go with it.
    static void install(GtkWindow*, std::shared_ptr<WindowState>);
    // The keys of the window actions, once for the application.
    static void setAccelerators(GtkApplication*);

    // Adds the actions to the map (the toplevel's own, or a test's).
    WindowActions(GActionMap*, std::shared_ptr<WindowState>);
    ~WindowActions();
    WindowActions(const WindowActions&) = delete;
    WindowActions& operator=(const WindowActions&) = delete;

    // Brings each page command's enabling up to date.
    void refresh();

private:
    std::shared_ptr<WindowState> window_;
    std::unique_ptr<SelectedPage> front_;
    std::vector<GSimpleAction*> pageActions_; // a reference each: the toplevel lets go of its own first
    Connection libraryConnection_;
};

} // namespace tavro
