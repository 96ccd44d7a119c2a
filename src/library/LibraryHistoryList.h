// The History section of the Library: the person's visits grouped by day,
// newest first, filtered by the panel's search text, with a footer that
// counts them and offers "Clear History…". A plain click opens a visit in a
// new tab in front (which closes the Library), a click with Ctrl held opens
// it behind; keys arrive from the panel as numbered presses.
#pragma once

#include "library/LibraryFooterButton.h"
#include "library/LibraryHistoryItem.h"
#include "platform/Scheduler.h"
#include "store/LibraryKey.h"
#include "store/LibraryListModel.h"

#include <giomm/liststore.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/listview.h>
#include <gtkmm/scrolledwindow.h>

#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace tavro {

class Calendar;
class FaviconStore;
class WindowState;

class LibraryHistoryList : public Gtk::Box {
public:
    LibraryHistoryList(std::shared_ptr<WindowState>, std::shared_ptr<FaviconStore>);
    ~LibraryHistoryList() override;

    // The panel's search text; a changed one refilters with the highlight
    // back on the first row.
    void setQuery(const std::string&);
    void handleKey(const LibraryKeyPress&);

    // "Today", "Yesterday", else the weekday and date, with the year only
    // for another year than now's.
    static std::string dayTitle(Date day, Date now, const Calendar&);
    // "Latest 1,500 visits" when the display limit cut the matches, else
    // "230 visits" or "1 visit"; empty without matches.
    static std::string footerSummary(size_t shown, size_t matchCount);

    // Asks for the confirmation that clears history and website data; set by
    // the panel.
    std::function<void()> onClearHistory;

    // What the tests look at.
    const std::shared_ptr<LibraryListModel<LibraryVisit>>& model() const { return model_; }
    const Glib::RefPtr<Gio::ListStore<LibraryHistoryItem>>& items() const { return items_; }
    const Gtk::Label& footerLabel() const { return summary_; }
    Gtk::Button& clearButton() { return clearButton_; }
    const Gtk::Label& emptyLabel() const { return empty_; }
    Gtk::ScrolledWindow& scroller() { return scroller_; }
    void open(const LibraryVisit&, bool inBackground);
    void remove(const LibraryVisit&);

    class Cell;

private:
    void regroup();
    void refreshHighlight();
    void reveal();
    void refreshFooter();
    void cellBound(Cell*, bool bound);

    std::shared_ptr<WindowState> window_;
    std::shared_ptr<FaviconStore> favicons_;
    std::shared_ptr<LibraryListModel<LibraryVisit>> model_;
    // The days of the model's rows: where each begins among them and how
    // many visits it holds.
    struct DaySpan {
        Date id;
        size_t first;
        size_t count;
    };
    std::vector<DaySpan> days_;
    Glib::RefPtr<Gio::ListStore<LibraryHistoryItem>> items_;
    std::set<Cell*> boundCells_;

    Gtk::ScrolledWindow scroller_;
    Gtk::ListView* list_ = nullptr;
    Gtk::Label empty_;
    Gtk::Box footer_;
    Gtk::Label summary_;
    LibraryFooterButton clearButton_;
    std::vector<sigc::connection> connections_;
};

} // namespace tavro
