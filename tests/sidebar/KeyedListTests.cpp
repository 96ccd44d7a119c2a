// The keyed list: rows are made once per key and kept while their key stays,
// and a change moves with a spring that leaves going rows in place until it
// ends.
#include "SidebarFixture.h"

#include "sidebar/SpringMotion.h"

#include <gtkmm/label.h>

#include <set>

namespace tavro::testing {
namespace {

class KeyedListTest : public SidebarFixture {
protected:
    int made = 0;
    KeyedList::Factory factory = [this](const Uuid& key) -> Gtk::Widget* {
        ++made;
        auto* label = Gtk::make_managed<Gtk::Label>(key.string());
        label->set_size_request(-1, 32);
        return label;
    };

    static std::vector<KeyedList::Item> items(const std::vector<Uuid>& keys,
        KeyedList::Transition transition = KeyedList::Transition::reveal)
    {
        std::vector<KeyedList::Item> list;
        for (auto& key : keys)
            list.push_back({ key, transition });
        return list;
    }
};

TEST_F(KeyedListTest, RowsAreMadeOncePerKeyAndKeptInTheirNewOrder)
{
    Uuid a = Uuid::random(), b = Uuid::random(), c = Uuid::random();
    KeyedList list(2);
    list.setItems(items({ a, b }), factory);
    auto* rowA = list.row(a);
    list.setItems(items({ b, c, a }), factory);
    EXPECT_EQ(made, 3);
    EXPECT_EQ(list.row(a), rowA);
    EXPECT_EQ(list.keys(), (std::vector { b, c, a }));
    // Unshown, the change ends at once: the settled places are the places.
    EXPECT_EQ(list.settledSpan(c), std::pair(34.0, 66.0));
    EXPECT_EQ(list.settledHeight(), 100);
    list.setItems(items({ c }), factory);
    EXPECT_FALSE(list.row(a));
    EXPECT_EQ(list.get_first_child(), list.get_last_child());
}

TEST_F(KeyedListTest, AGoingRowStaysUntilTheChangeEndsAndAReturningKeyGetsItBack)
{
    Uuid a = Uuid::random(), b = Uuid::random(), c = Uuid::random();
    auto list = Gtk::make_managed<KeyedList>(2);
    auto shown = show(*list);
    list->setItems(items({ a, b, c }), factory);
    EXPECT_TRUE(waitFor([&] { return !list->isAnimating(); }));

    auto* rowB = list->row(b);
    list->setItems(items({ a, c }), factory);
    EXPECT_TRUE(list->isAnimating());
    EXPECT_FALSE(list->row(b));
    EXPECT_EQ(rowB->get_parent(), list);
    EXPECT_FALSE(rowB->get_can_target());
    // Where the row goes once the change has ended, while it still shrinks.
    EXPECT_EQ(list->settledSpan(c), std::pair(34.0, 66.0));

    list->setItems(items({ a, b, c }), factory);
    EXPECT_EQ(list->row(b), rowB);
    EXPECT_EQ(made, 3);
    EXPECT_TRUE(waitFor([&] { return !list->isAnimating(); }));
    EXPECT_EQ(list->revealedHeight(*rowB), 32);

    list->setItems(items({ a, c }), factory);
    EXPECT_TRUE(waitFor([&] { return !list->isAnimating(); }));
    EXPECT_EQ(list->keys(), (std::vector { a, c }));
    EXPECT_EQ(list->get_first_child()->get_next_sibling(), list->get_last_child());
}

TEST_F(KeyedListTest, AGrowingRowRevealsOnlyPartOfItselfWhileItComes)
{
    Uuid a = Uuid::random(), b = Uuid::random();
    auto list = Gtk::make_managed<KeyedList>(2);
    auto shown = show(*list);
    list->setItems(items({ a }), factory);
    EXPECT_TRUE(waitFor([&] { return !list->isAnimating(); }));
    list->setItems(items({ a, b }), factory);
    double seen = 32;
    EXPECT_TRUE(waitFor([&] {
        seen = std::min(seen, list->revealedHeight(*list->row(b)));
        return !list->isAnimating();
    }));
    EXPECT_LT(seen, 32);
    EXPECT_EQ(list->revealedHeight(*list->row(b)), 32);

    // A fading row takes its full height from the start.
    Uuid c = Uuid::random();
    std::vector<KeyedList::Item> withFade = items({ a, b });
    withFade.push_back({ c, KeyedList::Transition::fade });
    list->setItems(withFade, factory);
    EXPECT_TRUE(waitFor([&] { return list->revealedHeight(*list->row(c)) > 0; }));
    EXPECT_TRUE(list->isAnimating());
    EXPECT_EQ(list->revealedHeight(*list->row(c)), 32);
    list->finishAnimations();
}

// The change Reduce Motion asks for: the whole list fades out where it stands
// while fresh rows fade in at their places and full height; no row moves or
// grows on its way.
TEST_F(KeyedListTest, AWholeChangeCrossFadesTheListInPlace)
{
    Uuid a = Uuid::random(), b = Uuid::random(), c = Uuid::random();
    auto list = Gtk::make_managed<KeyedList>(2);
    auto shown = show(*list);
    list->setItems(items({ a, b, c }), factory);
    EXPECT_TRUE(waitFor([&] { return !list->isAnimating(); }));
    auto* oldB = list->row(b);
    auto* oldC = list->row(c);

    SpringMotion::setPaceForTesting(8);
    list->setItems(items({ a, c }), factory, KeyedList::Change::whole);
    SpringMotion::setPaceForTesting(1);
    auto* newC = list->row(c);
    EXPECT_NE(newC, oldC) << "fresh rows";
    EXPECT_EQ(made, 5);
    EXPECT_FALSE(oldC->get_can_target());
    EXPECT_EQ(list->settledSpan(c), std::pair(34.0, 66.0));
    bool sawBoth = false;
    EXPECT_TRUE(waitFor([&] {
        if (!list->isAnimating())
            return true;
        if (newC->get_height() == 0)
            return false; // not laid out yet
        EXPECT_EQ(oldB->get_allocation().get_y(), 34) << "the old rows stay where they were";
        EXPECT_EQ(oldC->get_allocation().get_y(), 68);
        EXPECT_EQ(newC->get_allocation().get_y(), 34) << "the new rows stand at their places";
        EXPECT_EQ(list->revealedHeight(*newC), 32) << "at full height";
        sawBoth = true;
        return false;
    }));
    EXPECT_TRUE(sawBoth);
    EXPECT_EQ(list->keys(), (std::vector { a, c }));
    EXPECT_EQ(list->get_first_child()->get_next_sibling(), list->get_last_child()) << "the old rows have gone";
}

// A long list of rows whose height is known makes at once only those near
// the top (nothing shows yet), stands the others in as room of their height,
// makes one the moment it is asked for or scrolled near, and the rest while
// the main loop idles.
TEST_F(KeyedListTest, RowsOfAKnownHeightAreMadeNearTheViewAtOnceAndTheRestWhileIdle)
{
    std::vector<Uuid> keys;
    std::vector<KeyedList::Item> longList;
    for (int index = 0; index < 1000; ++index) {
        keys.push_back(Uuid::random());
        longList.push_back({ keys.back(), KeyedList::Transition::reveal, 32.0 });
    }
    std::set<Uuid> madeKeys;
    KeyedList::Factory recording = [&](const Uuid& key) {
        madeKeys.insert(key);
        return factory(key);
    };
    auto childCount = [](Gtk::Widget& list) {
        int count = 0;
        for (auto* child = list.get_first_child(); child; child = child->get_next_sibling())
            ++count;
        return count;
    };
    auto list = std::make_unique<KeyedList>(2);
    list->setItems(longList, recording);
    EXPECT_GT(made, 0);
    EXPECT_LT(made, 100);
    EXPECT_TRUE(madeKeys.contains(keys.front()));
    EXPECT_FALSE(list->isComplete());
    EXPECT_EQ(list->keys(), keys);
    EXPECT_EQ(list->settledSpan(keys[500]), std::pair(500 * 34.0, 500 * 34.0 + 32));
    EXPECT_EQ(list->settledHeight(), 1000 * 34.0 - 2);

    // Asked for, a row far down is made at once, and only it.
    int before = made;
    auto* far = list->row(keys[900]);
    ASSERT_TRUE(far);
    EXPECT_EQ(made, before + 1);
    EXPECT_EQ(list->row(keys[900]), far);

    // Scrolled to, the rows around the view are there before it draws.
    list->setVisibleSpan([] { return std::pair(20000.0, 20400.0); });
    list->makeRowsInView();
    for (int index = 588; index <= 600; ++index)
        EXPECT_TRUE(madeKeys.contains(keys[index])) << index;
    EXPECT_FALSE(madeKeys.contains(keys[300]));

    // Keys that go before their rows were made simply go; the others are
    // made while idle, each once.
    std::vector<KeyedList::Item> shorter(longList.begin(), longList.begin() + 600);
    list->setItems(shorter, recording);
    int madeBeforeIdle = made;
    EXPECT_TRUE(waitFor([&] { return list->isComplete(); }));
    EXPECT_GT(made, madeBeforeIdle);
    list->finishAnimations();
    EXPECT_EQ(childCount(*list), 600);
    EXPECT_EQ(made, int(madeKeys.size()));
    for (int index = 0; index < 600; ++index)
        EXPECT_EQ(list->row(keys[index])->get_parent(), list.get());
    EXPECT_EQ(made, int(madeKeys.size())) << "asking for made rows makes none";
}

// A long list going lets its rows go to be freed in pieces; at quit they
// are freed at once.
TEST_F(KeyedListTest, RowsOfALongListGoneAreFreedAtOnceWhenAskedAtQuit)
{
    std::vector<KeyedList::Item> longList;
    for (int index = 0; index < 100; ++index)
        longList.push_back({ Uuid::random(), KeyedList::Transition::reveal });
    auto list = std::make_unique<KeyedList>(2);
    list->setItems(longList, factory);
    std::vector<GWeakRef> rows(longList.size());
    for (size_t index = 0; index < rows.size(); ++index)
        g_weak_ref_init(&rows[index], list->row(longList[index].key)->gobj());
    auto alive = [&] {
        int count = 0;
        for (auto& weak : rows) {
            if (GObject* row = G_OBJECT(g_weak_ref_get(&weak))) {
                ++count;
                g_object_unref(row);
            }
        }
        return count;
    };
    list.reset();
    EXPECT_EQ(alive(), 100) << "held to be freed in pieces";
    KeyedList::freeRowsLetGo();
    EXPECT_EQ(alive(), 0);
    for (auto& weak : rows)
        g_weak_ref_clear(&weak);
}

} // namespace
} // namespace tavro::testing
