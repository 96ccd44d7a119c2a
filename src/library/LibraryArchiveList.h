// The Archived section of the Library: the tabs taken out of the sidebar for
// being idle, most recently archived first, filtered by the panel's search
// text. A click restores a tab into the current space in front (Ctrl:
// behind); a row's button deletes one for good, and the footer's
// "Delete All…" asks first, in a dialog shown while the window state's
// `isConfirmingArchiveDeletion` holds.
#pragma once

#include "store/LibraryArchivedTab.h"
#include "store/LibraryKey.h"
#include "store/LibraryListModel.h"
#include "store/ListScroll.h"

#include <adwaita.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include <memory>
#include <set>
#include <vector>

namespace tavro {

class FaviconStore;
class LibraryRecyclingList;
class LibraryFooterButton;
class LibraryScrollList;
class WindowState;

class LibraryArchiveList : public Gtk::Box {
public:
    LibraryArchiveList(std::shared_ptr<WindowState>, std::shared_ptr<FaviconStore>);
    ~LibraryArchiveList() override;

    void setQuery(const std::string&);
    void handleKey(const LibraryKeyPress&);

    // "1 archived tab", "12 archived tabs"; empty without rows.
    static std::string footerSummary(size_t count);
    // The confirmation's message. Under a search it names every tab that
    // goes, since the list then shows only some of them.
    static std::string deletionMessage(size_t total, size_t shown, bool searching);

    void restore(const Uuid& tabID, bool inBackground);
    void remove(const Uuid& tabID);

    // What the tests look at.
    const std::shared_ptr<LibraryListModel<LibraryArchivedTab>>& model() const { return model_; }
    const Gtk::Label& footerLabel() const { return summary_; }
    const Gtk::Box& footer() const { return footer_; }
    LibraryFooterButton* deleteAllButton() const { return deleteAll_; }
    const Gtk::Label& emptyLabel() const { return empty_; }
    AdwMessageDialog* confirmation() const { return confirmation_; }
    LibraryScrollList& scrollList() { return *scrollList_; }

    class Cell;

private:
    void refreshRows();
    void refreshHighlight();
    void refreshConfirmation();
    std::optional<double> revealOffset(const ListScroll&) const;
    void cellBound(Cell*, bool bound);
    bool canDelete() const;

    std::shared_ptr<WindowState> window_;
    std::shared_ptr<FaviconStore> favicons_;
    std::shared_ptr<LibraryListModel<LibraryArchivedTab>> model_;
    std::vector<LibraryArchivedTab> shown_;
    std::set<Cell*> boundCells_;

    LibraryScrollList* scrollList_ = nullptr; // managed
    LibraryRecyclingList* list_ = nullptr; // managed, in the scroll list
    Gtk::Label empty_;
    Gtk::Box footer_;
    Gtk::Label summary_;
    LibraryFooterButton* deleteAll_ = nullptr;
    AdwMessageDialog* confirmation_ = nullptr;
    std::vector<sigc::connection> connections_;
};

} // namespace tavro
