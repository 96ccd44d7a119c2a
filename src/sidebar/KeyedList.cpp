#include "sidebar/KeyedList.h"

#include "design/ChildWidgets.h"
#include "sidebar/RowRevealClip.h"

#include <glibmm/main.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <unordered_set>
#include <utility>
#include <gtkmm/snapshot.h>

namespace tavro {

namespace {

// Where nothing is known of the part that shows yet (before the first
// layout), rows this far from the top are made at once: a tall screen's worth.
constexpr double firstReach = 1600;
// Rows left for later are made in pieces of at most this much main-thread
// time, so that the frames drawn meanwhile keep their pace.
constexpr gint64 pieceBudget = 8 * 1000;
// A list going with more rows than this lets them go in pieces too.
constexpr size_t rowsFreedAtOnce = 48;

// Rows of lists that went, each held by one reference of ours. Freeing a
// row disposes its every part (its menu, its controllers, its springs); a
// window of a thousand rows closing would hold the main loop for a second,
// so they are freed a piece at a time once their window has gone.
class FreedRows {
public:
    static void take(Gtk::Widget& row)
    {
        auto& rows = pending();
        rows.push_back(GTK_WIDGET(g_object_ref(row.gobj())));
        row.unparent();
        if (!source())
            source() = g_idle_add(freeSome, nullptr);
    }

    static void freeAll()
    {
        if (auto id = std::exchange(source(), 0))
            g_source_remove(id);
        // Freeing a row may let a list go that lets more rows go.
        while (!pending().empty()) {
            GtkWidget* row = pending().back();
            pending().pop_back();
            g_object_unref(row);
        }
    }

private:
    static std::vector<GtkWidget*>& pending()
    {
        static std::vector<GtkWidget*> rows;
        return rows;
    }
    static guint& source()
    {
        static guint id = 0;
        return id;
    }
    static gboolean freeSome(gpointer)
    {
        auto& rows = pending();
        gint64 started = g_get_monotonic_time();
        gint64 slowest = 0;
        while (!rows.empty()) {
            gint64 before = g_get_monotonic_time();
            if (before - started + slowest > pieceBudget)
                return G_SOURCE_CONTINUE;
            GtkWidget* row = rows.back();
            rows.pop_back();
            g_object_unref(row);
            slowest = std::max(slowest, g_get_monotonic_time() - before);
        }
        source() = 0;
        return G_SOURCE_REMOVE;
    }
};

} // namespace

KeyedList::KeyedList(int spacing, int leadingSpacing)
    : spacing_(spacing)
    , leadingSpacing_(leadingSpacing)
    , motion_(gobj(), [this](double) { progressChanged(); })
{
    motion_.jump(1);
    set_overflow(Gtk::Overflow::VISIBLE);
    // A managed list is disposed before its destructor runs; its rows go then.
    destroyConnection_ = signal_destroy().connect([this] { releaseRows(); });
}

KeyedList::~KeyedList()
{
    releaseRows();
}

void KeyedList::freeRowsLetGo()
{
    FreedRows::freeAll();
}

bool KeyedList::letGoOfRowsUntil(gint64 deadline)
{
    makingConnection_.disconnect();
    inViewConnection_.disconnect();
    while (!slots_.empty()) {
        if (g_get_monotonic_time() >= deadline)
            return false;
        auto slot = std::move(slots_.back());
        slots_.pop_back();
        if (auto found = present_.find(slot->key); found != present_.end() && found->second == slot.get())
            present_.erase(found);
        if (slot->widget)
            FreedRows::take(*slot->widget);
        else if (unmade_)
            --unmade_;
    }
    unmade_ = 0;
    queue_resize();
    return true;
}

void KeyedList::releaseRows()
{
    makingConnection_.disconnect();
    inViewConnection_.disconnect();
    unmade_ = 0;
    present_.clear();
    if (slots_.size() > rowsFreedAtOnce) {
        // Freed last first, so the rows near the top, made first, go last.
        for (auto& slot : slots_) {
            if (slot->widget)
                FreedRows::take(*slot->widget);
        }
    }
    slots_.clear();
    ChildWidgets::unparentChildren(*this);
}

double KeyedList::fraction(const Slot& slot) const
{
    double progress = motion_.value();
    return std::clamp(slot.fractionFrom + (slot.fractionTo - slot.fractionFrom) * progress, 0.0, 1.0);
}

double KeyedList::offset(const Slot& slot) const
{
    return slot.offsetFrom * (1 - motion_.value());
}

double KeyedList::drawnY(const Slot& slot) const
{
    if (!takesSpace(slot))
        return slot.frozenY;
    return slot.layoutY + offset(slot);
}

bool KeyedList::takesSpace(const Slot& slot) const
{
    // A row fading out leaves its place at once; the rows after it move up
    // under it while it fades.
    return !(slot.isLeaving && (slot.transition == Transition::fade || slot.inWholeChange));
}

bool KeyedList::grows(const Slot& slot) const
{
    return slot.transition == Transition::reveal && !slot.inWholeChange;
}

double KeyedList::naturalHeight(const Slot& slot, int width) const
{
    if (!slot.widget || slot.knownHeight > 0)
        return slot.knownHeight;
    int minimum = 0, natural = 0, minimumBaseline = -1, naturalBaseline = -1;
    slot.widget->measure(Gtk::Orientation::VERTICAL, width, minimum, natural, minimumBaseline, naturalBaseline);
    return natural;
}

double KeyedList::layout(int width, const std::function<double(const Slot&)>& fractionOf,
    const std::function<void(Slot&, double, double)>& place) const
{
    double y = 0;
    bool first = true;
    for (auto& slot : slots_) {
        if (!takesSpace(*slot))
            continue;
        double height = naturalHeight(*slot, width);
        double weight = grows(*slot) ? fractionOf(*slot) : 1;
        y += (first ? leadingSpacing_ : spacing_) * weight;
        first = false;
        if (place)
            place(*slot, y, height);
        y += height * weight;
    }
    return y;
}

Gtk::SizeRequestMode KeyedList::get_request_mode_vfunc() const
{
    return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH;
}

void KeyedList::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
    int& minimumBaseline, int& naturalBaseline) const
{
    minimumBaseline = naturalBaseline = -1;
    minimum = natural = 0;
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        for (auto& slot : slots_) {
            if (!slot->widget)
                continue;
            int childMinimum = 0, childNatural = 0, unused1 = -1, unused2 = -1;
            slot->widget->measure(orientation, -1, childMinimum, childNatural, unused1, unused2);
            minimum = std::max(minimum, childMinimum);
            natural = std::max(natural, childNatural);
        }
        return;
    }
    double height = layout(forSize, [this](const Slot& slot) { return fraction(slot); }, {});
    minimum = natural = int(std::ceil(height));
}

void KeyedList::size_allocate_vfunc(int width, int, int)
{
    layout(width, [this](const Slot& slot) { return fraction(slot); }, [](Slot& slot, double y, double height) {
        slot.layoutY = y;
        slot.height = height;
    });
    if (pendingMoves_) {
        // The first layout after a change: each kept row starts where it was
        // drawn before and slides to its new place.
        pendingMoves_ = false;
        double remaining = std::max(1 - motion_.value(), 0.001);
        for (auto& slot : slots_) {
            if (slot->drawnYBeforeChange && takesSpace(*slot))
                slot->offsetFrom = (*slot->drawnYBeforeChange - slot->layoutY) / remaining;
            slot->drawnYBeforeChange.reset();
        }
    }
    for (auto& slot : slots_) {
        if (!takesSpace(*slot))
            slot->height = naturalHeight(*slot, width);
        if (!slot->widget)
            continue;
        Gtk::Allocation allocation(0, int(std::lround(drawnY(*slot))), width, int(std::ceil(slot->height)));
        slot->widget->size_allocate(allocation, -1);
    }
}

void KeyedList::setVisibleSpan(std::function<std::optional<std::pair<double, double>>()> span)
{
    visibleSpan_ = std::move(span);
    queue_draw();
}

void KeyedList::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot)
{
    GtkSnapshot* raw = snapshot->gobj();
    double width = get_width();
    // Rows a little beyond the visible part are drawn too: their shadows
    // reach in, and a spring may carry them in before the next frame.
    constexpr double drawnBeyond = 64;
    auto visible = visibleSpan_ ? visibleSpan_() : std::nullopt;
    // Rows left for later that came into view (the list grew or moved under
    // a still view) are made before the next frame.
    if (unmade_ && visible && !inViewConnection_.connected() && hasUnmadeRowsIn(*visible)) {
        inViewConnection_ = Glib::signal_idle().connect(
            [this] {
                makeRowsInView();
                return false;
            },
            G_PRIORITY_HIGH_IDLE);
    }
    for (auto& slot : slots_) {
        if (!slot->widget)
            continue;
        if (visible) {
            double top = drawnY(*slot);
            if (top > visible->second + drawnBeyond || top + slot->height < visible->first - drawnBeyond)
                continue;
        }
        double shown = fraction(*slot);
        if (shown >= 1) {
            snapshot_child(*slot->widget, snapshot);
            continue;
        }
        if (shown <= 0)
            continue;
        bool clips = grows(*slot);
        if (clips) {
            auto clip = rowRevealClip({ 0, drawnY(*slot), width, slot->height * shown }, shown, slot->height);
            graphene_rect_t bounds = GRAPHENE_RECT_INIT(float(clip.x), float(clip.y), float(clip.width),
                float(clip.height));
            gtk_snapshot_push_clip(raw, &bounds);
        }
        gtk_snapshot_push_opacity(raw, shown);
        snapshot_child(*slot->widget, snapshot);
        gtk_snapshot_pop(raw);
        if (clips)
            gtk_snapshot_pop(raw);
    }
}

void KeyedList::setItems(const std::vector<Item>& items, const Factory& make, Change change)
{
    // Rows of a whole list going out may share keys with the rows that came
    // in its place: that change ends before another begins.
    if (std::any_of(slots_.begin(), slots_.end(), [](auto& slot) { return slot->inWholeChange; }))
        finishAnimations();
    if (change == Change::whole) {
        replaceWhole(items, make);
        return;
    }
    std::vector<Uuid> wanted;
    wanted.reserve(items.size());
    for (auto& item : items)
        wanted.push_back(item.key);
    bool anyLeaving = std::any_of(slots_.begin(), slots_.end(), [](auto& slot) { return slot->isLeaving; });
    if (!anyLeaving && wanted == keys()) {
        for (size_t index = 0; index < items.size(); ++index)
            slots_[index]->transition = items[index].transition;
        return;
    }

    std::vector<Uuid> oldOrder;
    std::unordered_map<Uuid, std::unique_ptr<Slot>> pool;
    for (auto& slot : slots_) {
        slot->drawnYBeforeChange = drawnY(*slot);
        slot->fractionFrom = fraction(*slot);
        slot->offsetFrom = 0;
        oldOrder.push_back(slot->key);
        pool[slot->key] = std::move(slot);
    }

    factory_ = make;
    std::vector<std::unique_ptr<Slot>> ordered;
    ordered.reserve(items.size() + pool.size());
    std::unordered_map<Uuid, Slot*> present;
    double y = 0;
    for (auto& item : items) {
        std::unique_ptr<Slot> slot;
        if (auto found = pool.find(item.key); found != pool.end()) {
            slot = std::move(found->second);
            pool.erase(found);
        } else {
            slot = newSlot(item, y);
            slot->fractionFrom = 0;
        }
        slot->transition = item.transition;
        slot->knownHeight = item.knownHeight.value_or(0);
        slot->isLeaving = false;
        slot->fractionTo = 1;
        if (slot->widget)
            slot->widget->set_can_target(true);
        y += std::max(slot->height, slot->knownHeight) + spacing_;
        present[slot->key] = slot.get();
        ordered.push_back(std::move(slot));
    }
    // Rows that go stay after the row that stood before them, so they shrink
    // or fade where they were.
    std::optional<Uuid> previous;
    for (auto& key : oldOrder) {
        auto found = pool.find(key);
        if (found == pool.end()) {
            previous = key;
            continue;
        }
        auto slot = std::move(found->second);
        pool.erase(found);
        if (!slot->widget) {
            // Never made, so never seen: it simply goes.
            --unmade_;
            continue;
        }
        if (!slot->isLeaving)
            slot->frozenY = slot->drawnYBeforeChange.value_or(0);
        slot->isLeaving = true;
        slot->fractionTo = 0;
        slot->drawnYBeforeChange.reset();
        slot->widget->set_can_target(false);
        auto at = ordered.begin();
        if (previous) {
            auto before = std::find_if(ordered.begin(), ordered.end(), [&](auto& placed) { return placed->key == *previous; });
            at = before == ordered.end() ? ordered.begin() : before + 1;
        }
        previous = key;
        ordered.insert(at, std::move(slot));
    }
    startChange(std::move(ordered), std::move(present), true);
}

void KeyedList::replaceWhole(const std::vector<Item>& items, const Factory& make)
{
    // The rows shown now fade out where they are drawn and take no room; the
    // new list fades in over them at full height.
    factory_ = make;
    std::vector<std::unique_ptr<Slot>> ordered;
    std::unordered_map<Uuid, Slot*> present;
    double y = 0;
    for (auto& item : items) {
        auto slot = newSlot(item, y);
        y += std::max(slot->height, slot->knownHeight) + spacing_;
        slot->transition = item.transition;
        slot->inWholeChange = true;
        slot->fractionFrom = 0;
        present[slot->key] = slot.get();
        ordered.push_back(std::move(slot));
    }
    for (auto& slot : slots_) {
        if (!slot->widget) {
            --unmade_;
            continue;
        }
        slot->frozenY = drawnY(*slot);
        slot->fractionFrom = fraction(*slot);
        slot->fractionTo = 0;
        slot->offsetFrom = 0;
        slot->drawnYBeforeChange.reset();
        slot->inWholeChange = true;
        slot->isLeaving = true;
        slot->widget->set_can_target(false);
        ordered.push_back(std::move(slot));
    }
    startChange(std::move(ordered), std::move(present), false);
}

void KeyedList::startChange(
    std::vector<std::unique_ptr<Slot>> ordered, std::unordered_map<Uuid, Slot*> present, bool movesPending)
{
    slots_ = std::move(ordered);
    present_ = std::move(present);
    pendingMoves_ = movesPending;
    motion_.jump(0);
    motion_.animate(0, 1, SharedAnimations::quickSpring, [this] { changeEnded(); });
    queue_resize();
    scheduleMaking();
}

std::unique_ptr<KeyedList::Slot> KeyedList::newSlot(const Item& item, double y)
{
    auto slot = std::make_unique<Slot>();
    slot->key = item.key;
    if (item.knownHeight) {
        slot->knownHeight = *item.knownHeight;
        auto [top, bottom] = eagerSpan();
        if (y > bottom || y + slot->knownHeight < top) {
            ++unmade_;
            return slot;
        }
    }
    slot->widget = factory_(item.key);
    slot->widget->set_parent(*this);
    return slot;
}

std::pair<double, double> KeyedList::eagerSpan() const
{
    auto visible = visibleSpan_ ? visibleSpan_() : std::nullopt;
    if (!visible)
        return { 0, firstReach };
    double page = std::max(visible->second - visible->first, firstReach / 2);
    return { visible->first - page, visible->second + page };
}

void KeyedList::make(Slot& slot)
{
    slot.widget = factory_(slot.key);
    slot.widget->set_parent(*this);
    slot.widget->set_can_target(!slot.isLeaving);
    --unmade_;
    if (!unmade_) {
        makingConnection_.disconnect();
        completed.emit();
    }
}

void KeyedList::scheduleMaking()
{
    if (!unmade_ || makingConnection_.connected())
        return;
    makingConnection_ = Glib::signal_idle().connect(sigc::mem_fun(*this, &KeyedList::makeSomeRows));
}

bool KeyedList::makeSomeRows()
{
    gint64 started = g_get_monotonic_time();
    int width = get_width() > 0 ? get_width() : -1;
    gint64 slowest = 0;
    for (auto& slot : slots_) {
        if (slot->widget)
            continue;
        gint64 before = g_get_monotonic_time();
        // Stops short of the budget when one more row would pass it.
        if (before - started + slowest > pieceBudget)
            return true;
        make(*slot);
        // The row's style and size are worked out in this piece, not in the
        // next frame's layout.
        int minimum = 0, natural = 0, minimumBaseline = -1, naturalBaseline = -1;
        slot->widget->measure(Gtk::Orientation::VERTICAL, width, minimum, natural, minimumBaseline, naturalBaseline);
        slowest = std::max(slowest, g_get_monotonic_time() - before);
    }
    return false;
}

bool KeyedList::hasUnmadeRowsIn(std::pair<double, double> span) const
{
    for (auto& slot : slots_) {
        if (!slot->widget && slot->layoutY <= span.second && slot->layoutY + slot->knownHeight >= span.first)
            return true;
    }
    return false;
}

void KeyedList::makeRowsInView()
{
    if (!unmade_)
        return;
    auto [top, bottom] = eagerSpan();
    std::vector<Slot*> near;
    int width = get_width() > 0 ? get_width() : -1;
    layout(width, [this](const Slot& slot) { return fraction(slot); }, [&](Slot& slot, double y, double height) {
        if (!slot.widget && y <= bottom && y + height >= top)
            near.push_back(&slot);
    });
    for (auto* slot : near)
        make(*slot);
    if (!near.empty())
        queue_resize();
}

void KeyedList::changeEnded()
{
    std::erase_if(slots_, [](auto& slot) {
        if (!slot->isLeaving)
            return false;
        if (slot->widget)
            slot->widget->unparent();
        return true;
    });
    pendingMoves_ = false;
    for (auto& slot : slots_) {
        slot->inWholeChange = false;
        slot->fractionFrom = slot->fractionTo = 1;
        slot->offsetFrom = 0;
        slot->drawnYBeforeChange.reset();
    }
    queue_resize();
    frameChanged.emit();
}

void KeyedList::progressChanged()
{
    queue_resize();
    frameChanged.emit();
}

void KeyedList::finishAnimations()
{
    motion_.finish();
}

Gtk::Widget* KeyedList::row(const Uuid& key) const
{
    auto found = present_.find(key);
    if (found == present_.end())
        return nullptr;
    // Asking for a row is what makes a row left for later exist: callers
    // (a selection, a key, a drop) act on it at once.
    if (!found->second->widget)
        const_cast<KeyedList*>(this)->make(*found->second);
    return found->second->widget;
}

std::vector<Uuid> KeyedList::keys() const
{
    std::vector<Uuid> keys;
    keys.reserve(present_.size());
    for (auto& slot : slots_) {
        if (!slot->isLeaving)
            keys.push_back(slot->key);
    }
    return keys;
}

std::optional<std::pair<double, double>> KeyedList::settledSpan(const Uuid& key) const
{
    auto found = present_.find(key);
    if (found == present_.end())
        return std::nullopt;
    int width = get_width() > 0 ? get_width() : -1;
    std::optional<std::pair<double, double>> span;
    // Rows that are going take no room once the change has ended.
    auto settled = [](const Slot& slot) { return slot.isLeaving ? 0.0 : 1.0; };
    layout(width, settled, [&](Slot& slot, double y, double height) {
        if (&slot == found->second)
            span = std::pair(y, y + height);
    });
    return span;
}

double KeyedList::settledHeight() const
{
    int width = get_width() > 0 ? get_width() : -1;
    return layout(width, [](const Slot& slot) { return slot.isLeaving ? 0.0 : 1.0; }, {});
}

double KeyedList::revealedHeight(const Gtk::Widget& row) const
{
    for (auto& slot : slots_) {
        if (slot->widget == &row)
            return grows(*slot) ? slot->height * fraction(*slot) : slot->height;
    }
    return 0;
}

} // namespace tavro
