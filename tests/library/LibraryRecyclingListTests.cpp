// The Library's scrolling list of rows of known heights: cells only for the
// rows in view, each where its row lies and showing that row, handed on as
// the list scrolls and as the rows change.
#include "../browser/UiFixture.h"

#include "library/LibraryRecyclingList.h"

#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/viewport.h>

#include <string>

using namespace tavro;
using namespace tavro::testing;

namespace {

class LibraryRecyclingListTest : public UiFixture {
protected:
    static constexpr int inset = 8;
    int made = 0;
    std::vector<std::string> texts; // what each row shows
    LibraryRecyclingList* list = nullptr;
    Gtk::ScrolledWindow* scroller = nullptr;

    void SetUp() override
    {
        UiFixture::SetUp();
        if (IsSkipped())
            return;
        list = Gtk::make_managed<LibraryRecyclingList>(
            LibraryRecyclingList::Cells {
                [this] {
                    ++made;
                    return Gtk::make_managed<Gtk::Label>();
                },
                [this](Gtk::Widget& cell, size_t index) { static_cast<Gtk::Label&>(cell).set_text(texts.at(index)); },
                [](Gtk::Widget& cell) { static_cast<Gtk::Label&>(cell).set_text("unbound"); } },
            inset);
        auto* viewport = Gtk::make_managed<Gtk::Viewport>(Glib::RefPtr<Gtk::Adjustment>(), Glib::RefPtr<Gtk::Adjustment>());
        viewport->set_child(*list);
        scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
        scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
        scroller->set_child(*viewport);
        list->follow(scroller->get_vadjustment());
    }

    // Headers of 36 every 25 rows, rows of 42 between them.
    void setRows(size_t count, const std::string& prefix)
    {
        std::vector<int> heights;
        texts.clear();
        for (size_t index = 0; index < count; ++index) {
            heights.push_back(index % 25 == 0 ? 36 : 42);
            texts.push_back(prefix + std::to_string(index));
        }
        list->setHeights(heights);
    }

    double offset() { return scroller->get_vadjustment()->get_value(); }
    double page() { return scroller->get_vadjustment()->get_page_size(); }

    // Every row that meets the part in view has a cell, at the row's top,
    // as high as the row, showing the row; and no cell lies far from view
    // but the one with the focus.
    void expectCellsMatchTheView()
    {
        double top = offset(), bottom = top + page();
        ASSERT_GT(page(), 0);
        for (size_t index = 0; index < list->rowCount(); ++index) {
            bool inView = list->topOf(index + 1) > top && list->topOf(index) < bottom;
            auto found = list->boundCells().find(index);
            if (!inView) {
                if (found != list->boundCells().end() && !found->second->is_focus()) {
                    EXPECT_TRUE(list->topOf(index + 1) > top - 50 && list->topOf(index) < bottom + 50)
                        << "a cell for row " << index << " far out of view";
                }
                continue;
            }
            ASSERT_NE(found, list->boundCells().end()) << "row " << index << " is in view without a cell";
            auto& cell = static_cast<Gtk::Label&>(*found->second);
            EXPECT_EQ(std::string(cell.get_text()), texts[index]);
            graphene_point_t origin { 0, 0 }, at;
            ASSERT_TRUE(gtk_widget_compute_point(GTK_WIDGET(cell.gobj()), GTK_WIDGET(list->gobj()), &origin, &at));
            EXPECT_EQ(at.y, list->topOf(index)) << "row " << index;
            EXPECT_EQ(cell.get_height(), list->topOf(index + 1) - list->topOf(index));
        }
    }

    bool scrollTo(double value)
    {
        scroller->get_vadjustment()->set_value(value);
        return runMainLoopUntil([&] {
            auto& cells = list->boundCells();
            size_t first = cells.empty() ? 0 : cells.begin()->first;
            return !cells.empty() && (first == 0 || list->topOf(first) <= offset())
                && list->topOf(cells.rbegin()->first + 1) >= offset() + page();
        });
    }
};

} // namespace

TEST_F(LibraryRecyclingListTest, MakesCellsOnlyForTheRowsInViewAndHandsThemOn)
{
    setRows(1500, "row ");
    show(*scroller, 400, 300);
    ASSERT_TRUE(runMainLoopUntil([&] { return !list->boundCells().empty(); }));
    EXPECT_EQ(scroller->get_vadjustment()->get_upper(), list->topOf(1500)) << "the whole list's height, every row unmade";
    expectCellsMatchTheView();
    EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(list->gobj())), GTK_ACCESSIBLE_ROLE_LIST);
    int opening = made;
    EXPECT_LE(opening, 300 / 36 + 3);

    // Down the list a page and a half at a time, then to its end and back.
    for (double value = 0; value < list->topOf(1500); value += page() * 1.5) {
        ASSERT_TRUE(scrollTo(value));
        expectCellsMatchTheView();
    }
    ASSERT_TRUE(scrollTo(list->topOf(1500) - page()));
    EXPECT_TRUE(list->boundCells().contains(1499));
    expectCellsMatchTheView();
    ASSERT_TRUE(scrollTo(0));
    expectCellsMatchTheView();
    EXPECT_LE(made, opening + 2) << "scrolling hands the cells on rather than make new ones";
}

TEST_F(LibraryRecyclingListTest, NewRowsShowInTheCellsAlreadyMade)
{
    setRows(1500, "row ");
    show(*scroller, 400, 300);
    ASSERT_TRUE(scrollTo(list->topOf(1000)));
    int before = made;

    // Fewer rows than reach the old place: the scroller comes back to the
    // top and the cells show the new rows.
    setRows(5, "match ");
    ASSERT_TRUE(runMainLoopUntil([&] { return list->boundCells().contains(0); }));
    EXPECT_EQ(offset(), 0);
    EXPECT_EQ(list->boundCells().size(), 5u);
    expectCellsMatchTheView();
    EXPECT_EQ(made, before);

    // The same count with other contents: the cells show them at once.
    setRows(5, "other ");
    EXPECT_EQ(std::string(static_cast<Gtk::Label*>(list->boundCells().at(4))->get_text()), "other 4");

    setRows(0, "");
    ASSERT_TRUE(runMainLoopUntil([&] { return list->boundCells().empty(); }));
    EXPECT_EQ(list->topOf(0), inset);
}

TEST_F(LibraryRecyclingListTest, TheCellWithTheFocusStaysWithItsRow)
{
    setRows(1500, "row ");
    show(*scroller, 400, 300);
    ASSERT_TRUE(runMainLoopUntil([&] { return list->boundCells().contains(1); }));
    auto* focused = list->boundCells().at(1);
    static_cast<Gtk::Label*>(focused)->set_selectable(true);
    ASSERT_TRUE(focused->grab_focus());

    ASSERT_TRUE(scrollTo(list->topOf(1000)));
    ASSERT_TRUE(list->boundCells().contains(1));
    EXPECT_EQ(list->boundCells().at(1), focused);
    // The window need not be the active one: tests share one display.
    EXPECT_TRUE(focused->is_focus());
    EXPECT_EQ(std::string(static_cast<Gtk::Label*>(focused)->get_text()), "row 1");
    expectCellsMatchTheView();
}
