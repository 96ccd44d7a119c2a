// The History section of the Library: the person's visits grouped by day,
// newest first, filtered by the panel's search text, with a footer that
// counts them and offers "Clear History…". A plain click opens a visit in a
// new tab in front (which closes the Library), a click with Ctrl held opens
// it behind; keys arrive from the panel as numbered presses.
#pragma once

#include "library/LibraryFooterButton.h"
#include "platform/Scheduler.h"
#include "store/LibraryKey.h"
#include "store/LibraryListModel.h"
#include "store/LibraryVisit.h"
#include "store/ListScroll.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace tavro {

class Calendar;
class FaviconStore;
class LibraryRecyclingList;
class LibraryScrollList;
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

    // The days of the model's rows: where each begins among them and how
    // many visits it holds.
    struct Day {
        Date id;
        size_t first;
        size_t count;
    };
    // The list's lines top to bottom: each day's header, then its visits.
    struct Item {
        size_t day; // among `days()`
        std::optional<size_t> row; // among the model's rows; none for the day's header
    };
    const std::vector<Day>& days() const { return days_; }
    const std::vector<Item>& items() const { return items_; }
    // A header's day title, or a visit's title as stored.
    std::string itemText(const Item&) const;
    // The title of a day among `days()`, worked out when asked: every search
    // regroups the days of its rows, of which a screenful is drawn.
    std::string dayTitle(size_t day) const;

    // What the tests look at.
    const std::shared_ptr<LibraryListModel<LibraryVisit>>& model() const { return model_; }
    const LibraryRecyclingList& rows() const { return *list_; }
    const Gtk::Label& footerLabel() const { return summary_; }
    Gtk::Button& clearButton() { return clearButton_; }
    const Gtk::Label& emptyLabel() const { return empty_; }
    Gtk::ScrolledWindow& scroller();
    LibraryScrollList& scrollList() { return *scrollList_; }
    LibraryFooterButton& footerButton() { return clearButton_; }
    void open(const LibraryVisit&, bool inBackground);
    void remove(const LibraryVisit&);

    class Cell;

private:
    void regroup();
    void refreshHighlight();
    std::optional<double> revealOffset(const ListScroll&) const;
    void refreshFooter();
    void cellBound(Cell*, bool bound);
    void bindCell(Cell&, size_t item);
    // A visit's time as its row shows it, formatted once a minute of visits.
    const std::string& timeText(Date visitedAt);

    std::shared_ptr<WindowState> window_;
    std::shared_ptr<FaviconStore> favicons_;
    std::shared_ptr<LibraryListModel<LibraryVisit>> model_;
    std::vector<Day> days_;
    std::vector<Item> items_;
    std::set<Cell*> boundCells_;
    std::unordered_map<int64_t, std::string> timeTexts_; // by minute since the epoch

    LibraryScrollList* scrollList_ = nullptr; // managed
    LibraryRecyclingList* list_ = nullptr; // managed
    Gtk::Label empty_;
    Gtk::Box footer_;
    Gtk::Label summary_;
    LibraryFooterButton clearButton_;
    std::vector<sigc::connection> connections_;
};

} // namespace tavro
