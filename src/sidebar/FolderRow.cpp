#include "sidebar/FolderRow.h"

#include "design/ClosedPopoverSurface.h"
#include "design/HoverRow.h"
#include "design/IconCatalogue.h"
#include "design/KitColor.h"
#include "design/KitFont.h"
#include "sidebar/FolderChevron.h"
#include "sidebar/FolderClicks.h"
#include "sidebar/FolderNameField.h"
#include "sidebar/KeyedList.h"
#include "sidebar/SidebarConstants.h"
#include "sidebar/SidebarDragSource.h"
#include "sidebar/SidebarDropHooks.h"
#include "sidebar/TabRow.h"
#include "store/BrowserStore.h"
#include "store/SidebarEntry.h"
#include "store/SidebarFolder.h"
#include "store/SpaceTheme.h"
#include "window/WindowState.h"

#include <giomm/menu.h>
#include <giomm/simpleactiongroup.h>
#include <giomm/themedicon.h>
#include <glibmm/main.h>
#include <gtkmm/gestureclick.h>

#include <utility>

#include "design/AccessibleState.h"
namespace tavro {

namespace {

Gtk::Image* folderSymbol()
{
    auto* symbol = Gtk::make_managed<Gtk::Image>();
    symbol->set_from_icon_name(iconNameForSymbol("folder"));
    symbol->set_pixel_size(16);
    symbol->add_css_class("folder-symbol");
    symbol->add_css_class(KitColor::Text::secondary);
    return symbol;
}

} // namespace

FolderRow::FolderRow(std::shared_ptr<SidebarFolder> folder, std::shared_ptr<WindowState> window,
    bool inSelectionLayer, SidebarRowContext context)
    : Gtk::Box(Gtk::Orientation::VERTICAL)
    , folder_(std::move(folder))
    , window_(std::move(window))
    , inSelectionLayer_(inSelectionLayer)
    , context_(std::move(context))
{
    add_css_class("folder-row");

    // The header at rest: a hover row, which never carries the selection.
    // The press noted for a click is used once: a later activation by the
    // keyboard (Space, Return) has no press and counts as a single click.
    header_ = Gtk::make_managed<HoverRow>(sidebarConstants::rowHeight, [this] {
        handleClick(std::exchange(clickCount_, 0), std::exchange(pressedOnName_, false));
    });
    header_->add_css_class("folder-header");
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    name_ = Gtk::make_managed<Gtk::Label>();
    name_->add_css_class("folder-name");
    name_->add_css_class(KitFont::body.cssClass);
    name_->add_css_class(KitColor::Text::primary);
    name_->set_ellipsize(Pango::EllipsizeMode::END);
    name_->set_single_line_mode(true);
    name_->set_xalign(0);
    auto* spacer = Gtk::make_managed<Gtk::Box>();
    spacer->set_hexpand(true);
    chevron_ = Gtk::make_managed<FolderChevron>();
    content->append(*folderSymbol());
    content->append(*name_);
    content->append(*spacer);
    content->append(*chevron_);
    header_->setContent(content);
    append(*header_);
    SidebarDragSource::attach(header_->button(), *this, SidebarDragged::folder(folder_->id()));
    SidebarDropHooks::attachFolderIndicators(*this, *header_, window_, folder_->id());

    // The header while renaming: the same symbol and chevron around the field.
    renameHeader_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    renameHeader_->add_css_class("folder-rename-header");
    renameHeader_->set_size_request(-1, sidebarConstants::rowHeight);
    renameChevron_ = Gtk::make_managed<FolderChevron>();
    renameHeader_->append(*folderSymbol());
    renameHeader_->append(*renameChevron_);
    renameHeader_->set_visible(false);
    append(*renameHeader_);

    rows_ = Gtk::make_managed<KeyedList>(sidebarConstants::rowSpacing, sidebarConstants::rowSpacing);
    rows_->add_css_class("folder-rows");
    rows_->set_margin_start(sidebarConstants::folderIndent);
    append(*rows_);

    auto actions = Gio::SimpleActionGroup::create();
    actions->add_action("rename", [this] { beginRename(); });
    actions->add_action("delete", [this] { deleteFolder(); });
    header_->insert_action_group("folder", actions);
    auto model = Gio::Menu::create();
    auto rename = Gio::MenuItem::create("Rename", "folder.rename");
    rename->set_icon(Gio::ThemedIcon::create(iconNameForSymbol("pencil")));
    model->append_item(rename);
    auto remove = Gio::MenuItem::create("Delete Folder", "folder.delete");
    remove->set_icon(Gio::ThemedIcon::create(iconNameForSymbol("trash")));
    model->append_item(remove);
    menu_ = Gtk::make_managed<Gtk::PopoverMenu>(model);
    menu_->set_has_arrow(false);
    menu_->set_parent(*header_);
    releaseSurfaceWhenClosed(*menu_);
    // The header knows nothing of the menu: it lets go of it as it goes.
    header_->signal_destroy().connect(sigc::track_obj([menu = menu_] { menu->unparent(); }, *menu_));

    // The row's button reports only that it was clicked; how many clicks and
    // where the press landed are noted on the way down.
    auto press = Gtk::GestureClick::create();
    press->set_button(GDK_BUTTON_PRIMARY);
    press->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    press->signal_pressed().connect([this](int count, double x, double y) {
        clickCount_ = count;
        double nameX = 0, nameY = 0;
        pressedOnName_ = name_->get_mapped() && header_->translate_coordinates(*name_, x, y, nameX, nameY)
            && nameX >= 0 && nameY >= 0 && nameX <= name_->get_width() && nameY <= name_->get_height();
    });
    // Space and Return activate the button without a press: such a click
    // counts as a single one, whatever press came last (one released off the
    // header leaves its count behind).
    g_signal_connect(header_->button().gobj(), "activate", G_CALLBACK(+[](GtkButton*, gpointer self) {
        auto* row = static_cast<FolderRow*>(self);
        row->clickCount_ = 0;
        row->pressedOnName_ = false;
    }), this);
    header_->add_controller(press);
    auto secondary = Gtk::GestureClick::create();
    secondary->set_button(GDK_BUTTON_SECONDARY);
    secondary->signal_pressed().connect([this](int, double x, double y) { showMenu(x, y); });
    header_->add_controller(secondary);

    folderConnection_ = folder_->changed.connect([this] {
        refreshFolder(true);
        refreshRows();
    });
    entriesConnection_ = window_->store()->entriesChanged.connect([this] { refreshRows(); });
    editingConnection_ = window_->editingFolderID.changed.connect([this] { refreshRenaming(); });
    refreshFolder(false);
    refreshRows();
    refreshRenaming();
}

FolderRow::~FolderRow()
{
    folderConnection_.disconnect();
    entriesConnection_.disconnect();
    editingConnection_.disconnect();
    // A field taken away with its row commits what was typed. (The row's
    // children are gone by now: only the field, which the row owns, is left.)
    if (field_)
        field_->commit();
}

bool FolderRow::isRenaming() const
{
    return window_->editingFolderID.get() == std::optional(folder_->id());
}

void FolderRow::handleClick(int clickCount, bool isOnName)
{
    auto& editing = window_->editingFolderID.get();
    if (editing && *editing != folder_->id())
        window_->setEditingFolderID(std::nullopt);
    // Every click opens or closes: the second click of a double click closes
    // again what the first opened, so a rename leaves the folder as it was.
    toggleExpanded();
    if (folderClick(clickCount, isOnName) == FolderClick::toggleThenRename)
        beginRename();
}

void FolderRow::beginRename()
{
    window_->setEditingFolderID(folder_->id());
}

void FolderRow::toggleExpanded()
{
    auto& store = *window_->store();
    if (!store.hasFolder(*folder_))
        return;
    folder_->setIsExpanded(!folder_->isExpanded());
    store.save();
}

void FolderRow::deleteFolder()
{
    // The row goes with the folder, while the store still works.
    auto window = window_;
    auto folder = folder_;
    window->withAnimation(SharedAnimations::quickSpring, [&] { window->store()->deleteFolder(folder); });
}

void FolderRow::endRename(std::optional<std::string> name)
{
    if (name)
        window_->store()->renameFolder(folder_, *name);
    // A rename that another folder took over, or that was ended from
    // outside, is not this row's to finish.
    if (isRenaming())
        window_->finishFolderRename();
}

void FolderRow::refreshFolder(bool animated)
{
    if (name_->get_text().raw() != folder_->name())
        name_->set_text(folder_->name());
    bool expanded = folder_->isExpanded();
    chevron_->setExpanded(expanded, animated);
    renameChevron_->setExpanded(expanded, animated);
    auto& button = header_->button();
    setAccessibleLabel(button, folder_->name());
    setAccessibleDescription(button, expanded ? "Expanded. Collapses the folder" : "Collapsed. Expands the folder");
    gtk_accessible_update_state(GTK_ACCESSIBLE(button.gobj()), GTK_ACCESSIBLE_STATE_EXPANDED, gboolean(expanded), -1);
}

void FolderRow::refreshRows()
{
    std::vector<KeyedList::Item> items;
    if (folder_->isExpanded()) {
        for (auto& entry : window_->store()->entriesInFolder(folder_->id()))
            items.push_back({ entry->id(), KeyedList::Transition::reveal });
    }
    rows_->setItems(items, [this](const Uuid& id) -> Gtk::Widget* {
        return Gtk::make_managed<TabRow>(window_->store()->entry(id), window_, inSelectionLayer_, context_);
    });
}

void FolderRow::refreshRenaming()
{
    bool renaming = isRenaming();
    if (renaming == bool(field_))
        return;
    if (renaming) {
        field_ = std::make_unique<FolderNameField>(folder_->name(),
            [this](std::optional<std::string> name) { endRename(std::move(name)); });
        field_->set_hexpand(true);
        field_->set_valign(Gtk::Align::CENTER);
        // Its ring is drawn in the space's accent.
        field_->add_css_class("accent-" + std::string(window_->currentTheme().colors.front().rawValue()));
        renameHeader_->insert_child_after(*field_, *renameHeader_->get_first_child());
        header_->set_visible(false);
        renameHeader_->set_visible(true);
        menu_->popdown();
        return;
    }
    // The field commits what it holds as it is taken away.
    field_->commit();
    renameHeader_->remove(*field_);
    retiredField_ = std::move(field_);
    Glib::signal_idle().connect_once(sigc::track_obj([this] { retiredField_.reset(); }, *this));
    renameHeader_->set_visible(false);
    header_->set_visible(true);
}

void FolderRow::showMenu(double x, double y)
{
    if (isRenaming())
        return;
    menu_->set_pointing_to(Gdk::Rectangle(int(x), int(y), 1, 1));
    menu_->popup();
}

double FolderRow::headerHeight() const
{
    return sidebarConstants::rowHeight;
}

std::optional<std::pair<double, double>> FolderRow::settledSpanOfEntry(const Uuid& entryID) const
{
    if (!folder_->isExpanded())
        return std::nullopt;
    auto span = rows_->settledSpan(entryID);
    if (!span)
        return std::nullopt;
    double top = headerHeight();
    return std::pair(span->first + top, span->second + top);
}

TabRow* FolderRow::tabRow(const Uuid& entryID) const
{
    return dynamic_cast<TabRow*>(rows_->row(entryID));
}

} // namespace tavro
