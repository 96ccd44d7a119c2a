// The Bookmarks section of the Library: the person's bookmarks, newest
// first, filtered by the panel's search text, with a footer that counts them.
// A click opens a bookmark in a new tab in front (Ctrl: behind); a row's
// pencil or the rename key turns the row into a name field, and the edited
// row is the window state's `editingBookmarkID`. After a failed launch read
// nothing here changes a bookmark, since nothing changed could be saved.
#pragma once

#include "library/LibraryRenameDraft.h"
#include "store/LibraryBookmark.h"
#include "store/LibraryKey.h"
#include "store/LibraryListModel.h"
#include "store/ListScroll.h"

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include <memory>
#include <set>
#include <vector>

namespace tavro {

class FaviconStore;
class LibraryRecyclingList;
class LibraryScrollList;
class WindowState;

class LibraryBookmarkList : public Gtk::Box {
public:
    LibraryBookmarkList(std::shared_ptr<WindowState>, std::shared_ptr<FaviconStore>);
    ~LibraryBookmarkList() override;

    void setQuery(const std::string&);
    void handleKey(const LibraryKeyPress&);

    // "1 bookmark", "1,204 bookmarks"; empty without rows.
    static std::string footerSummary(size_t count);

    void open(const LibraryBookmark&, bool inBackground);
    void remove(const LibraryBookmark&);
    // The end of an edit: renames the bookmark when the outcome says so,
    // then ends the window's edit of it.
    void finishRename(int64_t bookmarkID, const LibraryRenameDraft::Outcome&);
    // The pencil's action: starts editing the row's name.
    void startRename(const LibraryBookmark&);
    // Whether rows may be renamed and removed: not after a failed launch read.
    bool canEdit() const;

    // What the tests look at.
    const std::shared_ptr<LibraryListModel<LibraryBookmark>>& model() const { return model_; }
    const Gtk::Label& footerLabel() const { return summary_; }
    const Gtk::Box& footer() const { return footer_; }
    const Gtk::Label& emptyLabel() const { return empty_; }
    Gtk::ScrolledWindow& scroller();
    LibraryScrollList& scrollList() { return *scrollList_; }

    class Cell;
    class Item;

private:
    void reload();
    void refreshRows();
    void refreshHighlight();
    void refreshEditing();
    std::optional<double> revealOffset(const ListScroll&) const;
    void cellBound(Cell*, bool bound);

    std::shared_ptr<WindowState> window_;
    std::shared_ptr<FaviconStore> favicons_;
    std::shared_ptr<LibraryListModel<LibraryBookmark>> model_;
    std::vector<Glib::RefPtr<Item>> items_; // one for each row shown
    std::vector<LibraryBookmark> shown_;
    std::set<Cell*> boundCells_;

    LibraryScrollList* scrollList_ = nullptr; // managed
    LibraryRecyclingList* list_ = nullptr; // managed, in the scroll list
    Gtk::Label empty_;
    Gtk::Box footer_;
    Gtk::Label summary_;
    std::vector<sigc::connection> connections_;
};

} // namespace tavro
