// The space editor over its draft, in a popover on the test display: what a
// new and an edited space start with, how colours, presets, strength and
// symbols change the draft and the window's theme preview, and that a space
// is written once, trimmed, and only while it still exists.
#include "SidebarFixture.h"

#include "design/ColourSwatch.h"
#include "design/PresetSwatches.h"
#include "design/StrengthSlider.h"
#include "sidebar/SpaceDraft.h"
#include "sidebar/SpaceEditor.h"
#include "sidebar/SpaceEditorPresenter.h"
#include "store/SpaceSymbols.h"

#include <gtkmm/box.h>

namespace tavro::testing {
namespace {

// Drives the space editor in two ways. Tests that call showSidebar go the full route, where a
// request on the window makes the presenter open an editor, and its changes come back through the
// window's theme preview. Tests that call editorFor build the editor alone over a draft, and its
// two callbacks fill the lists held here. Either way the draft carries the unsaved choices until
// confirming writes them to the store, which starts with one space from the fixture.
class SpaceEditorTest : public SidebarFixture {
protected:
    // A stand-in for the sidebar the editor points at.
    std::unique_ptr<Gtk::Box> sidebar;
    // Filled by showSidebar once there is a box to show; it stays empty in tests that build the
    // editor alone.
    std::optional<ShownWindow> shown;
    std::unique_ptr<SpaceEditorPresenter> presenter;

    // One entry per preview callback, in order; an empty entry means the preview was cleared.
    std::vector<std::optional<SpaceTheme>> previews;
    // One entry per finished edit; a null pointer means the editor closed without a stored space
    // to report.
    std::vector<std::shared_ptr<Space>> dones;
    int doneCalls = 0;

    // Undoes showSidebar in reverse, because the presenter was built on a reference to the box and
    // the window shows that box. Tests that skipped showSidebar only reset empty members.
    void TearDown() override
    {
        presenter.reset();
        shown.reset();
        sidebar.reset();
    }

    // The box has to exist before the window can show it, and the presenter comes last because it
    // takes the box by reference.
    void showSidebar()
    {
        sidebar = std::make_unique<Gtk::Box>(Gtk::Orientation::VERTICAL);
        sidebar->set_size_request(260, 600);
        shown.emplace(show(*sidebar, 260, 600));
        presenter = std::make_unique<SpaceEditorPresenter>(window, *sidebar);
    }

    // Runs the main loop until the presenter has an editor on screen. The reference belongs to the
    // presenter's present editor, so ask again after a request that replaces it.
    SpaceEditor& openedEditor()
    {
        EXPECT_TRUE(waitFor([&] { return presenter->editor() && presenter->editor()->get_mapped(); }));
        return *presenter->editor();
    }

    // An editor of its own, reporting to this test.
    std::unique_ptr<SpaceEditor> editorFor(std::shared_ptr<Space> space)
    {
        // A null space makes the draft one for a new space. Both callbacks capture the fixture,
        // and neither touches the window, so these tests see exactly what the editor reports.
        return std::make_unique<SpaceEditor>(
            [this](const std::optional<SpaceTheme>& theme) { previews.push_back(theme); },
            [this](const std::shared_ptr<Space>& result) {
                ++doneCalls;
                dones.push_back(result);
            },
            std::make_shared<SpaceDraft>(store, std::move(space)));
    }

    // Reads the swatches in the palette's order, not the order of choosing. A draft holding
    // graphite then teal comes back as teal, graphite.
    static std::vector<SpaceColor> selectedColours(SpaceEditor& editor)
    {
        std::vector<SpaceColor> selected;
        for (SpaceColor color : SpaceColor::allCases()) {
            if (editor.colourSwatch(color).isSelected())
                selected.push_back(color);
        }
        return selected;
    }

    // Replaces the whole text, so repeated calls don't add to the earlier name.
    static void typeName(SpaceEditor& editor, const char* name) { editor.nameField().set_text(name); }
};

TEST_F(SpaceEditorTest, ANewSpaceIsStoredTrimmedWithItsColoursAndStrength)
{
    showSidebar();
    // Read before the request, since an open editor's preview changes what currentTheme returns.
    auto oldTheme = window->currentTheme();
    window->requestNewSpace();
    auto& editor = openedEditor();

    // It opens empty, with the store's suggestions and the field focused.
    EXPECT_EQ(std::string(editor.title().get_text()), "New Space");
    EXPECT_EQ(std::string(editor.confirmButton().get_label()), "Create");
    EXPECT_EQ(std::string(editor.nameField().get_text()), "");
    EXPECT_FALSE(editor.confirmButton().get_sensitive());
    EXPECT_EQ(editor.draft()->theme.get(), store->suggestedTheme());
    EXPECT_EQ(editor.draft()->symbol.get(), store->suggestedSymbol());
    // In GTK 4 an entry passes focus to the text widget inside it, so the test looks for a focus
    // child.
    EXPECT_TRUE(waitFor([&] { return gtk_widget_get_focus_child(GTK_WIDGET(editor.nameField().gobj())) != nullptr; }));

    typeName(editor, "  Reading list \n");
    EXPECT_TRUE(editor.confirmButton().get_sensitive());

    // Graphite alone, then teal besides it: two colours.
    click(*editor.presetSwatches().swatches().back());
    click(editor.colourSwatch(SpaceColor::teal));
    EXPECT_EQ(selectedColours(editor), (std::vector<SpaceColor> { SpaceColor::teal, SpaceColor::graphite }));
    // The draft keeps the order of choosing, which the stored text repeats below as graphite+teal.
    EXPECT_EQ(editor.draft()->theme.get().colors, (std::vector<SpaceColor> { SpaceColor::graphite, SpaceColor::teal }));
    // A fractional slider value is rounded: 62.7 becomes 63, where cutting it off would give 62.
    editor.strengthSlider().scale().set_value(62.7);

    // Every change shows on the window before anything is saved.
    SpaceTheme chosen { { SpaceColor::graphite, SpaceColor::teal }, 63 };
    ASSERT_TRUE(window->themePreview.get());
    EXPECT_EQ(window->themePreview.get()->theme, chosen);
    EXPECT_EQ(window->currentTheme(), chosen);
    // Still only the fixture's own space, so the preview hasn't written anything.
    EXPECT_EQ(store->spaces().size(), 1u);

    click(editor.confirmButton());
    ASSERT_EQ(store->spaces().size(), 2u);
    auto created = store->spaces().back();
    EXPECT_EQ(created->name(), "Reading list");
    EXPECT_EQ(created->colorName(), "graphite+teal@63");
    EXPECT_EQ(created->symbol(), editor.draft()->symbol.get());
    EXPECT_EQ(editor.draft()->result.get(), created);

    // The editor closes, the window lets go of the preview and shows the
    // new space.
    EXPECT_FALSE(window->themePreview.get());
    EXPECT_FALSE(window->isCreatingSpace.get());
    // No waiting here: the presenter has let go of its editor by the time the click returns.
    EXPECT_FALSE(presenter->editor());
    EXPECT_EQ(window->currentSpaceID.get(), created->id());
    EXPECT_EQ(window->currentTheme(), chosen);
    EXPECT_NE(window->currentTheme(), oldTheme);
}

TEST_F(SpaceEditorTest, ABlankNameKeepsCreateAndReturnFromDoingAnything)
{
    auto editor = editorFor(nullptr);
    // The last case is the Unicode line separator, which a trim that knows only ASCII spaces would
    // leave in place as a name.
    for (const char* blank : { "", "   ", " \n\t ", "\u2028" }) {
        typeName(*editor, blank);
        EXPECT_FALSE(editor->confirmButton().get_sensitive()) << '"' << blank << '"';
        pressReturn(editor->nameField());
        click(editor->confirmButton());
        // Called directly as well, because a disabled button could swallow the click and hide a
        // missing check in confirm itself.
        editor->confirm();
    }
    EXPECT_EQ(store->spaces().size(), 1u);
    EXPECT_EQ(doneCalls, 0);
    EXPECT_FALSE(editor->draft()->isCommitted());

    typeName(*editor, " Work ");
    EXPECT_TRUE(editor->confirmButton().get_sensitive());
    // The button follows the text both ways, so clearing a valid name disables it again.
    typeName(*editor, "");
    EXPECT_FALSE(editor->confirmButton().get_sensitive());
}

TEST_F(SpaceEditorTest, AFastDoubleReturnCreatesOneSpace)
{
    auto editor = editorFor(nullptr);
    typeName(*editor, "Errands");
    pressReturn(editor->nameField());
    // This Return and the click after it reach an editor that has already committed; both must
    // leave the store and the done count alone.
    pressReturn(editor->nameField());
    click(editor->confirmButton());
    EXPECT_EQ(store->spaces().size(), 2u);
    EXPECT_EQ(doneCalls, 1);
    ASSERT_EQ(dones.size(), 1u);
    EXPECT_EQ(dones[0], store->spaces().back());
    // Committing cleared the preview before finishing, without a new one.
    ASSERT_FALSE(previews.empty());
    EXPECT_FALSE(previews.back());
}

TEST_F(SpaceEditorTest, SavingASpaceDeletedMeanwhileClosesWithoutWriting)
{
    auto doomed = addSpace("Trips");
    // Kept for comparison, to show that the rose chosen below never reaches the space.
    auto storedTheme = doomed->colorName();
    auto editor = editorFor(doomed);
    EXPECT_EQ(std::string(editor->title().get_text()), "Edit Space");
    EXPECT_EQ(std::string(editor->confirmButton().get_label()), "Save");
    typeName(*editor, "Holidays");
    editor->chooseColour(SpaceColor::rose);
    // Deleted after the edits, so the draft holds unsaved changes for a space the store no longer
    // has.
    store->deleteSpace(doomed);
    ASSERT_FALSE(store->hasSpace(*doomed));

    click(editor->confirmButton());
    EXPECT_EQ(doneCalls, 1);
    ASSERT_EQ(dones.size(), 1u);
    // Done is still called once, so the editor can close, but with null because nothing was saved.
    EXPECT_FALSE(dones[0]);
    EXPECT_FALSE(editor->draft()->result.get());
    // The test's shared pointer keeps the deleted space alive, so its fields can still be read.
    EXPECT_EQ(doomed->name(), "Trips");
    EXPECT_EQ(doomed->colorName(), storedTheme);
    EXPECT_EQ(store->spaces().size(), 1u);
    EXPECT_FALSE(store->space(doomed->id()));
}

TEST_F(SpaceEditorTest, EditingShowsTheStoredThemeAndSavesItsChanges)
{
    auto space = store->createSpace("Study", SpaceTheme::fromText("teal+sky@60"), "book");
    auto editor = editorFor(space);
    EXPECT_EQ(selectedColours(*editor), (std::vector<SpaceColor> { SpaceColor::teal, SpaceColor::sky }));
    EXPECT_EQ(editor->strengthSlider().scale().get_value(), 60);
    // No preset is exactly teal and sky.
    for (auto* swatch : editor->presetSwatches().swatches())
        EXPECT_FALSE(swatch->isSelected());

    // A third colour, then a fourth drops the first chosen; the only colour
    // left stays.
    editor->chooseColour(SpaceColor::indigo);
    EXPECT_TRUE(editor->presetSwatches().swatches()[4]->isSelected()); // Lagoon
    editor->chooseColour(SpaceColor::rose);
    // Teal, sky and indigo were chosen in that order, so adding rose pushes out teal, the oldest.
    EXPECT_EQ(selectedColours(*editor), (std::vector<SpaceColor> { SpaceColor::sky, SpaceColor::indigo, SpaceColor::rose }));

    // A preset keeps the strength; the slider's ends hold.
    click(*editor->presetSwatches().swatches()[7]);
    EXPECT_EQ(editor->draft()->theme.get(), (SpaceTheme { { SpaceColor::graphite }, 60 }));
    // Clicking a selected swatch would normally take its colour away, but graphite is the only one
    // left and a theme keeps at least one.
    click(editor->colourSwatch(SpaceColor::graphite));
    EXPECT_EQ(selectedColours(*editor), (std::vector<SpaceColor> { SpaceColor::graphite }));
    // Strength is held between 25 and 100: 7 is raised to 25, and 140 below is lowered to 100.
    editor->chooseStrength(7);
    EXPECT_EQ(editor->draft()->theme.get().strength, 25);
    editor->chooseStrength(140);
    EXPECT_EQ(editor->draft()->theme.get().strength, 100);

    // Each theme change was previewed; a symbol is not part of the theme.
    size_t previewed = previews.size();
    // Six theme actions came before this: indigo, rose, the preset, the graphite click and two
    // strengths. The graphite click counts although it left the colours as they were.
    EXPECT_EQ(previewed, 6u);
    EXPECT_EQ(previews.back(), editor->draft()->theme.get());
    auto& tiles = editor->symbolTiles();
    ASSERT_EQ(tiles.size(), 12u);
    EXPECT_EQ(SpaceEditor::symbolOf(*tiles[2]), "book");
    EXPECT_TRUE(tiles[2]->has_css_class("selected"));
    click(*tiles[10]);
    EXPECT_EQ(editor->draft()->symbol.get(), "leaf");
    EXPECT_FALSE(tiles[2]->has_css_class("selected"));
    EXPECT_TRUE(tiles[10]->has_css_class("selected"));
    // Compared with the count taken before the tile was clicked, so a preview sent for the symbol
    // would show up here.
    EXPECT_EQ(previews.size(), previewed);

    typeName(*editor, " Exams ");
    click(editor->confirmButton());
    EXPECT_EQ(space->name(), "Exams");
    EXPECT_EQ(space->colorName(), "graphite@100");
    EXPECT_EQ(space->symbol(), "leaf");
    // Editing changes the space in place, so done receives the very object the test created.
    EXPECT_EQ(dones, std::vector<std::shared_ptr<Space>> { space });
}

TEST_F(SpaceEditorTest, ASymbolOutsideTheGridShowsNoTileUntilOneIsChosen)
{
    auto space = store->createSpace("Odd", SpaceTheme::standard(), "star.fill");
    auto editor = editorFor(space);
    for (auto* tile : editor->symbolTiles())
        EXPECT_FALSE(tile->has_css_class("selected"));
    // The draft keeps a symbol it has no tile for instead of swapping in a default, so saving
    // without a choice wouldn't lose it.
    EXPECT_EQ(editor->draft()->symbol.get(), "star.fill");
    click(*editor->symbolTiles()[0]);
    EXPECT_EQ(editor->draft()->symbol.get(), "house");
    EXPECT_TRUE(editor->symbolTiles()[0]->has_css_class("selected"));
}

TEST_F(SpaceEditorTest, TheWindowDroppingTheEditingStateClosesTheEditor)
{
    showSidebar();
    auto edited = addSpace("Garden");
    window->requestEditSpace(edited->id());
    EXPECT_EQ(window->currentSpaceID.get(), edited->id());
    auto& editor = openedEditor();
    EXPECT_EQ(editor.draft()->space(), edited);
    editor.chooseColour(SpaceColor::sage);
    ASSERT_TRUE(window->themePreview.get());
    EXPECT_EQ(window->themePreview.get()->spaceID, std::optional(edited->id()));

    // A new space asked for meanwhile takes the editor's place.
    window->requestNewSpace();
    // Fetched again because the earlier reference belongs to the editor being replaced.
    auto& replacing = openedEditor();
    EXPECT_FALSE(replacing.draft()->space());
    EXPECT_TRUE(window->isCreatingSpace.get());
    EXPECT_FALSE(window->spaceInEditor.get()) << "one editor at a time";
    // The sage preview belonged to the Garden edit and must go with it.
    EXPECT_FALSE(window->themePreview.get());

    window->closePopovers();
    // Closing through the window may finish only after the main loop has run, hence the wait.
    EXPECT_TRUE(waitFor([&] { return !presenter->editor(); }));
    EXPECT_FALSE(window->isCreatingSpace.get());
    // The fixture's space and Garden: the abandoned new space was not stored.
    EXPECT_EQ(store->spaces().size(), 2u);
}

} // namespace
} // namespace tavro::testing
