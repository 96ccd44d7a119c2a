// The command bar's rows under a real pointer: a pointer that rests where
// rows appear or are rebuilt never moves the highlight; moving it does.
#include "CommandBarInput.h"

namespace tavro::testing {
namespace {

class CommandBarPointerTests : public CommandBarInputFixture {
protected:
    void SetUp() override
    {
        CommandBarInputFixture::SetUp();
        if (IsSkipped())
            return;
        looseTabs(space, { "one.example", "two.example", "three.example", "four.example" });
        show();
    }

    // The centre of a row in the window's own coordinates, as the X server
    // counts them.
    std::pair<int, int> centreOf(Gtk::Widget& row)
    {
        graphene_point_t centre = GRAPHENE_POINT_INIT(float(row.get_width()) / 2, float(row.get_height()) / 2);
        graphene_point_t inRoot;
        EXPECT_TRUE(gtk_widget_compute_point(row.gobj(), GTK_WIDGET(frame->gobj()), &centre, &inRoot));
        double offsetX = 0, offsetY = 0;
        gtk_native_get_surface_transform(GTK_NATIVE(frame->gobj()), &offsetX, &offsetY);
        return { int(inRoot.x + offsetX), int(inRoot.y + offsetY) };
    }

    void movePointer(std::pair<int, int> to)
    {
        runWhileLooping("xdotool mousemove --window " + std::to_string(xid()) + " " + std::to_string(to.first) + " "
            + std::to_string(to.second));
        settle();
    }

    int rowUnder(std::pair<int, int> point)
    {
        auto rows = view->panel()->rows();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            auto centre = centreOf(*rows[i]);
            if (std::abs(centre.second - point.second) < CommandBarRow::height / 2)
                return int(i);
        }
        return -1;
    }
};

TEST_F(CommandBarPointerTests, ARestingPointerNeverTakesTheHighlightFromTheFirstRow)
{
    openBar();
    ASSERT_EQ(view->panel()->rows().size(), 4u);
    auto overFourthRow = centreOf(*view->panel()->rows()[3]);

    // The bar closes, the pointer comes to rest where the fourth row was,
    // and the bar opens again with its rows under the pointer.
    window->dismissCommandBar();
    ASSERT_TRUE(runMainLoopUntil([&] { return !view->panel(); }));
    movePointer(overFourthRow);
    openBar();
    settle();
    EXPECT_EQ(model().highlightedIndex.get(), 0);

    // Typing rebuilds the rows under the resting pointer.
    type("o", [&] { return model().text.get() == "o"; });
    settle();
    EXPECT_EQ(model().highlightedIndex.get(), 0);

    // Moving it is the person's choice.
    movePointer({ overFourthRow.first + 3, overFourthRow.second + 1 });
    int under = rowUnder(overFourthRow);
    ASSERT_GT(under, 0);
    EXPECT_TRUE(runMainLoopUntil([&] { return model().highlightedIndex.get() == under; }))
        << "highlight " << model().highlightedIndex.get() << ", row under the pointer " << under;
}

} // namespace
} // namespace tavro::testing
