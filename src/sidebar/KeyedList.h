// A vertical list of rows keyed by id (an entry's, a folder's), on which rows
// come, move and go with motion: a row whose key stays is kept and slides to
// its new place, a new row grows from zero height (or fades in), and a row
// whose key went shrinks (or fades) out before it is dropped; or, changed as a
// whole, fresh rows fade in over the old ones fading out, nothing moving.
// GTK 4.8 has no list that animates its changes; the space pages and folders
// use this one.
#pragma once

#include "platform/Connection.h"
#include "platform/Uuid.h"
#include "sidebar/SpringMotion.h"

#include <gtkmm/widget.h>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace tavro {

class KeyedList : public Gtk::Widget {
public:
    // How a row comes and goes: growing from zero height while fading in, or
    // only fading at full height (the rows around it move aside).
    enum class Transition { reveal, fade };
    struct Item {
        Uuid key;
        Transition transition = Transition::reveal;
        // A row of a known height is laid out by it, never measured, and may
        // be made later, standing until then as that much room: a list of a
        // thousand rows makes at once only those near the part that shows,
        // and the rest a few at a time while the main loop is idle, and a
        // change relayouts it without asking every row its size. A row asked
        // for by `row` is made at once.
        std::optional<double> knownHeight;
    };
    // Makes the row for a new key: a managed widget the list takes over.
    using Factory = std::function<Gtk::Widget*(const Uuid&)>;
    // How a change reaches the rows: each row kept, moved, grown or faded on
    // its own; or the whole list replaced by fresh rows in one cross-fade in
    // place, so that nothing moves (Reduce Motion).
    enum class Change { byRow, whole };

    // `leadingSpacing` stands before the first row (none while the list is
    // empty, so an empty list takes no room).
    explicit KeyedList(int spacing, int leadingSpacing = 0);
    ~KeyedList() override;

    // Shows these rows in this order, with the quick spring. Changed by row,
    // rows are made only for new keys.
    void setItems(const std::vector<Item>&, const Factory&, Change = Change::byRow);

    // The row shown for a key, made now if it was left for later; none for a
    // key that is absent or going.
    Gtk::Widget* row(const Uuid&) const;
    // Whether every row is made (none left for later).
    bool isComplete() const { return unmade_ == 0; }
    // Told when the last row left for later is made.
    sigc::signal<void()> completed;
    std::vector<Uuid> keys() const;
    // The top and bottom of a row once every running change has ended, in
    // the list's coordinates: where a newly selected row is scrolled to.
    std::optional<std::pair<double, double>> settledSpan(const Uuid&) const;
    double settledHeight() const;
    // How much of a row's height shows now, while it grows or shrinks.
    double revealedHeight(const Gtk::Widget& row) const;
    bool isAnimating() const { return motion_.isRunning(); }
    // Ends the running change at once (its rows in place, leaving rows gone).
    void finishAnimations();

    // The part of the list that shows (top and bottom in the list's
    // coordinates), when it scrolls: only rows near it are drawn, so a long
    // list costs what its visible rows cost. The owner redraws the list when
    // the part changes, and calls `makeRowsInView` as it scrolls.
    void setVisibleSpan(std::function<std::optional<std::pair<double, double>>()>);
    // Makes the rows left for later that lie near the part that shows.
    void makeRowsInView();

    // Told on every frame of a change, so that what follows the rows (the
    // selection fill) redraws with them.
    sigc::signal<void()> frameChanged;

    // Frees now the rows of long lists that went and wait to be freed a
    // piece at a time: at quit, where no main loop will run those pieces,
    // so that what the rows hold (a window's state, its store) goes too.
    static void freeRowsLetGo();
    // Lets go of the rows, last first, until the monotonic clock reaches
    // `deadline` (µs); true once none is left. For a list whose window has
    // closed: each row taken out of a rooted list unroots all it holds, and a
    // thousand at once would hold the main loop for several frames. The rows
    // are freed a piece at a time afterwards.
    bool letGoOfRowsUntil(gint64 deadline);

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>&) override;

private:
    struct Slot {
        Uuid key;
        Gtk::Widget* widget = nullptr; // managed, parented to the list; none until made
        double knownHeight = 0; // none when 0
        Transition transition = Transition::reveal;
        bool isLeaving = false;
        // Coming or going with the whole list: at full height, fading only.
        bool inWholeChange = false;
        double fractionFrom = 1;
        double fractionTo = 1;
        double offsetFrom = 0;
        std::optional<double> drawnYBeforeChange;
        double layoutY = 0;
        double height = 0;
        double frozenY = 0; // where a fading-out row stays
    };

    double fraction(const Slot&) const;
    double offset(const Slot&) const;
    double drawnY(const Slot&) const;
    bool takesSpace(const Slot&) const;
    bool grows(const Slot&) const;
    double naturalHeight(const Slot&, int width) const;
    // Lays out the rows for a width with the fractions given; gives the height.
    double layout(int width, const std::function<double(const Slot&)>& fractionOf,
        const std::function<void(Slot&, double y, double height)>& place) const;
    void replaceWhole(const std::vector<Item>&, const Factory&);
    // Takes the rows in their new order and plays the change from its start.
    void startChange(std::vector<std::unique_ptr<Slot>> ordered, std::unordered_map<Uuid, Slot*> present,
        bool movesPending);
    // A slot for a new key, its row made now or left for later by where the
    // row would stand (`y`, in the list's coordinates).
    std::unique_ptr<Slot> newSlot(const Item&, double y);
    // The part of the list whose rows are made at once: the part that shows,
    // and a screen's worth around it.
    std::pair<double, double> eagerSpan() const;
    void make(Slot&);
    void scheduleMaking();
    bool makeSomeRows();
    bool hasUnmadeRowsIn(std::pair<double, double> span) const;
    void changeEnded();
    void releaseRows();
    void progressChanged();

    std::function<std::optional<std::pair<double, double>>()> visibleSpan_;
    int spacing_;
    int leadingSpacing_;
    std::vector<std::unique_ptr<Slot>> slots_;
    std::unordered_map<Uuid, Slot*> present_;
    SpringMotion motion_;
    bool pendingMoves_ = false;
    Factory factory_;
    size_t unmade_ = 0;
    sigc::connection makingConnection_;
    sigc::connection inViewConnection_;
    // Disconnected with the members: GTK disposes the widget only after them.
    Connection destroyConnection_;
};

} // namespace tavro
