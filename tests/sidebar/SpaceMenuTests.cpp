// The space menu: which items a space's menu enables, what each does through
// the window, and the menu as the title's "Space Options" button and the
// title's and switcher symbols' context menus show it.
#include "SidebarFixture.h"

#include "favicon/FaviconStore.h"
#include "sidebar/SpaceMenu.h"
#include "sidebar/SpaceMenuModel.h"
#include "sidebar/SpacePage.h"
#include "sidebar/SpaceSwitcher.h"
#include "sidebar/SpaceSymbol.h"
#include "sidebar/SpaceTitleRow.h"
#include "store/SidebarFolder.h"

#include <giomm/menumodel.h>

namespace tavro::testing {
namespace {

// Checks the space menu at two levels. The menu model is asked directly which items are enabled
// and told to perform them, with the results read from the store and the window. The title row and
// the switcher symbols are then driven as widgets, through their popovers and named actions, to
// show that they reach the same behaviour. The fixture supplies the first space, so a test adds
// others when moving or deleting needs them.
class SpaceMenuTest : public SidebarFixture {
protected:
    using Item = SpaceMenuItem;

    // Space ids in the store's order, so a move can be checked as a whole sequence.
    std::vector<Uuid> order() const
    {
        std::vector<Uuid> ids;
        for (auto& held : store->spaces())
            ids.push_back(held->id());
        return ids;
    }
    // Builds a new model on each call, so the flags reflect the store at that moment. They come in
    // row order.
    std::vector<bool> enabled(const std::shared_ptr<Space>& of)
    {
        std::vector<bool> flags;
        for (auto& row : SpaceMenuModel(window, of).rows())
            flags.push_back(row.isEnabled);
        return flags;
    }
};

TEST_F(SpaceMenuTest, ItemsAreEnabledByTheSpacesPlaceAndTheirCount)
{
    auto s1 = store->space(space);
    // edit, new folder, move left, move right, delete
    EXPECT_EQ(enabled(s1), (std::vector<bool> { true, true, false, false, false })) << "the only space";
    auto s2 = addSpace("Two");
    auto s3 = addSpace("Three");
    // With three spaces the first can't go left and the last can't go right; deleting is allowed
    // once there is more than one.
    EXPECT_EQ(enabled(s1), (std::vector<bool> { true, true, false, true, true }));
    EXPECT_EQ(enabled(s2), (std::vector<bool> { true, true, true, true, true }));
    EXPECT_EQ(enabled(s3), (std::vector<bool> { true, true, true, false, true }));

    // One step at a time: s1 s2 s3 becomes s2 s1 s3, and moving s3 left then gives s2 s3 s1.
    SpaceMenuModel(window, s1).perform(Item::moveRight);
    EXPECT_EQ(order(), (std::vector<Uuid> { s2->id(), s1->id(), s3->id() }));
    SpaceMenuModel(window, s3).perform(Item::moveLeft);
    EXPECT_EQ(order(), (std::vector<Uuid> { s2->id(), s3->id(), s1->id() }));
}

TEST_F(SpaceMenuTest, AMenuOfADeletedSpaceDoesNothing)
{
    auto gone = addSpace("Gone");
    addSpace("Stays");
    // Made while the space still exists, like a menu left open during the deletion.
    SpaceMenuModel menu(window, gone);
    store->deleteSpace(gone);
    for (auto& row : menu.rows())
        EXPECT_FALSE(row.isEnabled);
    // Taken after the deletion, so any difference later comes from the items performed.
    auto before = order();
    // Performs the items even though their rows are disabled, since perform must check for itself
    // that the space is still there.
    for (auto item : SpaceMenuModel::items())
        menu.perform(item);
    EXPECT_EQ(order(), before);
    EXPECT_FALSE(window->spaceInEditor.get());
    EXPECT_FALSE(window->spacePendingDeletion.get());
}

TEST_F(SpaceMenuTest, DeleteAsksFirstOnlyWhenTheSpaceHoldsTabs)
{
    auto empty = addSpace("Empty");
    auto full = addSpace("Full");
    looseTabs(full->id(), { "kept.example" });

    SpaceMenuModel(window, empty).perform(Item::deleteSpace);
    EXPECT_FALSE(store->space(empty->id())) << "an empty space goes at once";

    SpaceMenuModel(window, full).perform(Item::deleteSpace);
    EXPECT_TRUE(store->space(full->id())) << "a space with tabs stays until the person confirms";
    // The window holds the space as pending and the store keeps it until confirmSpaceDeletion is
    // called.
    EXPECT_EQ(window->spacePendingDeletion.get(), full);
    window->confirmSpaceDeletion();
    EXPECT_FALSE(store->space(full->id()));
}

TEST_F(SpaceMenuTest, EditAndNewFolderMakeTheSpaceCurrentFirst)
{
    auto other = addSpace("Other");
    // The menu's space need not be the one on show, so the edit has to switch the window to it.
    SpaceMenuModel(window, other).perform(Item::edit);
    EXPECT_EQ(window->currentSpaceID.get(), other->id());
    EXPECT_EQ(window->spaceInEditor.get(), other);

    auto first = store->space(space);
    SpaceMenuModel(window, first).perform(Item::newFolder);
    EXPECT_EQ(window->currentSpaceID.get(), space);
    // The folder must land in the menu's own space, not in the one that was current before the
    // switch.
    auto folders = store->folders(space);
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders[0]->name(), "New Folder");
    EXPECT_EQ(window->editingFolderID.get(), folders[0]->id()) << "its name is edited in place";
}

TEST_F(SpaceMenuTest, TheTitlesOptionsButtonOpensTheMenuInOrderWithItsDividers)
{
    // A second space gives the first one somewhere to move, which the action checks at the end
    // rely on.
    auto other = addSpace("Other");
    SpacePage page(window, store->space(space), FaviconStore::inMemory());
    auto shown = show(page);
    auto* title = page.titleRow();
    ASSERT_TRUE(title);
    auto& options = title->optionsButton();
    EXPECT_TRUE(options.get_sensitive());
    // The menus are made when first opened, the button's and the title's
    // context menu alike, over the one menu model.
    EXPECT_FALSE(options.get_popover());
    EXPECT_FALSE(title->menu().contextPopover());
    options.popup();
    auto* popover = dynamic_cast<Gtk::PopoverMenu*>(options.get_popover());
    ASSERT_TRUE(popover) << "the button is no longer a dead control";
    EXPECT_TRUE(runMainLoopUntil([&] { return popover->get_mapped(); }));
    EXPECT_EQ(popover->get_menu_model(), title->menu().menuModel());
    options.popdown();
    options.popup();
    // The same pointer after closing and reopening proves the popover was reused.
    EXPECT_EQ(options.get_popover(), popover) << "made once";
    options.popdown();
    title->menu().popupAt(4, 4);
    auto* context = title->menu().contextPopover();
    ASSERT_TRUE(context);
    EXPECT_TRUE(runMainLoopUntil([&] { return context->get_mapped(); }));
    EXPECT_EQ(context->get_menu_model(), title->menu().menuModel());
    context->popdown();

    auto model = title->menu().menuModel();
    std::vector<std::vector<std::string>> sections;
    // The top level holds only links to sections, so labels are read one level down; GTK draws the
    // dividers between sections.
    for (int i = 0; i < model->get_n_items(); ++i) {
        auto section = model->get_item_link(i, Gio::MenuModel::Link::SECTION);
        auto& titles = sections.emplace_back();
        for (int j = 0; j < section->get_n_items(); ++j) {
            Glib::VariantBase label;
            label = section->get_item_attribute(j, Gio::MenuModel::Attribute::LABEL, Glib::VariantType("s"));
            titles.push_back(Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(label).get());
        }
    }
    EXPECT_EQ(sections, (std::vector<std::vector<std::string>> {
        { "Edit Space\u2026", "New Folder" }, { "Move Left", "Move Right" }, { "Delete Space\u2026" } }));

    // The items act through the row's actions, enabled as the model says.
    EXPECT_FALSE(title->menu().isActionEnabled(Item::moveLeft));
    EXPECT_TRUE(title->menu().isActionEnabled(Item::moveRight));
    // Activated by name on the row, the route a chosen menu item takes; the result says whether an
    // action was found.
    EXPECT_TRUE(title->activate_action("space.move-right"));
    EXPECT_EQ(order(), (std::vector<Uuid> { other->id(), space }));
    // The menu wasn't reopened or rebuilt by the test, so the enabled states must have been
    // updated by the move itself.
    EXPECT_TRUE(title->menu().isActionEnabled(Item::moveLeft)) << "the menu follows the new order";
    EXPECT_FALSE(title->menu().isActionEnabled(Item::moveRight));
}

TEST_F(SpaceMenuTest, ASwitcherSymbolHasItsSpacesMenu)
{
    auto other = addSpace("Other");
    // Built after the second space is added, so that a symbol for it is there to look up.
    SpaceSwitcher switcher(window);
    auto* symbol = switcher.symbol(other->id());
    ASSERT_TRUE(symbol);
    EXPECT_TRUE(symbol->activate_action("space.move-left"));
    EXPECT_EQ(order(), (std::vector<Uuid> { other->id(), space }));
    // The same widget is now first, so the reorder moved the existing symbol instead of making a
    // new one.
    EXPECT_EQ(switcher.symbols().front(), symbol);
}

} // namespace
} // namespace tavro::testing
