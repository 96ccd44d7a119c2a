// The Downloads section of the Library: the downloads of this run, newest
// first, filtered by the panel's search text, with a footer that counts them
// and offers "Clear Finished". Keys arrive from the panel as numbered presses
// and become download actions (open, show in the folder, cancel, remove).
// The list takes in the store's rows only when their ids or states change; a
// download's progress reaches its own row without reloading the list. While
// the list shows, finished downloads count as seen.
#pragma once

#include "library/LibraryDownloadRow.h"
#include "library/LibraryFooterButton.h"
#include "store/DownloadStore.h"
#include "store/LibraryKey.h"
#include "store/LibraryListModel.h"
#include "store/ListScroll.h"

#include <giomm/liststore.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/listview.h>
#include <gtkmm/scrolledwindow.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tavro {

class LibraryScrollList;

class LibraryDownloadsList : public Gtk::Box {
public:
    using Model = LibraryListModel<DownloadStore::Item>;

    // Without a download store the list stays empty. `now` tells the time
    // the rows' relative times count from (none: the system clock).
    explicit LibraryDownloadsList(std::shared_ptr<DownloadStore>, DateSupplier now = {});
    ~LibraryDownloadsList() override;

    void setQuery(const std::string&);
    void handleKey(const LibraryKeyPress&);
    void perform(const DownloadAction&);

    // How a new item list differs from the one the list holds.
    enum class Change { ids, states, details };
    static Change change(const std::vector<DownloadStore::Item>& listed, const std::vector<DownloadStore::Item>& now);
    // "12 downloads · 2 in progress"; empty without downloads.
    static std::string summary(const std::vector<DownloadStore::Item>&);
    // Whether any download has stopped (finished, cancelled or failed).
    static bool hasClearable(const std::vector<DownloadStore::Item>&);
    // What a list key's action does to a download; none for a finished
    // download's rename or any open of an unfinished one.
    static std::optional<DownloadAction> downloadAction(const LibraryListAction<DownloadStore::Item>&);
    // How many characters of a file name fit a list this wide; none before
    // the list has been measured.
    static std::optional<int> titleBudget(double listWidth);

    // What the tests look at.
    const std::shared_ptr<Model>& model() const { return model_; }
    const Glib::RefPtr<Gio::ListStore<LibraryDownloadItem>>& items() const { return items_; }
    const std::vector<DownloadStore::Item>& listed() const { return listed_; }
    const Gtk::Label& footerLabel() const { return summary_; }
    Gtk::Button& clearButton() { return clearButton_; }
    const Gtk::Label& emptyLabel() const { return empty_; }
    Gtk::ScrolledWindow& scroller();
    LibraryScrollList& scrollList() { return *scrollList_; }
    // The rows on screen, in list order.
    std::vector<LibraryDownloadRow*> rows() const;
    // The last change taken in, for the animation it was given.
    std::optional<Change> lastChange() const { return lastChange_; }

private:
    void storeChanged();
    void reload();
    void refreshFooter();
    void refreshHighlight();
    std::optional<double> revealOffset(const ListScroll&) const;
    void markSeen();
    void widthMeasured(double);

    std::shared_ptr<DownloadStore> store_;
    DateSupplier now_;
    std::shared_ptr<Model> model_;
    std::vector<DownloadStore::Item> listed_;
    std::optional<Change> lastChange_;
    Glib::RefPtr<Gio::ListStore<LibraryDownloadItem>> items_;
    std::set<LibraryDownloadRow*> boundRows_;
    double listWidth_ = 0;

    LibraryScrollList* scrollList_ = nullptr; // managed
    Gtk::ListView* list_ = nullptr;
    Gtk::Label empty_;
    Gtk::Box footer_;
    Gtk::Label summary_;
    LibraryFooterButton clearButton_;
    std::vector<sigc::connection> connections_;
};

} // namespace tavro
