/*
 * Turns a download item into the texts, bar and buttons of one list row, and turns clicks on that
 * row into actions on the store. The free functions work from their arguments alone, and
 * DownloadRowLook::make combines them into one value that apply() copies onto the widgets. bind()
 * stores the item and subscribes to its live progress; from then on progress ticks, refresh() and
 * setBudget() all end in apply(). Every handler reads listed_ when it runs, so a row reused for
 * another item acts on the new one, and after unbind() it does nothing.
 */
#include "library/LibraryDownloadRow.h"

#include "design/AccessibleState.h"
#include "design/Springs.h"
#include "design/Tooltip.h"
#include "platform/GMemory.h"
#include "platform/Text.h"

#include <gio/gio.h>
#include <gtkmm/dragsource.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/gestureclick.h>
#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace tavro {

namespace {

constexpr const char* ellipsis = "…";
constexpr int buttonSide = 22;
constexpr int buttonSpacing = 2;
constexpr const char* partSeparator = " · ";

// The text cut into what a person sees as characters.
std::vector<std::string_view> graphemes(std::string_view text)
{
    // The pieces are views into the caller's bytes, so the text must outlive them. Offsets start
    // at 1 because a cut at 0 would give an empty first piece, and run up to text.size() so that
    // the last character is cut off too. An empty text gives no pieces.
    std::vector<std::string_view> pieces;
    size_t start = 0;
    for (size_t offset = 1; offset <= text.size(); ++offset) {
        if (isGraphemeBoundary(text, offset)) {
            pieces.push_back(text.substr(start, offset - start));
            start = offset;
        }
    }
    return pieces;
}

// Joins the half-open range from..to, so equal bounds give an empty string. The caller must keep
// to at most pieces.size(), as nothing is checked here.
std::string joined(const std::vector<std::string_view>& pieces, size_t from, size_t to)
{
    std::string text;
    for (size_t index = from; index < to; ++index)
        text += pieces[index];
    return text;
}

int64_t roundedHalfAway(double value)
{
    return int64_t(std::round(value)); // std::round takes halves away from zero
}

std::string relativeTime(Date event, Date now)
{
    using namespace std::chrono;
    auto seconds = duration_cast<std::chrono::seconds>(now - event).count();
    // A date ahead of now (a clock put back) reads as the past, as it is one.
    seconds = std::llabs(seconds);
    struct Step {
        int64_t length;
        URelativeDateTimeUnit unit;
    };
    // The largest unit the time spans, months counted as 30 days.
    const Step steps[] = { { 365 * 86400, UDAT_REL_UNIT_YEAR }, { 30 * 86400, UDAT_REL_UNIT_MONTH },
        { 7 * 86400, UDAT_REL_UNIT_WEEK }, { 86400, UDAT_REL_UNIT_DAY }, { 3600, UDAT_REL_UNIT_HOUR },
        { 60, UDAT_REL_UNIT_MINUTE } };
    // A gap under a minute matches no step and keeps this default, the minute. The steps run from
    // longest to shortest, so the first match is the largest unit that fits: ten days are 864000
    // seconds, which misses the month and stops at the week.
    Step chosen = steps[std::size(steps) - 1];
    for (auto& step : steps) {
        if (seconds >= step.length) {
            chosen = step;
            break;
        }
    }
    // ICU calls do nothing once status holds a failure, so one check after formatting covers both
    // the formatter's creation and its use. The integer division drops the remainder, making 90
    // seconds one minute, and the minus sign puts the result in the past. This form of format
    // prefers words where the language has them, such as "yesterday" for minus one day.
    UErrorCode status = U_ZERO_ERROR;
    icu::RelativeDateTimeFormatter formatter(icu::Locale("en_US"), nullptr, UDAT_STYLE_LONG,
        UDISPCTX_CAPITALIZATION_NONE, status);
    icu::UnicodeString text;
    if (U_SUCCESS(status))
        formatter.format(-double(seconds / chosen.length), chosen.unit, text, status);
    if (U_FAILURE(status))
        return {};
    std::string result;
    text.toUTF8String(result);
    return result;
}

} // namespace

// ---- Actions and texts ----

void DownloadAction::perform(DownloadStore& store) const
{
    switch (kind) {
    case Kind::open:
        store.openFile(id);
        break;
    case Kind::reveal:
        store.revealFile(id);
        break;
    case Kind::cancel:
        store.cancel(id);
        break;
    case Kind::remove:
        store.remove(id);
        break;
    }
}

// Lengths count graphemes, not bytes, so an accented letter or an emoji is never split. A text
// that fits comes back unchanged, and a budget below 2 leaves room for the ellipsis alone.
std::string middleTruncated(const std::string& text, int budget)
{
    auto pieces = graphemes(text);
    if (budget >= 0 && pieces.size() <= size_t(budget))
        return text;
    if (budget < 2)
        return ellipsis;
    // Head, ellipsis and tail add up to the budget exactly. A budget of 12 gives a head of 8 and a
    // tail of 3; a budget of 2 gives a head of 1 and no tail.
    size_t head = size_t(2 * budget / 3);
    size_t tail = size_t(budget) - head - 1;
    return joined(pieces, 0, head) + ellipsis + joined(pieces, pieces.size() - tail, pieces.size());
}

// Takes the extension's length, dot included, off the budget and truncates only the stem to what
// is left. With a budget of 16, "annual-report-2024.pdf" has 4 characters of extension and room
// for 12, which gives "annual-r…024.pdf".
std::string shortenedFileName(const std::string& name, int budget)
{
    auto pieces = graphemes(name);
    if (budget >= 0 && pieces.size() <= size_t(budget))
        return name;
    size_t dot = pieces.size();
    // Searches from the end, so only the last dot counts: "a.tar.gz" keeps ".gz". The index is
    // tested before it is decremented, which lets the unsigned counter stop at zero without
    // wrapping.
    for (size_t index = pieces.size(); index-- > 0;) {
        if (pieces[index] == ".") {
            dot = index;
            break;
        }
    }
    // No extension to keep: no dot, or one that starts or ends the name.
    if (dot == pieces.size() || dot == 0 || dot == pieces.size() - 1)
        return middleTruncated(name, budget);
    std::string stem = joined(pieces, 0, dot);
    std::string extension = joined(pieces, dot, pieces.size());
    size_t extensionLength = pieces.size() - dot;
    // An extension of 13 or more characters after its dot is itself cut to 12, so with the dot it
    // takes 13 places. This stops a long tail after a dot from using up the room for the stem.
    if (extensionLength >= 14) {
        extension = "." + middleTruncated(joined(pieces, dot + 1, pieces.size()), 12);
        extensionLength = 13;
    }
    // This must stay signed, because the extension can be longer than the budget. With a budget of
    // 3 and ".pdf" the room is -1, and the answer is "….pdf": the extension is kept whole even
    // though the result exceeds the budget.
    int room = budget - int(extensionLength);
    if (room < 2)
        return ellipsis + extension;
    return middleTruncated(stem, room) + extension;
}

std::string downloadByteCount(int64_t bytes)
{
    // A negative count is shown as zero bytes.
    if (bytes < 0)
        bytes = 0;
    if (bytes < 1000)
        return fmt::format("{} {}", bytes, bytes == 1 ? "byte" : "bytes");
    static const char* units[] = { "kB", "MB", "GB", "TB", "PB", "EB" };
    double value = double(bytes);
    size_t unit = 0;
    value /= 1000;
    // Moves up a unit at 999.5 rather than 1000, because rounding would otherwise print "1000 kB".
    // For 999600 bytes the value 999.6 becomes 0.9996 of the next unit and prints as "1 MB". The
    // second condition keeps the index inside the table.
    while (value >= 999.5 && unit + 1 < std::size(units)) {
        value /= 1000;
        ++unit;
    }
    // Kilobytes whole, megabytes to one place, larger units to two; a
    // trailing zero is dropped.
    int places = unit == 0 ? 0 : unit == 1 ? 1 : 2;
    std::string number = fmt::format("{:.{}f}", value, places);
    // Zeros are stripped only when there is a decimal point; without this test "100" kilobytes
    // would shrink to "1". The point itself goes last, so "2.0" ends as "2".
    if (number.find('.') != std::string::npos) {
        while (number.back() == '0')
            number.pop_back();
        if (number.back() == '.')
            number.pop_back();
    }
    return number + " " + units[unit];
}

std::string joinedDownloadParts(const std::vector<std::optional<std::string>>& parts)
{
    std::string text;
    for (const auto& part : parts) {
        if (!part || part->empty())
            continue;
        // The separator depends on text already written, not on the part's index, so a missing
        // first part leaves no leading separator.
        if (!text.empty())
            text += partSeparator;
        text += *part;
    }
    return text;
}

std::string downloadDetailText(const DownloadStore::Item& item)
{
    using Kind = DownloadStore::State::Kind;
    switch (item.state.kind) {
    case Kind::inProgress:
        // The amount received is derived from the fraction, so both values are needed. A total of
        // 2000000 at 0.25 reads "500 kB of 2 MB"; if either is missing, the line falls back to the
        // general text and the host.
        if (item.totalBytes && item.fractionCompleted) {
            auto received = roundedHalfAway(double(*item.totalBytes) * *item.fractionCompleted);
            return downloadByteCount(received) + " of " + downloadByteCount(*item.totalBytes);
        }
        return joinedDownloadParts({ std::string("Downloading…"), item.sourceHost });
    case Kind::finished: {
        std::optional<std::string> size;
        if (item.totalBytes)
            size = downloadByteCount(*item.totalBytes);
        auto text = joinedDownloadParts({ size, item.sourceHost });
        return text.empty() ? "Finished" : text;
    }
    case Kind::cancelled:
        return "Cancelled";
    case Kind::failed: {
        // The message is trimmed before the test, so one made only of whitespace reads "Failed"
        // without a dangling colon.
        auto message = std::string(trimmingWhitespace(item.state.message));
        return message.empty() ? "Failed" : "Failed: " + message;
    }
    }
    return {};
}

std::string downloadTrailingText(const DownloadStore::Item& item, Date now)
{
    using Kind = DownloadStore::State::Kind;
    if (item.state.kind == Kind::inProgress) {
        if (!item.fractionCompleted)
            return {};
        // The percent is rounded to the nearest whole number, so 0.125 shows as 13%. A running
        // download with no known fraction has no trailing text at all.
        return std::to_string(roundedHalfAway(*item.fractionCompleted * 100)) + "%";
    }
    // Cancelled and failed downloads count from when they stopped, finished ones from when they
    // finished; if that date is missing, the start stands in for it.
    auto event = item.state.kind == Kind::finished ? item.finishedAt : item.stoppedAt;
    Date when = event.value_or(item.startedAt);
    // The second test keeps an event dated after now out of "just now", since its negative
    // difference would pass the first one.
    if (now - when < std::chrono::seconds(60) && now >= when)
        return "just now";
    return relativeTime(when, now);
}

std::string downloadContentType(const std::string& fileName)
{
    static const std::string generic = "application/octet-stream";
    // A name with no dot, or one ending in a dot, gets the generic type without asking GLib.
    // Otherwise the guess rests on the name alone, as no file data is passed.
    auto dot = fileName.rfind('.');
    if (dot == std::string::npos || dot + 1 == fileName.size())
        return generic;
    gboolean uncertain = false;
    auto type = takenString(g_content_type_guess(fileName.c_str(), nullptr, 0, &uncertain));
    return type.empty() ? generic : type;
}

DownloadRowLook DownloadRowLook::make(const DownloadStore::Item& listed, const DownloadProgress* progress, Date now,
    std::optional<int> budget, bool still)
{
    // Works on a copy so that live values can replace the listed ones without touching the
    // caller's item. They replace them even when empty, so a total that is no longer known
    // disappears from the text as well. Once the item is no longer in progress the live values are
    // ignored.
    auto item = listed;
    if (item.state.isInProgress() && progress) {
        item.fractionCompleted = progress->fractionCompleted.get();
        item.totalBytes = progress->totalBytes.get();
    }
    DownloadRowLook look;
    look.title = budget ? shortenedFileName(item.filename, *budget) : item.filename;
    look.accessibilityTitle = item.filename;
    look.detail = downloadDetailText(item);
    look.trailing = downloadTrailingText(item, now);
    using Kind = DownloadStore::State::Kind;
    switch (item.state.kind) {
    case Kind::inProgress:
        // Only a running download gets a bar. A known fraction is clamped to 0 through 1 before it
        // reaches the bar; an unknown one gets a moving bar, or a motionless one when still is
        // set.
        if (item.fractionCompleted)
            look.bar = DownloadBarLook::of(std::clamp(*item.fractionCompleted, 0.0, 1.0));
        else
            look.bar = still ? DownloadBarLook::still() : DownloadBarLook::travelling();
        look.controls = Controls::cancel;
        break;
    case Kind::finished:
        look.controls = Controls::revealAndRemove;
        break;
    case Kind::cancelled:
        look.controls = Controls::remove;
        break;
    case Kind::failed:
        look.controls = Controls::remove;
        look.isWarning = true;
        break;
    }
    return look;
}

// ---- The row ----

LibraryDownloadRow::LibraryDownloadRow(Perform perform, Hover hover, DateSupplier now)
    : Glib::ObjectBase("TavroLibraryDownloadRow"), Gtk::Box(Gtk::Orientation::HORIZONTAL, 8),
      perform_(std::move(perform)), hover_(std::move(hover)), now_(std::move(now)), texts_(Gtk::Orientation::VERTICAL),
      detailLine_(Gtk::Orientation::HORIZONTAL, 4), buttons_(Gtk::Orientation::HORIZONTAL, buttonSpacing)
{
    add_css_class("library-row");
    add_css_class("library-download-row");
    icon_.set_pixel_size(24);
    icon_.set_valign(Gtk::Align::CENTER);
    setHiddenFromAccessibility(icon_, true);
    append(icon_);

    title_.set_xalign(0);
    title_.set_ellipsize(Pango::EllipsizeMode::MIDDLE);
    title_.add_css_class("library-row-title");
    texts_.append(title_);
    warning_.set_from_icon_name("dialog-warning-symbolic");
    warning_.set_pixel_size(12);
    warning_.add_css_class("library-download-warning");
    detailLine_.append(warning_);
    detail_.set_xalign(0);
    detail_.set_ellipsize(Pango::EllipsizeMode::END);
    detail_.add_css_class("library-row-detail");
    detailLine_.append(detail_);
    texts_.append(detailLine_);
    texts_.set_hexpand(true);
    texts_.set_valign(Gtk::Align::CENTER);
    append(texts_);

    append(bar_);
    trailing_.add_css_class("library-row-trailing");
    trailing_.set_xalign(1);
    trailingSlot_.set_child(trailing_);
    // Wide enough for two buttons, so that every row's text ends at the
    // same place whichever buttons its state offers.
    trailingSlot_.set_size_request(2 * buttonSide + buttonSpacing, -1);
    trailingSlot_.set_valign(Gtk::Align::CENTER);

    auto button = [this](Gtk::Button& button, const char* icon, const char* text, DownloadAction::Kind kind) {
        button.set_icon_name(icon);
        button.add_css_class("flat");
        button.add_css_class("library-download-button");
        setTooltipText(button, text);
        button.set_valign(Gtk::Align::CENTER);
        gtk_accessible_update_property(GTK_ACCESSIBLE(button.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, text, -1);
        // The id is looked up at the click and not captured here, because the same button serves
        // each item the row is later bound to. Only the kind is fixed for good.
        button.signal_clicked().connect([this, kind] {
            if (listed_ && perform_)
                perform_({ kind, listed_->id });
        });
        buttons_.append(button);
    };
    button(reveal_, "system-search-symbolic", "Show in Folder", DownloadAction::Kind::reveal);
    button(cancel_, "process-stop-symbolic", "Cancel Download", DownloadAction::Kind::cancel);
    button(remove_, "window-close-symbolic", "Remove from the List", DownloadAction::Kind::remove);
    buttons_.set_valign(Gtk::Align::CENTER);
    buttons_.set_halign(Gtk::Align::END);
    // Opacity hides the buttons without taking them out of the layout, so hovering swaps them with
    // the trailing text and nothing moves.
    buttons_.set_opacity(0);
    trailingSlot_.add_overlay(buttons_);
    append(trailingSlot_);

    auto motion = Gtk::EventControllerMotion::create();
    motion->signal_enter().connect([this](double, double) {
        if (!listed_)
            return;
        add_css_class("hovered");
        showControls(true);
        if (hover_)
            hover_(listed_->id);
    });
    motion->signal_leave().connect([this] {
        remove_css_class("hovered");
        showControls(false);
    });
    add_controller(motion);

    auto click = Gtk::GestureClick::create();
    click->set_button(GDK_BUTTON_PRIMARY);
    click->signal_pressed().connect([this](int count, double, double) { clicked(count); });
    // The gesture sits on the texts and not on the whole row, so presses on the buttons are not
    // also taken as clicks on the row.
    texts_.add_controller(click);

    // Only a finished file can be dragged out; other rows offer no drag.
    auto drag = Gtk::DragSource::create();
    drag->set_actions(Gdk::DragAction::COPY);
    // Passing false runs this handler ahead of the default one, so that its answer is used. An
    // empty provider means that no drag starts.
    drag->signal_prepare().connect(
        [this](double, double) { return dragContent(); }, false);
    add_controller(drag);
}

LibraryDownloadRow::~LibraryDownloadRow()
{
    // Progress handlers capture this row, and the progress object is shared, so it may live longer
    // than the row. Disconnecting here keeps a later tick from calling into a destroyed row.
    unbind();
}

void LibraryDownloadRow::bind(const DownloadStore::Item& item, const std::shared_ptr<DownloadStore>& store,
    std::optional<int> budget)
{
    // The comparison must come before listed_ is overwritten. It decides whether the bar may
    // animate: an update to the same download glides, while a reused row jumps straight to the new
    // item's value. listed_ and store_ must also be set before watchProgress(), which reads both.
    bool same = listed_ && listed_->id == item.id;
    listed_ = item;
    store_ = store;
    budget_ = budget;
    watchProgress();
    apply(same);
}

void LibraryDownloadRow::unbind()
{
    // Clearing listed_ is what makes the later handlers return early. iconFileName_ is kept,
    // because the image still shows that icon and a row bound next to the same name can reuse it.
    for (auto& connection : progressConnections_)
        connection.disconnect();
    progressConnections_.clear();
    progress_.reset();
    listed_.reset();
}

void LibraryDownloadRow::watchProgress()
{
    // Old connections go first, otherwise ticks of the previous download would keep redrawing this
    // row.
    for (auto& connection : progressConnections_)
        connection.disconnect();
    progressConnections_.clear();
    progress_ = store_ && listed_ ? store_->progress(listed_->id) : nullptr;
    if (!progress_)
        return;
    // A progress tick redraws this row alone; the list is not reloaded.
    auto changed = [this] { apply(true); };
    progressConnections_.push_back(progress_->fractionCompleted.changed.connect(changed));
    progressConnections_.push_back(progress_->totalBytes.changed.connect(changed));
}

void LibraryDownloadRow::refresh()
{
    if (listed_)
        apply(true);
}

void LibraryDownloadRow::setBudget(std::optional<int> budget)
{
    if (budget == budget_)
        return;
    budget_ = budget;
    refresh();
}

void LibraryDownloadRow::apply(bool animated)
{
    if (!listed_)
        return;
    bool still = reduceMotion(*this);
    // Without a supplied clock the system time is used. The look is computed whole before a widget
    // changes, so the texts, bar and buttons all describe the same moment.
    auto look = DownloadRowLook::make(*listed_, progress_.get(), now_ ? now_() : std::chrono::system_clock::now(), budget_, still);
    look_ = look;
    title_.set_text(look.title);
    detail_.set_text(look.detail);
    warning_.set_visible(look.isWarning);
    if (look.isWarning)
        detail_.add_css_class("warning");
    else
        detail_.remove_css_class("warning");
    trailing_.set_text(look.trailing);
    trailing_.set_visible(!look.trailing.empty());
    bar_.set_visible(bool(look.bar));
    if (look.bar)
        bar_.setLook(*look.bar, animated && !still);
    using Controls = DownloadRowLook::Controls;
    reveal_.set_visible(look.controls == Controls::revealAndRemove);
    cancel_.set_visible(look.controls == Controls::cancel);
    remove_.set_visible(look.controls != Controls::cancel);
    // Assistive tools get the full file name, even when the visible title is shortened.
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
        look.accessibilityTitle.c_str(), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, look.detail.c_str(), -1);

    // The icon is asked for again only when the name changes.
    if (iconFileName_ != listed_->filename) {
        iconFileName_ = listed_->filename;
        auto type = downloadContentType(iconFileName_);
        // The call hands over a reference and the image takes its own, so ours is released right
        // after.
        GIcon* icon = g_content_type_get_icon(type.c_str());
        gtk_image_set_from_gicon(icon_.gobj(), icon);
        g_object_unref(icon);
    }
}

void LibraryDownloadRow::showControls(bool shown)
{
    buttons_.set_opacity(shown ? 1 : 0);
    trailing_.set_opacity(shown ? 0 : 1);
}

void LibraryDownloadRow::setHighlighted(bool highlighted)
{
    if (highlighted)
        add_css_class("highlighted");
    else
        remove_css_class("highlighted");
}

bool LibraryDownloadRow::isHighlighted() const
{
    return has_css_class("highlighted");
}

std::vector<Gtk::Button*> LibraryDownloadRow::controls()
{
    std::vector<Gtk::Button*> shown;
    // Tests each button's own visible flag, which apply() sets, so the result is the same whether
    // or not the pointer is over the row.
    for (auto* button : { &reveal_, &cancel_, &remove_ }) {
        if (button->get_visible())
            shown.push_back(button);
    }
    return shown;
}

void LibraryDownloadRow::clicked(int count)
{
    if (!listed_)
        return;
    // The id is copied because the hover callback may lead to this row being bound again or
    // unbound. For the same reason listed_ is tested once more below.
    auto id = listed_->id;
    if (hover_)
        hover_(id);
    // A single click only highlights; a double click opens a finished file.
    if (count >= 2 && listed_ && listed_->state.kind == DownloadStore::State::Kind::finished && perform_)
        perform_({ DownloadAction::Kind::open, id });
}

Glib::RefPtr<Gdk::ContentProvider> LibraryDownloadRow::dragContent() const
{
    if (!listed_ || listed_->state.kind != DownloadStore::State::Kind::finished || !listed_->fileURL)
        return {};
    // This function owns one reference to the file and frees its own list nodes. The file list and
    // the providers hold references or copies of their own, which is why both can be released
    // before returning.
    GFile* file = g_file_new_for_path(listed_->fileURL->c_str());
    GSList* files = g_slist_prepend(nullptr, file);
    GdkFileList* list = gdk_file_list_new_from_list(files);
    g_slist_free(files);
    // The file list for file managers; the file alone for those that take
    // one (both are offered as text/uri-list as well).
    GdkContentProvider* providers[] = {
        gdk_content_provider_new_typed(GDK_TYPE_FILE_LIST, list),
        gdk_content_provider_new_typed(G_TYPE_FILE, file),
    };
    g_boxed_free(GDK_TYPE_FILE_LIST, list);
    g_object_unref(file);
    // The union takes over both providers and the wrapper takes over the union, so none of them is
    // released here.
    return Glib::wrap(gdk_content_provider_new_union(providers, 2));
}

} // namespace tavro
