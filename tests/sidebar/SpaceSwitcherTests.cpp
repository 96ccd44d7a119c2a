// The space switcher: its layout by space count and sidebar width, what each
// symbol reads out, and the row on screen (symbols in store order, a click
// switches, the New Space button asks for the editor, a symbol drags its
// space, a hovering drag lights a symbol or shows where a space would land).
#include "SidebarFixture.h"

#include "design/IconButton.h"
#include "design/IconCatalogue.h"
#include "sidebar/LibraryButton.h"
#include "sidebar/ScrollEdgeFade.h"
#include "sidebar/SpaceSwitcher.h"
#include "sidebar/SidebarDragPreview.h"
#include "sidebar/SidebarDragSource.h"
#include "sidebar/SpaceSymbol.h"
#include "store/SidebarDragItem.h"
#include "support/RenderedWindow.h"
#include "window/SidebarDragSession.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <gtkmm/adjustment.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/stylecontext.h>

namespace tavro::testing {
namespace {

// The widths here are the whole sidebar's, from which the strip's share is worked out. At 244 the
// strip gets 169, which holds seven full symbols, then dots for exactly eight spaces, then
// scrolling from nine. At 380 the dots last longer, from 13 spaces to 15.
TEST(SwitcherLayoutTest, TheStripShowsSymbolsThenDotsThenScrollsAsRoomRunsOut)
{
    using Mode = SwitcherLayout::Mode;
    struct Row {
        double width;
        int spaces;
        Mode mode;
    };
    // Each width is tried on both sides of a change of mode, so a limit that moves by one space
    // fails a row. For 200 that means 5, 6 and 7 spaces, one for each mode.
    const Row rows[] = {
        { 244, 0, Mode::symbols }, { 244, 1, Mode::symbols }, { 244, 7, Mode::symbols }, { 244, 8, Mode::dots },
        { 244, 9, Mode::scrolling }, { 200, 5, Mode::symbols }, { 200, 6, Mode::dots }, { 200, 7, Mode::scrolling },
        { 380, 12, Mode::symbols }, { 380, 13, Mode::dots }, { 380, 15, Mode::dots }, { 380, 16, Mode::scrolling },
        // No room at all: nothing to measure against.
        { 70, 9, Mode::symbols }, { 0, 9, Mode::symbols },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.spaces) + " spaces at width " + std::to_string(row.width));
        EXPECT_EQ(SwitcherLayout::mode(row.spaces, row.width), row.mode);
    }
    // The strip loses 75 points of the sidebar's width to what stands beside it. A sidebar of 70
    // therefore leaves less than nothing, which is why nine spaces there fall back to symbols
    // instead of scrolling.
    EXPECT_EQ(SwitcherLayout::availableWidth(244), 169);
}

// The second argument is the strip's available width, not the sidebar's as in the mode test: 169
// is what a sidebar of 244 leaves. Passing the sidebar's width here would move the point where the
// divider appears.
TEST(SwitcherLayoutTest, TheLibraryDividerShowsOnlyWhenTheStripComesNearTheButton)
{
    struct Row {
        int spaces;
        bool reaches;
    };
    // The divider comes before the symbols run out of room. Six spaces already bring it, though at
    // this width seven are still drawn as full symbols.
    const Row rows[] = { { 0, false }, { 3, false }, { 5, false }, { 6, true }, { 8, true }, { 9, true } };
    for (auto& row : rows) {
        SCOPED_TRACE(row.spaces);
        EXPECT_EQ(SwitcherLayout::spacesReachLibrary(row.spaces, 169), row.reaches);
    }
    // Without any room the answer is no even for nine spaces, in line with the layout mode, which
    // also treats an unmeasured strip as uncrowded.
    EXPECT_FALSE(SwitcherLayout::spacesReachLibrary(9, 0));
}

// The index passed in counts from zero and the text counts from one, so index 2 of 5 reads as 3 of
// 5. The total is passed on as it is.
TEST(SwitcherLayoutTest, ASymbolReadsItsPlaceAndWhetherItIsCurrent)
{
    EXPECT_EQ(SwitcherLayout::positionText(0, 1, true), "Current, 1 of 1");
    EXPECT_EQ(SwitcherLayout::positionText(2, 5, false), "3 of 5");
    EXPECT_EQ(SwitcherLayout::positionText(1, 5, true), "Current, 2 of 5");
    // A number above 999 shows that no thousands separator gets into the text, as a locale's
    // number format could add one.
    EXPECT_EQ(SwitcherLayout::positionText(1233, 1234, false), "1234 of 1234") << "plain digits";
}

TEST(SwitcherLayoutTest, TheInsertionLineStandsAtTheEdgeADraggedSpaceWouldLandAt)
{
    using Edge = SwitcherLayout::LineEdge;
    // Two different ids are needed: a symbol draws a line only for a target that names its own
    // space, so the same before and after targets with the other id must give no edge.
    auto spaceID = Uuid::random(), otherID = Uuid::random();
    struct EdgeRow {
        std::optional<SidebarDropTarget> hovered;
        Edge edge;
    };
    // The id alone does not decide the edge. The last three rows carry this symbol's own id in
    // targets of other kinds, and none of them may draw an insertion line.
    const EdgeRow edges[] = {
        { std::nullopt, Edge::none },
        { SidebarDropTarget::beforeSpace(spaceID), Edge::leading },
        { SidebarDropTarget::afterSpace(spaceID), Edge::trailing },
        { SidebarDropTarget::beforeSpace(otherID), Edge::none },
        { SidebarDropTarget::afterSpace(otherID), Edge::none },
        // An entry over the symbol lights it instead.
        { SidebarDropTarget::space(spaceID), Edge::none },
        { SidebarDropTarget::todayTop(spaceID), Edge::none },
        { SidebarDropTarget::beforeFolder(spaceID), Edge::none },
    };
    for (std::size_t i = 0; i < std::size(edges); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(SwitcherLayout::lineEdge(edges[i].hovered, spaceID), edges[i].edge);
    }

    using Mode = SwitcherLayout::Mode;
    struct OffsetRow {
        Mode mode;
        Edge edge;
        bool isFirst, isLast;
        double offset;
    };
    // Offsets are signed along the strip: negative moves the line out past the leading edge,
    // positive out past the trailing edge. Symbols push it out by 2 and the two tighter layouts by
    // 1. Being first or last matters only when scrolling, and only for the outward edge: the first
    // symbol's leading line gets 0, but its trailing line still gets 1.
    const OffsetRow offsets[] = {
        { Mode::symbols, Edge::leading, false, false, -2 },
        { Mode::symbols, Edge::trailing, false, false, 2 },
        { Mode::symbols, Edge::leading, true, true, -2 },
        { Mode::symbols, Edge::trailing, true, true, 2 },
        { Mode::dots, Edge::leading, false, false, -1 },
        { Mode::dots, Edge::trailing, false, true, 1 },
        { Mode::dots, Edge::leading, true, false, -1 },
        { Mode::scrolling, Edge::leading, false, false, -1 },
        { Mode::scrolling, Edge::trailing, false, false, 1 },
        // The ends of a scrolling strip keep the line inside it.
        { Mode::scrolling, Edge::trailing, false, true, 0 },
        { Mode::scrolling, Edge::leading, true, false, 0 },
        { Mode::scrolling, Edge::leading, false, true, -1 },
        { Mode::scrolling, Edge::trailing, true, false, 1 },
        { Mode::symbols, Edge::none, false, false, 0 },
        { Mode::scrolling, Edge::none, true, true, 0 },
    };
    for (std::size_t i = 0; i < std::size(offsets); ++i) {
        auto& row = offsets[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(SwitcherLayout::lineOffset(row.mode, row.edge, row.isFirst, row.isLast), row.offset);
    }
}

// The tests from here on need a store, a window and widgets, which the fixture provides. The
// layout tests above call only static functions and do without it.
class SpaceSwitcherTest : public SidebarFixture {};

TEST_F(SpaceSwitcherTest, SymbolsFollowTheStoreAndAClickSwitchesToTheirSpace)
{
    auto second = addSpace("Second");
    auto third = addSpace("Third");
    SpaceSwitcher switcher(window);
    auto shown = show(switcher, 244, 36);
    // The list is a snapshot of pointers to the symbols at this moment. It serves until the order
    // changes; after the move and the deletion below, symbols are looked up in the switcher again.
    auto symbols = switcher.symbols();
    ASSERT_EQ(symbols.size(), 3u);
    EXPECT_EQ(symbols[1]->space(), second);
    EXPECT_TRUE(symbols[0]->isCurrent());
    EXPECT_EQ(symbols[0]->positionText(), "Current, 1 of 3");
    EXPECT_EQ(symbols[2]->positionText(), "3 of 3");
    EXPECT_FALSE(symbols[1]->isDot());

    // The click goes through the widget, and the result is read both from the window's current
    // space and from the symbols, so the switch must come back to the switcher through the window.
    click(*symbols[2]);
    EXPECT_EQ(window->currentSpaceID.get(), third->id());
    EXPECT_TRUE(switcher.symbol(third->id())->isCurrent());
    EXPECT_FALSE(switcher.symbol(space)->isCurrent());

    // A reorder keeps each symbol and puts it in its new place.
    auto* kept = switcher.symbol(second->id());
    // The same widget must turn up at the front. Comparing pointers proves that the symbol was
    // moved and not rebuilt, which a comparison of spaces would not show.
    store->moveSpace(second, 0);
    EXPECT_EQ(switcher.symbols().front(), kept);
    store->deleteSpace(second);
    EXPECT_EQ(switcher.symbols().size(), 2u);
    EXPECT_FALSE(switcher.symbol(second->id()));

    // The third space is still current here, so a click on the first symbol would change the
    // current space if the closed window let it through.
    window->markClosed();
    click(*switcher.symbol(space));
    EXPECT_EQ(window->currentSpaceID.get(), third->id()) << "a closed window ignores clicks";
}

TEST_F(SpaceSwitcherTest, ANarrowSidebarShowsDotsBesideTheCurrentSymbolAndThenScrolls)
{
    // The fixture's own space comes first, so seven more make eight, the one count that gives dots
    // at width 244.
    for (int i = 1; i < 8; ++i)
        addSpace(("Space " + std::to_string(i)).c_str());
    SpaceSwitcher switcher(window);
    auto shown = show(switcher, 244, 36);
    EXPECT_EQ(switcher.mode(), SwitcherLayout::Mode::dots);
    auto symbols = switcher.symbols();
    EXPECT_FALSE(symbols[0]->isDot()) << "the current space is always a symbol";
    EXPECT_TRUE(symbols[1]->isDot());
    EXPECT_TRUE(switcher.libraryButton().spacesReachIt());

    auto last = store->spaces().back();
    // The pointers taken before the switch are still used after it: the same widgets change
    // between symbol and dot, and exactly the old and the new current symbol trade places.
    window->switchToSpace(last->id(), true);
    EXPECT_TRUE(symbols[0]->isDot());
    EXPECT_FALSE(switcher.symbol(last->id())->isDot());

    // One more space tips the strip from dots to scrolling, and a width of 380 then has room for
    // all nine as symbols. The mode is read straight after each change, with no turn of the main
    // loop, so it must not depend on a new layout pass.
    addSpace("Ninth");
    EXPECT_EQ(switcher.mode(), SwitcherLayout::Mode::scrolling);
    window->setSidebarWidth(380);
    EXPECT_EQ(switcher.mode(), SwitcherLayout::Mode::symbols);
}

TEST_F(SpaceSwitcherTest, TheScrollingStripKeepsTheCurrentSymbolInTheMiddle)
{
    for (int i = 1; i < 14; ++i)
        addSpace(("Space " + std::to_string(i)).c_str());
    SpaceSwitcher switcher(window);
    auto shown = show(switcher, 244, 36);
    ASSERT_EQ(switcher.mode(), SwitcherLayout::Mode::scrolling);
    auto adjustment = switcher.strip().get_hadjustment();
    // The adjustment has no useful range until the strip is laid out. Waiting until the content is
    // longer than the page makes sure the value of 0 below means the start of a strip that could
    // scroll.
    ASSERT_TRUE(waitFor([&] { return adjustment->get_upper() > adjustment->get_page_size(); }));
    EXPECT_DOUBLE_EQ(adjustment->get_value(), 0) << "the first space is current";

    // The eighth of fourteen spaces lies far enough from both ends to be centred. A symbol near an
    // end could not reach the middle, since the scroll position stops at the ends.
    auto middle = store->spaces()[7];
    window->switchToSpace(middle->id(), true);
    auto* cell = switcher.symbol(middle->id());
    // The symbol's centre is measured in the strip's coordinates and so moves as the strip
    // scrolls. The check is repeated until it comes to rest, and the tolerance of 1.5 points
    // leaves room for rounding to whole pixels.
    EXPECT_TRUE(waitFor([&] {
        double x = 0, y = 0;
        cell->translate_coordinates(switcher.strip(), 0, 0, x, y);
        double centre = x + cell->get_width() / 2.0;
        return std::abs(centre - switcher.strip().get_width() / 2.0) < 1.5;
    }));
}

TEST_F(SpaceSwitcherTest, SymbolsDrawTheirStoredSymbolThroughTheCatalogue)
{
    auto odd = addSpace("Odd");
    // An unknown symbol name is kept in the store and replaced only when drawn. Writing the
    // fallback back to the space would lose what was stored.
    odd->setSymbol("no.such.symbol.anywhere");
    SpaceSwitcher switcher(window);
    EXPECT_EQ(odd->symbol(), "no.such.symbol.anywhere") << "the stored name stays";
    EXPECT_EQ(switcher.symbol(odd->id())->iconName(), IconCatalogue::fallbackIconName);
    EXPECT_EQ(switcher.symbol(space)->iconName(), iconNameForSymbol(store->space(space)->symbol()));
}

// The drag source a widget carries, none without one.
GtkDragSource* dragSourceOf(Gtk::Widget& widget)
{
    // The result is borrowed. The loop gives back the reference it gets for each controller, so
    // the pointer is good only while the widget keeps its drag source.
    GtkDragSource* found = nullptr;
    auto* controllers = gtk_widget_observe_controllers(widget.gobj());
    for (guint i = 0; !found && i < g_list_model_get_n_items(controllers); ++i) {
        auto* controller = g_list_model_get_item(controllers, i);
        if (GTK_IS_DRAG_SOURCE(controller))
            found = GTK_DRAG_SOURCE(controller);
        g_object_unref(controller); // the widget holds it
    }
    g_object_unref(controllers);
    return found;
}

// The bytes a content provider gives for a type, none when it gives none.
std::optional<std::string> contentOf(GdkContentProvider* provider, const char* mimeType)
{
    auto* stream = g_memory_output_stream_new_resizable();
    // The write finishes later on the main loop, and its callback fills in this local through a
    // pointer. The function therefore has to run the loop until the write is done before it reads
    // the outcome.
    struct Written {
        bool done = false;
        bool ok = false;
    } written;
    gdk_content_provider_write_mime_type_async(provider, mimeType, stream, G_PRIORITY_DEFAULT, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
            auto* written = static_cast<Written*>(data);
            written->ok = gdk_content_provider_write_mime_type_finish(GDK_CONTENT_PROVIDER(source), result, nullptr);
            written->done = true;
        },
        &written);
    EXPECT_TRUE(runMainLoopUntil([&] { return written.done; }, std::chrono::seconds(60)));
    std::optional<std::string> bytes;
    if (written.ok) {
        g_output_stream_close(stream, nullptr, nullptr);
        auto* memory = G_MEMORY_OUTPUT_STREAM(stream);
        // The bytes are copied with their explicit length before the stream is released, because
        // the stream owns the memory and the data need not end in a null byte.
        bytes = std::string(static_cast<const char*>(g_memory_output_stream_get_data(memory)),
            g_memory_output_stream_get_data_size(memory));
    }
    g_object_unref(stream);
    return bytes;
}

TEST_F(SpaceSwitcherTest, ADraggedSymbolCarriesItsSpaceAndDimsUntilTheDragEnds)
{
    auto second = addSpace("Second");
    SpaceSwitcher switcher(window);
    auto shown = show(switcher, 244, 36);
    auto& symbol = *switcher.symbol(second->id());
    auto* source = dragSourceOf(symbol);
    ASSERT_TRUE(source);
    EXPECT_EQ(gtk_gesture_single_get_button(GTK_GESTURE_SINGLE(source)), guint(GDK_BUTTON_PRIMARY))
        << "a right click stays the menu's";

    // What the toolkit asks as the pointer sets off with the symbol.
    GdkContentProvider* provider = nullptr;
    // Emitting the signal by hand stands in for a real pointer drag. The handler both begins the
    // shared drag session and returns the content provider, whose reference passes to the caller
    // and is released further down.
    g_signal_emit_by_name(source, "prepare", 11.0, 13.0, &provider);
    ASSERT_TRUE(provider);
    auto& session = SidebarDragSession::shared();
    EXPECT_EQ(session.dragged.get(), SidebarDragged::space(second->id()));
    EXPECT_TRUE(symbol.has_css_class("sidebar-lifted"));
    EXPECT_FALSE(switcher.symbol(space)->has_css_class("sidebar-lifted"));
    // The class is set at once but the opacity gets there over time, so the class is checked
    // directly and the opacity is waited for. The same holds when the drag ends.
    EXPECT_TRUE(waitFor([&] { return std::abs(symbol.get_opacity() - SidebarDragSource::liftedOpacity) < 0.01; }))
        << symbol.get_opacity();
    // The content is read back through the provider and decoded, so the test covers what a drop
    // would receive and not just what the session remembers.
    auto item = contentOf(provider, SidebarDragItem::mimeType);
    ASSERT_TRUE(item);
    auto decoded = SidebarDragItem::decode(*item);
    ASSERT_TRUE(decoded) << *item;
    EXPECT_EQ(decoded->dragged, SidebarDragged::space(second->id()));
    EXPECT_FALSE(contentOf(provider, SidebarDragItem::uriListType)) << "a space is no link";
    g_object_unref(provider);

    // Ending the session is enough to restore the symbol: it follows the shared session and not
    // its own drag source, which has received no end signal here.
    session.end();
    EXPECT_FALSE(symbol.has_css_class("sidebar-lifted"));
    EXPECT_TRUE(waitFor([&] { return symbol.get_opacity() > 0.99; })) << symbol.get_opacity();
    click(symbol);
    EXPECT_EQ(window->currentSpaceID.get(), second->id()) << "a click still switches";
}

TEST_F(SpaceSwitcherTest, TheDragPreviewShowsTheSpacesNameBesideItsSymbolInItsColour)
{
    auto rose = addSpace("A rather long name for a space that the preview cuts short");
    rose->setColorName("rose");
    rose->setSymbol("leaf");
    SpaceSwitcher switcher(window);
    auto* made = switcher.symbol(rose->id())->makeDragPreview();
    auto* preview = dynamic_cast<SidebarDragPreview*>(made);
    ASSERT_TRUE(preview);
    // A new widget starts with a floating reference. Taking it here keeps the preview alive when
    // it leaves the window below, and it is matched by the release at the end of the test.
    g_object_ref_sink(made->gobj());
    EXPECT_EQ(std::string(preview->title().get_text()), rose->name());
    auto* icon = dynamic_cast<Gtk::Image*>(&preview->icon());
    ASSERT_TRUE(icon);
    EXPECT_EQ(std::string(icon->get_icon_name()), iconNameForSymbol("leaf"));
    {
        // This window hides the fixture's member of the same name inside the block. The preview
        // needs a window of its own because sizes and style colours are settled only once it is
        // shown.
        auto window = std::make_unique<Gtk::Window>();
        window->set_child(*preview);
        window->present();
        ASSERT_TRUE(waitFor([&] { return preview->get_mapped() && preview->get_width() > 0; }));
        // The card's whole box, its edge included.
        graphene_rect_t card;
        // The bounds are used because a widget's own width leaves out its border and padding,
        // which would make the card seem smaller than its fixed size.
        ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(preview->gobj()), GTK_WIDGET(window->gobj()), &card));
        EXPECT_EQ(card.size.width, SidebarDragPreview::width) << "the long name is cut short";
        EXPECT_EQ(card.size.height, SidebarDragPreview::height);
        EXPECT_TRUE(preview->title().get_layout()->is_ellipsized());
        EXPECT_EQ(icon->get_width(), SpaceSymbol::previewIconSide);
        EXPECT_EQ(icon->get_height(), SpaceSymbol::previewIconSide);
        // The rose accent, rgb(93%, 62%, 70%).
        auto colour = icon->get_style_context()->get_color();
        EXPECT_NEAR(colour.get_red(), 0.93, 0.01);
        EXPECT_NEAR(colour.get_green(), 0.62, 0.01);
        EXPECT_NEAR(colour.get_blue(), 0.70, 0.01);
        EXPECT_NEAR(colour.get_alpha(), 1, 0.01);
        // The preview is taken out before the window is destroyed, so that it does not go down
        // with it. The reference taken above then is the one that ends it.
        window->unset_child();
        window->destroy();
    }
    g_object_unref(made->gobj());
}

// A switch lights one symbol and dims another; their icons and tooltips stay
// unless the space's own symbol or name changes.
TEST_F(SpaceSwitcherTest, ASwitchSetsNoIconOrTooltipAgainUnlessTheSpaceChanges)
{
    auto second = addSpace("Second");
    SpaceSwitcher switcher(window);
    auto shown = show(switcher, 244, 36);
    auto* symbol = switcher.symbol(second->id());
    int iconsSet = 0, tooltipsSet = 0;
    // The counters listen to the image's and the symbol's property notifications, which catch the
    // work of setting a property where comparing the values before and after would not. The cast
    // is needed because the image is exposed as const and signals need a mutable object.
    auto* image = const_cast<Gtk::Image&>(symbol->image()).gobj();
    auto icons = g_signal_connect_swapped(image, "notify::icon-name", G_CALLBACK(+[](int* count) { ++*count; }), &iconsSet);
    auto tooltips = g_signal_connect_swapped(
        symbol->Gtk::Widget::gobj(), "notify::tooltip-text", G_CALLBACK(+[](int* count) { ++*count; }), &tooltipsSet);

    // Going there and back makes the second symbol current and then not current, so both
    // directions are covered before the counts are read.
    window->switchToSpace(second->id(), true);
    window->switchToSpace(space, true);
    EXPECT_FALSE(symbol->isCurrent());
    EXPECT_EQ(iconsSet, 0);
    EXPECT_EQ(tooltipsSet, 0);

    second->setName("Renamed");
    second->setSymbol("leaf");
    EXPECT_EQ(symbol->get_tooltip_text(), "Renamed");
    EXPECT_EQ(symbol->image().get_icon_name().raw(), iconNameForSymbol("leaf"));
    // A single change may notify more than once, so the counts have a lower bound and no exact
    // value.
    EXPECT_GE(iconsSet, 1);
    EXPECT_GE(tooltipsSet, 1);
    // The handlers hold the addresses of local counters, and the switcher, declared before them,
    // outlives them. They must be disconnected before the test returns.
    g_signal_handler_disconnect(image, icons);
    g_signal_handler_disconnect(symbol->Gtk::Widget::gobj(), tooltips);
}

TEST_F(SpaceSwitcherTest, AHoveringDragLightsASymbolOrShowsWhereASpaceWouldLand)
{
    auto second = addSpace("Second");
    second->setColorName("sage");
    auto rose = addSpace("Rose");
    rose->setColorName("rose");
    SpaceSwitcher switcher(window);
    auto shown = show(switcher, 244, 36);
    auto& session = SidebarDragSession::shared();
    // The drag session is shared by the whole process. A failed assertion returns early, and this
    // guard then still ends the drag so that it does not leak into the next test; after the normal
    // end it simply ends it once more.
    struct EndDrag {
        SidebarDragSession& session;
        ~EndDrag() { session.end(); }
    } endDrag { session };
    auto& target = *switcher.symbol(second->id());
    auto linesShown = [&] {
        int count = 0;
        for (auto* symbol : switcher.symbols())
            count += symbol->lineEdge() != SwitcherLayout::LineEdge::none;
        return count;
    };
    // The bounds are relative to the symbol, so a negative x lies outside its leading edge, in the
    // gap before it.
    auto lineBounds = [&] {
        graphene_rect_t bounds {};
        EXPECT_TRUE(gtk_widget_compute_bounds(
            const_cast<GtkWidget*>(target.line().gobj()), GTK_WIDGET(target.gobj()), &bounds));
        return bounds;
    };

    // The rose space dragged before the second symbol: a rose line in the
    // gap on the second symbol's leading side, and nowhere else.
    session.begin(SidebarDragged::space(rose->id()));
    session.setHover(SidebarDropTarget::beforeSpace(second->id()), window->id());
    EXPECT_EQ(target.lineEdge(), SwitcherLayout::LineEdge::leading);
    EXPECT_EQ(linesShown(), 1);
    EXPECT_FALSE(target.isDropTarget());
    EXPECT_EQ(target.lineAccentClass(), "space-accent-rose");
    EXPECT_FALSE(target.line().get_can_target()) << "the line never takes the pointer";
    // Both the opacity and the position are waited for, since the line may still be fading in or
    // moving when the hover is set.
    ASSERT_TRUE(waitFor([&] { return target.line().get_opacity() > 0.99 && lineBounds().origin.x == -2; }))
        << target.line().get_opacity() << " at " << lineBounds().origin.x;
    auto bounds = lineBounds();
    EXPECT_EQ(bounds.size.width, SpaceSymbol::lineWidth);
    EXPECT_EQ(bounds.size.height, SpaceSymbol::lineHeight);
    EXPECT_EQ(bounds.origin.y, (SpaceSymbol::height - SpaceSymbol::lineHeight) / 2);
    {
        auto rendered = renderWindow(*shown.window);
        ASSERT_TRUE(rendered);
        // The line starts 2 points before the symbol, so x = -1 falls inside it and outside the
        // symbol's own box. The rose there also shows that the line is really painted beyond that
        // box and not clipped.
        auto colour = rendered->at(target, -1, SpaceSymbol::height / 2.0);
        ASSERT_TRUE(colour);
        // The rose accent, rgb(93%, 62%, 70%).
        EXPECT_NEAR(colour->red, 0.93, 0.02);
        EXPECT_NEAR(colour->green, 0.62, 0.02);
        EXPECT_NEAR(colour->blue, 0.70, 0.02);
    }

    // After the symbol: its trailing edge, 2 points out.
    session.setHover(SidebarDropTarget::afterSpace(second->id()), window->id());
    EXPECT_EQ(target.lineEdge(), SwitcherLayout::LineEdge::trailing);
    EXPECT_TRUE(waitFor([&] { return lineBounds().origin.x == SpaceSymbol::symbolWidth; })) << lineBounds().origin.x;

    // Another window's hover is not this switcher's.
    session.setHover(SidebarDropTarget::afterSpace(second->id()), Uuid::random());
    EXPECT_EQ(linesShown(), 0);
    EXPECT_TRUE(waitFor([&] { return target.line().get_opacity() < 0.01; })) << target.line().get_opacity();

    // A tab over the symbol: lit over its highlight in its own colour, no line.
    session.begin(SidebarDragged::entry(Uuid::random()));
    session.setHover(SidebarDropTarget::space(second->id()), window->id());
    EXPECT_TRUE(target.isDropTarget());
    EXPECT_TRUE(target.has_css_class("drop-target"));
    EXPECT_EQ(linesShown(), 0);
    EXPECT_FALSE(switcher.symbol(rose->id())->isDropTarget());
    auto lit = target.image().get_style_context()->get_color();
    // The sage accent, rgb(56%, 80%, 62%), though the space is not current.
    EXPECT_FALSE(target.isCurrent());
    EXPECT_NEAR(lit.get_red(), 0.56, 0.01);
    EXPECT_NEAR(lit.get_green(), 0.80, 0.01);
    EXPECT_NEAR(lit.get_blue(), 0.62, 0.01);
    {
        // The highlight tints the cell's corner, which the untouched rose
        // symbol beside it leaves bare.
        turnMainLoop();
        auto rendered = renderWindow(*shown.window);
        ASSERT_TRUE(rendered);
        // The point 3 points in from the corner avoids the icon, so only the highlight can make
        // the two symbols differ. Comparing them takes the window's own background out of the
        // result.
        auto tinted = rendered->at(target, 3, 3);
        auto bare = rendered->at(*switcher.symbol(rose->id()), 3, 3);
        ASSERT_TRUE(tinted && bare);
        double difference = std::abs(tinted->red - bare->red) + std::abs(tinted->green - bare->green)
            + std::abs(tinted->blue - bare->blue);
        EXPECT_GT(difference, 0.05);
        // Toward sage: more green than red.
        EXPECT_GT(tinted->green - tinted->red, bare->green - bare->red);
    }

    // A tab between symbols would draw a clear line; so would a dragged
    // space the store no longer holds.
    session.setHover(SidebarDropTarget::beforeSpace(second->id()), window->id());
    EXPECT_FALSE(target.isDropTarget());
    EXPECT_FALSE(target.has_css_class("drop-target"));
    EXPECT_EQ(target.lineAccentClass(), "");
    session.begin(SidebarDragged::space(rose->id()));
    session.setHover(SidebarDropTarget::beforeSpace(second->id()), window->id());
    EXPECT_EQ(target.lineAccentClass(), "space-accent-rose");
    // The drag is still going on when its space is deleted. The line's colour comes from the
    // dragged space, so the class has to empty at once, without a new hover.
    store->deleteSpace(rose);
    EXPECT_EQ(switcher.symbol(second->id())->lineAccentClass(), "");

    session.end();
    EXPECT_EQ(linesShown(), 0);
    EXPECT_FALSE(target.isDropTarget());
}

TEST_F(SpaceSwitcherTest, TheNewSpaceButtonAsksForTheEditor)
{
    // The switcher is never put on screen here: the button only has to set the window's request,
    // which is read back from the window.
    SpaceSwitcher switcher(window);
    click(switcher.newSpaceButton());
    EXPECT_TRUE(window->isCreatingSpace.get());
    window->requestEditSpace(space);
    EXPECT_FALSE(window->isCreatingSpace.get()) << "one editor at a time";
    EXPECT_EQ(window->spaceInEditor.get(), store->space(space));
}

TEST_F(SpaceSwitcherTest, TheScrollingStripFadesItsClippedEndsAndOtherLayoutsKeepThem)
{
    for (int i = 1; i < 14; ++i)
        addSpace(("Space " + std::to_string(i)).c_str());
    SpaceSwitcher switcher(window);
    auto shown = show(switcher, 244, 36);
    ASSERT_EQ(switcher.mode(), SwitcherLayout::Mode::scrolling);
    auto adjustment = switcher.strip().get_hadjustment();
    // The ten spare points keep the rows below apart. With a scroll range close to one point, the
    // offsets of 0.6 from the start and 0.6 from the end would no longer mean both ends are
    // clipped.
    ASSERT_TRUE(waitFor([&] { return adjustment->get_upper() > adjustment->get_page_size() + 10; }));
    turnMainLoop();
    double end = adjustment->get_upper() - adjustment->get_page_size();
    // Half a point of either end still counts as not clipped.
    struct Row {
        const char* name;
        double offset;
        ScrollOverflow overflow;
    } rows[] = {
        { "at the start", 0, { false, true } },
        { "half a point in", 0.5, { false, true } },
        { "just past half a point", 0.6, { true, true } },
        { "in the middle", end / 2, { true, true } },
        { "just short of the end's half point", end - 0.6, { true, true } },
        { "within half a point of the end", end - 0.4, { true, false } },
        { "at the end", end, { true, false } },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        adjustment->set_value(row.offset);
        EXPECT_EQ(switcher.overflow(), row.overflow);
        auto& fade = switcher.edgeFade();
        EXPECT_EQ(fade.overflow(), row.overflow);
        // The fade takes over the new overflow at once, but its strengths may still be on their
        // way, so they are waited for until they are exactly 0 or 1.
        EXPECT_TRUE(waitFor([&] {
            return fade.topStrength() == (row.overflow.top ? 1 : 0) && fade.bottomStrength() == (row.overflow.bottom ? 1 : 0);
        })) << fade.topStrength() << " " << fade.bottomStrength();
    }

    // Wide enough for dots: nothing scrolls or fades, and the scrolling
    // layout comes back with the ends it had.
    window->setSidebarWidth(380);
    ASSERT_EQ(switcher.mode(), SwitcherLayout::Mode::dots);
    EXPECT_EQ(switcher.overflow(), (ScrollOverflow { true, false }));
    EXPECT_EQ(switcher.edgeFade().overflow(), ScrollOverflow {});
    // The strength is read without waiting, both here and after the return to 244: a change of
    // layout sets the fade at once, where scrolling lets it take its time.
    EXPECT_EQ(switcher.edgeFade().topStrength(), 0);
    turnMainLoop();
    EXPECT_EQ(switcher.overflow(), (ScrollOverflow { true, false }));
    window->setSidebarWidth(244);
    EXPECT_EQ(switcher.edgeFade().overflow(), (ScrollOverflow { true, false }));
    EXPECT_EQ(switcher.edgeFade().topStrength(), 1);
}

TEST_F(SpaceSwitcherTest, AHorizontalFadeDimsOnlyTheClippedEndAlongTheAxis)
{
    // A solid child: what the mask lets through shows as its colour.
    auto* solid = Gtk::make_managed<Gtk::DrawingArea>();
    solid->set_draw_func([](const Cairo::RefPtr<Cairo::Context>& cairo, int, int) {
        cairo->set_source_rgb(1, 0, 0);
        cairo->paint();
    });
    ScrollEdgeFade fade(*solid, SwitcherLayout::edgeFadeLength, Gtk::Orientation::HORIZONTAL);
    // A fixed size and start alignment keep the fade at 240 by 30 inside the larger window, so the
    // sample points below can be given as plain distances from its edges.
    fade.set_size_request(240, 30);
    fade.set_halign(Gtk::Align::START);
    fade.set_valign(Gtk::Align::START);
    auto shown = show(fade, 300, 60);
    fade.setOverflow({ true, false }, false);
    turnMainLoop();
    auto rendered = renderWindow(*shown.window);
    ASSERT_TRUE(rendered);
    // Taking green from red cancels a grey background, where the two are equal. Half-covering red
    // over a grey of 0.5 gives 0.75 red and 0.25 green, and so 0.5, the share the mask lets
    // through.
    auto redAt = [&](double x, double y) {
        auto colour = rendered->at(fade, x, y);
        EXPECT_TRUE(colour);
        // Over the window's own background, the red shows as much as the mask lets it.
        return colour ? colour->red * colour->alpha - colour->green * colour->alpha : 0.0;
    };
    // The middle, at 120, lies outside both possible fades, which would cover 0 to 56 and 184 to
    // 240. It serves as the reference for full strength.
    double full = redAt(120, 15);
    EXPECT_GT(full, 0.9);
    EXPECT_LT(redAt(1, 15), 0.1) << "the clipped leading end fades out at its edge";
    // Halfway along the 56 points the mask should let through about half. The wide range leaves
    // the exact curve of the fade open.
    double halfway = redAt(28, 15);
    EXPECT_GT(halfway, 0.3);
    EXPECT_LT(halfway, 0.7);
    EXPECT_NEAR(redAt(60, 15), full, 0.02) << "shown in full past the fade's 56 points";
    // This point is 2 points from the trailing end, where a fade on that side would have made it
    // almost vanish.
    EXPECT_NEAR(redAt(238, 15), full, 0.02) << "the trailing end is not clipped";
    // The first and last pixel rows are sampled, where a fade running down the wrong axis would
    // show most.
    EXPECT_NEAR(redAt(120, 0), full, 0.02) << "nothing fades across the axis";
    EXPECT_NEAR(redAt(120, 29), full, 0.02);
}

} // namespace
} // namespace tavro::testing
