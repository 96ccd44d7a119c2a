// The Appearance pane: the window style tiles, the sidebar's side, the list
// of spaces with their colour themes, each with "Edit…", which opens the
// space editor beside it for that one space while the model's edited space
// is that space, and "Show Setup Again…", which runs the setup on a browser
// window and closes the settings. Styles and sides are written only when the
// person chooses one; every browser window follows them through the
// appearance preferences.
#pragma once

#include "platform/Connection.h"
#include "platform/Uuid.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/scrolledwindow.h>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace Gtk {
class Label;
}

namespace tavro {

class AppearanceSettingsModel;
class SidebarSidePicker;
class ScrollEdgeFade;
class Space;
class SpaceEditor;
class WindowRegistry;
class WindowStyleTiles;

class AppearanceSettings : public Gtk::Box {
public:
    static constexpr int spaceRowHeight = 36;

    AppearanceSettings(std::shared_ptr<AppearanceSettingsModel>, std::shared_ptr<WindowRegistry>);
    ~AppearanceSettings() override;

    WindowStyleTiles& tiles() { return *tiles_; }
    SidebarSidePicker& sidePicker() { return *sidePicker_; }
    AppearanceSettingsModel& model() { return *model_; }
    // The space list's height for that many spaces (1 to 6 rows shown).
    static int spaceListHeight(size_t spaces);
    // The "Edit…" button of a space's row, if the space is listed.
    Gtk::Button* editButton(const Uuid& spaceID) const;
    // The space list's scroller, and its ends' fade while they are cut off.
    Gtk::ScrolledWindow& spaceScroller() { return *spaceScroller_; }
    ScrollEdgeFade& spaceFade() { return *spaceFade_; }
    // The space editor shown now, if any.
    SpaceEditor* editor() const { return editor_.get(); }
    // Whether an editor closes when its window loses the focus or a click
    // lands outside it (the default). Tests that share the display with
    // other programs' windows keep it open.
    void setEditorAutohide(bool autohide) { editorAutohide_ = autohide; }

private:
    void showSpaces();
    void showSetupAgain();
    void spaceScrollChanged();
    void refreshEditor();
    void openEditor(const std::shared_ptr<Space>&, Gtk::Button& anchor);
    void closeEditor();
    void dropClosedEditors();

    std::shared_ptr<AppearanceSettingsModel> model_;
    std::shared_ptr<WindowRegistry> registry_;
    WindowStyleTiles* tiles_ = nullptr;
    SidebarSidePicker* sidePicker_ = nullptr;
    Gtk::Label* transparencyNote_ = nullptr;
    // Owned by GTK: the fade holds the scroller, which holds the rows.
    Gtk::ScrolledWindow* spaceScroller_ = nullptr;
    ScrollEdgeFade* spaceFade_ = nullptr;
    Gtk::Box* spaceRows_ = nullptr;
    std::map<Uuid, Gtk::Button*> editButtons_; // owned by GTK as rows of the list
    // The editor is the pane's own popover, not a row's: rows are made
    // anew whenever a space changes, the editor's own save included.
    std::unique_ptr<SpaceEditor> editor_;
    std::optional<Uuid> editorSpaceID_;
    bool editorAutohide_ = true;
    // Editors on their way out, kept until their popover has closed.
    std::vector<std::unique_ptr<SpaceEditor>> closing_;
    std::vector<Connection> connections_;
    Connection idle_;
};

} // namespace tavro
