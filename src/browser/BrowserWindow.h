// The content of one browser window, back to front: the window's backdrop,
// the title-bar strip, the page card with the command bar and the Library
// over it, the gutter toggle and the peek strip of a hidden sidebar, the
// sidebar frame, and the window buttons. It lays them out for the window's
// sidebar layout and style, asks for the delete-space confirmation, and
// decides what the window-wide keys do. It changes no model data itself:
// every action goes through the window state.
#pragma once

#include "platform/Connection.h"
#include "store/WindowStyle.h"
#include "window/EscapeFocus.h"
#include "window/PageInsets.h"
#include "window/SidebarLayout.h"

#include <gtkmm/overlay.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _GtkWindow GtkWindow;

namespace tavro {

class CommandBarView;
class FaviconStore;
class GutterSidebarToggle;
class KeyMonitors;
class LibraryPanel;
class PagePane;
class SeeThroughSurface;
class SidebarFrame;
class SidebarPeekEdge;
class SidebarView;
class Space;
class SpaceBackdrop;
class SpaceEditorPresenter;
class SpaceSwipeColor;
class SpringValue;
class TitleBarArea;
class WindowChrome;
class WindowState;

class BrowserWindow : public Gtk::Overlay {
public:
    // The sidebar and the command bar show site icons from `favicons`.
    BrowserWindow(std::shared_ptr<WindowState>, std::shared_ptr<FaviconStore> favicons);
    ~BrowserWindow() override;

    const std::shared_ptr<WindowState>& window() const { return window_; }

    // Hooks the chrome and the key monitors to the toplevel the content is
    // shown in; they go with this view.
    void attach(GtkWindow*);
    // Lets go of the toplevel before it goes.
    void detach();

    // The style drawn: solid while the desktop reduces transparency, else
    // the person's choice.
    WindowStyle effectiveStyle() const;
    SidebarLayout layout() const;
    PageInsets pageInsets() const;
    // The page card's insets as laid out now (they move with a spring).
    PageInsets shownPageInsets() const;

    PagePane& pagePane() const { return *pagePane_; }
    SidebarFrame& sidebarFrame() const { return *sidebarFrame_; }
    CommandBarView& commandBarView() const { return *commandBarView_; }
    TitleBarArea& titleBar() const { return *titleBar_; }
    bool showsGutterToggle() const;
    bool showsPeekEdge() const;
    bool showsLibraryScrim() const;
    LibraryPanel* libraryPanel() const { return libraryPanel_; }
    KeyMonitors* keyMonitors() const { return keyMonitors_.get(); }
    WindowChrome* chrome() const { return chrome_.get(); }
    GtkWindow* toplevel() const { return toplevel_; }
    // Shows the space editor the window asks for.
    SpaceEditorPresenter& spaceEditor() const { return *spaceEditor_; }

    // What Escape does here; true when it was used.
    bool handleEscape(const EscapeFocus&);
    // A click on the scrim or a cancel in the command bar.
    void cancelOverlay();

    // The delete-space confirmation's texts.
    static std::string deleteSpaceTitle(const Space*);
    static std::string deleteSpaceMessage(int unpinnedEntries);
    // The confirmation shown now, if any (an AdwMessageDialog).
    GtkWidget* deleteSpaceDialog() const { return deleteDialog_; }

private:
    void relayout();
    void refreshStyle();
    void refreshTheme();
    void refreshDeleteConfirmation();
    void closeDeleteConfirmation();
    void applyInsets(const PageInsets&, bool animated);
    void setMargins(const PageInsets&);
    bool reduceMotion();

    std::shared_ptr<WindowState> window_;
    std::shared_ptr<SpaceSwipeColor> swipe_;
    GtkWindow* toplevel_ = nullptr; // not owned: the window holds this view
    // Owned by GTK as our descendants.
    SpaceBackdrop* backdrop_ = nullptr;
    SeeThroughSurface* seeThrough_ = nullptr;
    TitleBarArea* titleBar_ = nullptr;
    Gtk::Overlay* pageArea_ = nullptr;
    PagePane* pagePane_ = nullptr;
    Gtk::Widget* libraryScrim_ = nullptr;
    // A fresh panel for each opening of the Library, over its scrim.
    LibraryPanel* libraryPanel_ = nullptr;
    std::shared_ptr<FaviconStore> favicons_;
    void refreshLibraryPanel();
    CommandBarView* commandBarView_ = nullptr;
    GutterSidebarToggle* gutterToggle_ = nullptr;
    SidebarPeekEdge* peekEdge_ = nullptr;
    SidebarFrame* sidebarFrame_ = nullptr;
    Gtk::Widget* startControls_ = nullptr;
    Gtk::Widget* endControls_ = nullptr;
    GtkWidget* deleteDialog_ = nullptr; // the dialog's own reference, while shown

    std::unique_ptr<KeyMonitors> keyMonitors_;
    std::unique_ptr<WindowChrome> chrome_;
    std::unique_ptr<SpaceEditorPresenter> spaceEditor_;
    // Where the page card's insets are heading; the margins show it.
    PageInsets targetInsets_ { -1, -1, -1, -1 };
    std::unique_ptr<SpringValue> insetsProgress_;
    PageInsets insetsFrom_;
    std::string tintClass_;
    // The sidebar's pager: the window's tint goes on the parts around it,
    // never on it or its ancestors.
    Gtk::Widget* pager_ = nullptr;
    SidebarView* sidebar_ = nullptr;
    // The holder of the tinted parts under the sidebar.
    Gtk::Widget* tintedParts_ = nullptr;
    std::vector<Connection> connections_;
    // The handler of our disposal; as a member it goes before GTK disposes a
    // widget that is not managed, whose members are gone by then.
    Connection disposal_;
};

} // namespace tavro
