/*
 * Shows the visits grouped by day in a list that recycles its cells, above a footer that counts
 * them. regroup() turns the model's rows into day spans, then into one flat run of headers and
 * visits, and hands the list their heights; the list calls bindCell() with an index to fill a
 * cell. Items hold indexes into the model's rows, not copies, so changed rows, a new history
 * revision and a removal all lead back to regroup(). A change of highlight takes a shorter way and
 * touches only the bound cells.
 */
#include "library/LibraryHistoryList.h"
#include "library/LibraryListCells.h"

#include "favicon/FaviconView.h"
#include "library/LibraryCount.h"
#include "library/LibraryRecyclingList.h"
#include "library/LibraryScrollList.h"
#include "store/BrowserStore.h"
#include "store/Calendar.h"
#include "store/HistoryDay.h"
#include "store/LibraryListLayout.h"
#include "window/WindowState.h"

#include <glib.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/tooltip.h>

namespace tavro {

namespace {

// The caller must unref the result. GLib returns null for a time it can't represent, which
// formatted() turns into an empty string.
GDateTime* localDateTime(Date date)
{
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(date.time_since_epoch()).count();
    return g_date_time_new_from_unix_local(seconds);
}

std::string formatted(Date date, const char* format)
{
    GDateTime* local = localDateTime(date);
    if (!local)
        return {};
    gchar* text = g_date_time_format(local, format);
    std::string result = text ? text : "";
    g_free(text);
    g_date_time_unref(local);
    return result;
}

} // namespace

// One line of the list, either a day's header or a visit; made once and
// bound to whichever line scrolls into it.
class LibraryHistoryList::Cell : public Gtk::Box {
public:
    explicit Cell(LibraryHistoryList& list)
        : Gtk::Box(Gtk::Orientation::VERTICAL), list_(list), row_(Gtk::Orientation::HORIZONTAL, 8),
          texts_(Gtk::Orientation::VERTICAL)
    {
        g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_LIST_ITEM, nullptr);

        row_.add_css_class("library-row");
        icon_ = Gtk::make_managed<FaviconView>(list.favicons_, std::nullopt, 16);
        icon_->set_valign(Gtk::Align::CENTER);
        row_.append(*icon_);
        title_.set_xalign(0);
        title_.set_ellipsize(Pango::EllipsizeMode::END);
        title_.add_css_class("library-row-title");
        detail_.set_xalign(0);
        detail_.set_ellipsize(Pango::EllipsizeMode::END);
        detail_.add_css_class("library-row-detail");
        texts_.append(title_);
        texts_.append(detail_);
        texts_.set_hexpand(true);
        texts_.set_valign(Gtk::Align::CENTER);
        row_.append(texts_);
        time_.add_css_class("library-row-trailing");
        row_.append(time_);
        remove_.set_icon_name("window-close-symbolic");
        remove_.add_css_class("flat");
        remove_.add_css_class("library-remove-button");
        // Answered when asked: setting a tooltip's text asks the display
        // where the pointer is, a round trip for each of the cells a list
        // makes as it opens.
        remove_.set_has_tooltip(true);
        remove_.signal_query_tooltip().connect(
            [](int, int, bool, const Glib::RefPtr<Gtk::Tooltip>& tooltip) {
                tooltip->set_text("Remove from History");
                return true;
            },
            false);
        remove_.set_valign(Gtk::Align::CENTER);
        // The list holds the keyboard, never the controls in its rows.
        remove_.set_focusable(false);
        // Opacity hides the button until the pointer comes while it keeps its width, so the texts
        // don't shift. Its visibility is kept for another question: whether the visit may be
        // removed at all.
        remove_.set_opacity(0);
        remove_.signal_clicked().connect([this] {
            if (visit_)
                list_.remove(*visit_);
        });
        row_.append(remove_);
        append(row_);

        auto motion = Gtk::EventControllerMotion::create();
        motion->signal_enter().connect([this](double, double) {
            if (!visit_)
                return;
            row_.add_css_class("hovered");
            remove_.set_opacity(1);
            time_.set_opacity(0);
            // The pointer moves the same highlight the keys move, so the next key press starts
            // from the row under the pointer. Leaving the row does not clear it.
            list_.model_->highlight(visit_->id);
        });
        motion->signal_leave().connect([this] {
            row_.remove_css_class("hovered");
            remove_.set_opacity(0);
            time_.set_opacity(1);
        });
        row_.add_controller(motion);
        auto click = Gtk::GestureClick::create();
        // The gesture is captured as a plain pointer: a RefPtr inside its own handler would keep
        // the gesture alive forever.
        click->signal_released().connect([this, click = click.get()](int, double, double) {
            if (!visit_)
                return;
            bool background = (click->get_current_event_state() & Gdk::ModifierType::CONTROL_MASK) != Gdk::ModifierType {};
            list_.open(*visit_, background);
        });
        // The gesture sits on the texts and not on the whole row, so a press on the remove button
        // doesn't open the visit as well.
        texts_.add_controller(click);
    }

    void showHeader(const std::string& title, bool isFirst)
    {
        // With no visit, visitID() answers none and the click and hover handlers do nothing.
        visit_.reset();
        row_.set_visible(false);
        auto& header = this->header();
        header.set_visible(true);
        header.set_text(title);
        // This margin has to match the gap regroup() adds to the header's height: nothing for the
        // first day, headerGap for the later ones.
        header.set_margin_top(isFirst ? 0 : int(libraryListGeometry::headerGap));
        gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, title.c_str(), -1);
    }

    // Showing the visit it shows already changes nothing.
    void showVisit(const LibraryVisit& visit, bool canRemove)
    {
        if (header_)
            header_->set_visible(false);
        row_.set_visible(true);
        // Whether the visit can be removed is compared too, as that can change while the visit
        // stays equal. After unbind() or showHeader() visit_ is empty, so this never skips a cell
        // that needs filling.
        if (visit_ == visit && remove_.get_visible() == canRemove)
            return;
        visit_ = visit;
        // A visit without a title shows its host on both lines.
        title_.set_text(visit.title.empty() ? visit.host : visit.title);
        detail_.set_text(visit.host);
        time_.set_text(list_.timeText(visit.visitedAt));
        icon_->setUrl(visit.url);
        remove_.set_visible(canRemove);
        auto label = title_.get_text() + ", " + time_.get_text();
        gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
    }

    // The pointer that lit the row may leave only after the row moved on.
    void unbind()
    {
        // Also makes the next showVisit() fill the cell anew, even with the same visit.
        visit_.reset();
        row_.remove_css_class("hovered");
        remove_.set_opacity(0);
        time_.set_opacity(1);
    }

    std::optional<int64_t> visitID() const { return visit_ ? std::optional(visit_->id) : std::nullopt; }
    void setHighlighted(bool highlighted)
    {
        if (highlighted)
            row_.add_css_class("highlighted");
        else
            row_.remove_css_class("highlighted");
    }
    bool isHighlighted() const { return row_.has_css_class("highlighted"); }

private:
    // Made when the cell first shows a day: few cells ever do.
    Gtk::Label& header()
    {
        // Prepended, since row_ is already in the box and the header belongs above it.
        if (!header_) {
            header_ = Gtk::make_managed<Gtk::Label>();
            header_->add_css_class("library-day-header");
            header_->set_xalign(0);
            header_->set_ellipsize(Pango::EllipsizeMode::END);
            prepend(*header_);
        }
        return *header_;
    }

    LibraryHistoryList& list_;
    std::optional<LibraryVisit> visit_;
    Gtk::Label* header_ = nullptr; // managed
    Gtk::Box row_;
    Gtk::Box texts_;
    FaviconView* icon_ = nullptr;
    Gtk::Label title_;
    Gtk::Label detail_;
    Gtk::Label time_;
    Gtk::Button remove_;
};

LibraryHistoryList::LibraryHistoryList(std::shared_ptr<WindowState> window, std::shared_ptr<FaviconStore> favicons)
    : Gtk::Box(Gtk::Orientation::VERTICAL), window_(std::move(window)), favicons_(std::move(favicons)),
      footer_(Gtk::Orientation::HORIZONTAL, 8),
      clearButton_("Clear History…", [this] {
          if (onClearHistory)
              onClearHistory();
      })
{
    add_css_class("library-history-list");
    model_ = window_->store()->historyListModel();

    list_ = Gtk::make_managed<LibraryRecyclingList>(
        LibraryRecyclingList::Cells {
            [this] { return Gtk::make_managed<Cell>(*this); },
            [this](Gtk::Widget& cell, size_t item) { bindCell(static_cast<Cell&>(cell), item); },
            [this](Gtk::Widget& widget) {
                auto& cell = static_cast<Cell&>(widget);
                // Emptied first, so visitID() already answers none when cellBound() runs.
                cell.unbind();
                cellBound(&cell, false);
            } },
        int(libraryListGeometry::topInset));
    list_->add_css_class("library-list");
    scrollList_ = LibraryScrollList::over(*list_);
    scrollList_->reveal = [this](const ListScroll& scroll) { return revealOffset(scroll); };
    append(*scrollList_);

    empty_.add_css_class("library-empty-state");
    empty_.set_vexpand(true);
    append(empty_);

    summary_.set_hexpand(true);
    summary_.set_xalign(0);
    summary_.add_css_class("library-footer-summary");
    footer_.append(summary_);
    // After a failed launch read history can't be cleared here; remove() and the rows' buttons
    // refuse in the same way.
    clearButton_.setEnabled(!window_->store()->launchReadFailed());
    footer_.append(clearButton_);
    footer_.add_css_class("library-footer");
    footer_.set_visible(false);
    append(footer_);

    connections_.push_back(model_->rowsChanged.connect([this] { regroup(); }));
    connections_.push_back(model_->highlightedChanged.connect([this] { refreshHighlight(); }));
    connections_.push_back(model_->revealRequestChanged.connect([this] { scrollList_->revealHighlighted(); }));
    connections_.push_back(model_->matchCountChanged.connect([this] { refreshFooter(); }));
    // The footer counts the matches once every row was searched.
    connections_.push_back(model_->completed.connect([this] { refreshFooter(); }));
    // Regroups whether or not the reload announced changed rows, so the items can't be left
    // pointing into an older set.
    connections_.push_back(window_->store()->historyRevisionChanged.connect([this] {
        model_->reloadIfNeeded();
        regroup();
    }));
    regroup();
}

LibraryHistoryList::~LibraryHistoryList()
{
    // The handlers capture this list, and the store they hang on can outlive it.
    for (auto& connection : connections_)
        connection.disconnect();
}

void LibraryHistoryList::setQuery(const std::string& query)
{
    if (model_->query() == query)
        return;
    model_->setQuery(query);
    bool regrouped = false;
    // Notes whether refilter() announced new rows, in which case the constructor's handler has
    // regrouped. With an empty history a first query leaves zero rows as before, yet "No history
    // yet" must become "No matches", so the fallback below regroups. The watch refers to a local
    // variable and must be cut before this method returns.
    auto watch = model_->rowsChanged.connect([&] { regrouped = true; });
    model_->refilter(true);
    watch.disconnect();
    // Changed rows were regrouped already; the empty text still names the query.
    if (!regrouped)
        regroup();
}

void LibraryHistoryList::handleKey(const LibraryKeyPress& press)
{
    auto action = model_->handle(press.key);
    if (!action)
        return;
    using Kind = LibraryListAction<LibraryVisit>::Kind;
    switch (action->kind) {
    case Kind::open:
        window_->withAnimation(SharedAnimations::quickSpring, [&] { open(action->element, action->inBackground); });
        break;
    case Kind::remove:
        window_->withAnimation(SharedAnimations::quickSpring, [&] { remove(action->element); });
        // Asked for after the removal, so that revealOffset() measures the rows that are left.
        model_->requestReveal();
        break;
    case Kind::rename:
        break;
    }
}

void LibraryHistoryList::open(const LibraryVisit& visit, bool inBackground)
{
    if (window_->isClosed())
        return;
    auto& store = window_->store();
    auto entry = store->openNewTab(visit.url, window_->validCurrentSpaceID());
    // The new tab is selected only if the store gave an entry and still holds it. In the
    // background the window's selection stays as it is.
    if (!inBackground && entry && store->hasEntry(*entry))
        window_->select(entry);
}

void LibraryHistoryList::remove(const LibraryVisit& visit)
{
    if (window_->store()->launchReadFailed())
        return;
    // The visit may belong to the very cell that the regrouping below fills anew, so it is read
    // here and not again afterwards.
    window_->store()->deleteVisit(visit.id);
    model_->reloadIfNeeded();
    regroup();
}

// Compares calendar days, not spans of 24 hours: at 00:30 a visit from 23:50 is only 40 minutes
// old, yet its day reads "Yesterday". A day whose start can't be found matches neither name, since
// two missing values would otherwise compare equal and read "Today".
std::string LibraryHistoryList::dayTitle(Date day, Date now, const Calendar& calendar)
{
    auto today = calendar.startOfDay(now);
    auto start = calendar.startOfDay(day);
    if (start && start == today)
        return "Today";
    auto yesterday = calendar.addingDays(-1, now);
    if (start && yesterday && start == calendar.startOfDay(*yesterday))
        return "Yesterday";
    // The year is added only when it differs from the present one, so in January a day of last
    // December carries its year.
    bool sameYear = formatted(day, "%Y") == formatted(now, "%Y");
    return formatted(day, sameYear ? "%A, %B %-d" : "%A, %B %-d, %Y");
}

// The model may hold fewer rows than match: 50 shown of 80 gives "Latest 50 visits", 50 of 50
// gives "50 visits", and 1 of 1 gives "1 visit". Without matches the text is empty, which makes
// refreshFooter() hide the footer.
std::string LibraryHistoryList::footerSummary(size_t shown, size_t matchCount)
{
    if (matchCount == 0)
        return {};
    std::string count = libraryCount(shown);
    std::string text = shown < matchCount ? "Latest " + count : count;
    return text + (shown == 1 ? " visit" : " visits");
}

// Flattens the days into one index space. Two days of 2 and 3 visits give 7 items: header 0, rows
// 0 and 1, header 1, rows 2 to 4; the second span starts at row 2. items_ and heights grow in
// step, because the list knows an item only by its index.
void LibraryHistoryList::regroup()
{
    using namespace libraryListGeometry;
    const auto& rows = model_->rows();
    auto calendar = Calendar::current();
    days_.clear();
    for (auto& span : historyDaySpans(rows, calendar))
        days_.push_back({ span.id, span.first, span.count });
    items_.clear();
    items_.reserve(rows.size() + days_.size());
    std::vector<int> heights;
    heights.reserve(rows.size() + days_.size());
    for (size_t index = 0; index < days_.size(); ++index) {
        auto& day = days_[index];
        items_.push_back({ index, std::nullopt });
        // Every item carries the spacing below it, and each header but the first also carries the
        // gap above it.
        heights.push_back(int((index > 0 ? headerGap : 0) + headerHeight + rowSpacing));
        for (size_t row = day.first; row < day.first + day.count; ++row) {
            items_.push_back({ index, row });
            heights.push_back(int(rowHeight + rowSpacing));
        }
    }
    // items_ must be complete by now: bindCell() looks up the indexes that belong to these
    // heights.
    list_->setHeights(std::move(heights));
    bool empty = days_.empty();
    scrollList_->set_visible(!empty);
    empty_.set_visible(empty);
    empty_.set_text(model_->query().empty() ? "No history yet" : "No matches");
    refreshFooter();
    refreshHighlight();
}

void LibraryHistoryList::bindCell(Cell& cell, size_t index)
{
    const auto& item = items_.at(index);
    if (item.row)
        cell.showVisit(model_->rows()[*item.row], !window_->store()->launchReadFailed());
    else
        cell.showHeader(dayTitle(item.day), item.day == 0);
    // Comes last, because the lighting asks for visitID(), which the calls above have just set.
    cellBound(&cell, true);
}

// Keeps one text per minute: times of 125 and 179 seconds both fall in minute 2 and share an
// entry. The reference points into the cache and holds only until the cache is cleared, so a
// caller should copy the text at once, as showVisit() does by setting its label.
const std::string& LibraryHistoryList::timeText(Date visitedAt)
{
    // Visits of one minute read the same.
    auto minute = std::chrono::duration_cast<std::chrono::minutes>(visitedAt.time_since_epoch()).count();
    auto found = timeTexts_.find(minute);
    if (found != timeTexts_.end())
        return found->second;
    // Bounds the cache by dropping it whole; texts still needed are formatted again as cells are
    // bound.
    if (timeTexts_.size() >= 4096)
        timeTexts_.clear();
    return timeTexts_.emplace(minute, formatted(visitedAt, "%-I:%M %p")).first->second;
}

std::string LibraryHistoryList::itemText(const Item& item) const
{
    return item.row ? model_->rows()[*item.row].title : dayTitle(item.day);
}

// Worked out at each call from the store's clock and not kept in days_, so after midnight a header
// that is bound again gets its new name.
std::string LibraryHistoryList::dayTitle(size_t day) const
{
    return dayTitle(days_.at(day).id, window_->store()->now(), Calendar::current());
}

void LibraryHistoryList::refreshFooter()
{
    // Until then the rows shown are the first matches found and the count
    // is that of the search before: the footer keeps its place, and its
    // count waits for the rest.
    if (!model_->isComplete()) {
        if (!model_->rows().empty())
            footer_.set_visible(true);
        return;
    }
    auto summary = footerSummary(model_->rows().size(), model_->matchCount());
    summary_.set_text(summary);
    footer_.set_visible(!summary.empty());
}

void LibraryHistoryList::cellBound(Cell* cell, bool bound)
{
    lightBoundCell(boundCells_, cell, bound, model_->highlighted(), [](Cell* cell) { return cell->visitID(); });
}

// Goes over the bound cells only; a cell that scrolls in later gets its light from cellBound().
// Header cells answer none for their id.
void LibraryHistoryList::refreshHighlight()
{
    lightBoundCells(boundCells_, model_->highlighted(), [](Cell* cell) { return cell->visitID(); });
}

Gtk::ScrolledWindow& LibraryHistoryList::scroller()
{
    return scrollList_->scroller();
}

// Gives none when no visit is highlighted. Otherwise it lays out headers and rows in the order
// regroup() gave them, here with visit ids, so that the highlighted visit can be found by its id.
std::optional<double> LibraryHistoryList::revealOffset(const ListScroll& scroll) const
{
    auto highlighted = model_->highlighted();
    if (!highlighted)
        return std::nullopt;
    LibraryListLayout<int64_t> layout;
    const auto& rows = model_->rows();
    for (auto& day : days_) {
        layout.items.push_back(LibraryListLayout<int64_t>::Item::header());
        for (size_t row = day.first; row < day.first + day.count; ++row)
            layout.items.push_back(LibraryListLayout<int64_t>::Item::rowItem(rows[row].id));
    }
    // Rows read since the last frame count already: the scroller learns the
    // list's new height only when it lays the list out again.
    ListScroll current = scroll;
    // topOf() of the row count is where an item after the last would begin, which is the full
    // height of the list. If the scroller still says 1000 while the list has grown to 1400, the
    // offset is worked out against 1400, and a row at 1300 can be reached.
    current.content = std::max(scroll.content, double(list_->topOf(list_->rowCount())));
    return layout.revealOffset(*highlighted, current);
}

} // namespace tavro
