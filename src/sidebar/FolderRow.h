// One folder on a space page: a header (the folder symbol, its name and a
// chevron) and, while the folder is open, its tabs' rows indented below. A
// click on the header opens or closes the folder and saves that at once; a
// double click on the name turns the header into a field for a new name; the
// header's menu renames or deletes the folder.
#pragma once

#include "platform/Connection.h"
#include "platform/Uuid.h"
#include "sidebar/SidebarRowContext.h"

#include <gtkmm/box.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/popovermenu.h>

#include <memory>
#include <optional>
#include <string>

namespace tavro {

class FolderChevron;
class FolderNameField;
class HoverRow;
class KeyedList;
class SidebarFolder;
class TabRow;
class WindowState;

class FolderRow : public Gtk::Box {
public:
    FolderRow(std::shared_ptr<SidebarFolder>, std::shared_ptr<WindowState>, bool inSelectionLayer, SidebarRowContext);
    ~FolderRow() override;

    const std::shared_ptr<SidebarFolder>& folder() const { return folder_; }
    bool isRenaming() const;

    // A click on the header, with the click count of its series and whether
    // it landed on the name.
    void handleClick(int clickCount, bool isOnName);
    void beginRename();
    void toggleExpanded();
    void deleteFolder();
    void endRename(std::optional<std::string> name);

    // Where the row of one of the folder's tabs stands, relative to this row,
    // once every running change has ended; none while the folder is closed.
    std::optional<std::pair<double, double>> settledSpanOfEntry(const Uuid&) const;
    double headerHeight() const;

    HoverRow& header() { return *header_; }
    Gtk::Label& nameLabel() { return *name_; }
    FolderNameField* nameField() { return field_.get(); }
    KeyedList& rows() { return *rows_; }
    FolderChevron& chevron() { return *chevron_; }
    TabRow* tabRow(const Uuid& entryID) const;

private:
    void refreshFolder(bool animated);
    void refreshRows();
    void refreshRenaming();
    void showMenu(double x, double y);

    std::shared_ptr<SidebarFolder> folder_;
    std::shared_ptr<WindowState> window_;
    bool inSelectionLayer_;
    SidebarRowContext context_;

    // Managed widgets, owned by GTK through the row.
    HoverRow* header_ = nullptr;
    Gtk::Box* renameHeader_ = nullptr;
    FolderChevron* chevron_ = nullptr;
    FolderChevron* renameChevron_ = nullptr;
    KeyedList* rows_ = nullptr;
    Gtk::PopoverMenu* menu_ = nullptr;
    Gtk::Label* name_ = nullptr; // managed
    std::unique_ptr<FolderNameField> field_;
    // A field that ended: it may still be inside its own signal, so it goes
    // on the next turn of the main loop.
    std::unique_ptr<FolderNameField> retiredField_;

    // The press that began the click now ending.
    int clickCount_ = 0;
    bool pressedOnName_ = false;

    Connection folderConnection_;
    Connection entriesConnection_;
    Connection editingConnection_;
};

} // namespace tavro
