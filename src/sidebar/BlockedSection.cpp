/*
 * Keeps a column of row widgets in step with the page's blocked items. Each call of setItems
 * groups the items, reuses the row of a group that was already shown, makes rows for new groups
 * and removes the rows left over. The map from group id to row carries the rows from one call to
 * the next. A press on Open looks its group up in that map at that moment, so it hands over the
 * newest item of the latest call, not the one known when the row was made.
 */
#include "sidebar/BlockedSection.h"

#include "design/AccessibleState.h"
#include "design/IconCatalogue.h"
#include "design/KitColor.h"
#include "design/KitFont.h"

#include <gtkmm/image.h>

namespace tavro {

namespace {

constexpr int rowHeight = 30;
// With the row spacing of 8 this makes the 26 (18 + 8) by which the line under the rows is
// indented; change them together.
constexpr int symbolWidth = 18;
constexpr int openHeight = 22;

} // namespace

BlockedRow::BlockedRow(std::function<void()> open)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 8)
{
    add_css_class("blocked-row");
    set_size_request(-1, rowHeight);
    symbol_ = Gtk::make_managed<Gtk::Image>();
    symbol_->set_pixel_size(12);
    symbol_->set_size_request(symbolWidth, -1);
    symbol_->add_css_class(KitColor::Text::secondary);
    setHiddenFromAccessibility(*symbol_, true);

    texts_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    destination_ = Gtk::make_managed<Gtk::Label>();
    destination_->add_css_class(KitFont::body.cssClass);
    destination_->add_css_class(KitColor::Text::primary);
    destination_->set_single_line_mode(true);
    // Cut at the front, so a long text keeps its end in view.
    destination_->set_ellipsize(Pango::EllipsizeMode::START);
    destination_->set_xalign(0);
    count_ = Gtk::make_managed<Gtk::Label>();
    count_->add_css_class(KitFont::body.cssClass);
    count_->add_css_class(KitColor::Text::secondary);
    count_->add_css_class("numeric");
    texts_->append(*destination_);
    texts_->append(*count_);
    texts_->set_hexpand(true);
    texts_->set_margin_end(8);
    // Both labels stay out of the accessibility tree because setGroup puts the spoken label of the
    // whole group on the box around them.
    setHiddenFromAccessibility(*destination_, true);
    setHiddenFromAccessibility(*count_, true);

    open_ = Gtk::make_managed<Gtk::Button>("Open");
    open_->add_css_class("pill-button");
    open_->set_size_request(-1, openHeight);
    open_->set_valign(Gtk::Align::CENTER);
    open_->signal_clicked().connect(std::move(open));

    append(*symbol_);
    append(*texts_);
    append(*open_);
}

void BlockedRow::setGroup(const BlockedGroup& group)
{
    // Stored before the check: an empty group leaves the old texts standing, but the Open handler
    // then finds no item and does nothing.
    group_ = group;
    if (group_.items.empty())
        return;
    auto& newest = group_.items.front();
    bool isMove = newest.kind == BlockedItem::Kind::move;
    symbol_->set_from_icon_name(iconNameForSymbol(isMove ? "arrow.turn.up.right" : "rectangle.on.rectangle"));
    destination_->set_text(blockedDestinationText(newest));
    // A single item shows no number; three items in the group show "3".
    count_->set_visible(group_.items.size() >= 2);
    count_->set_text(std::to_string(group_.items.size()));
    texts_->set_tooltip_text(newest.url.string());
    setAccessibleLabel(*texts_, group_.spokenLabel());
    setAccessibleLabel(*open_, "Open " + blockedItemHost(newest));
}

BlockedSection::BlockedSection(Open open)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 2)
    , open_(std::move(open))
{
    add_css_class("blocked-section");
    header_ = Gtk::make_managed<Gtk::Label>("Blocked on This Page");
    header_->add_css_class(KitFont::label.cssClass);
    header_->add_css_class(KitColor::Text::secondary);
    header_->set_xalign(0);
    header_->set_margin_bottom(3);
    more_ = Gtk::make_managed<Gtk::Label>();
    more_->add_css_class(KitFont::small.cssClass);
    more_->add_css_class(KitColor::Text::secondary);
    more_->set_xalign(0);
    more_->set_size_request(-1, 30);
    // In line with the row texts: the symbol column and the row spacing.
    more_->set_margin_start(26);
    // Hidden until setItems finds more groups than it shows.
    more_->set_visible(false);
    append(*header_);
    append(*more_);
}

void BlockedSection::setItems(const std::vector<BlockedItem>& items)
{
    auto groups = BlockedGroup::groups(items);
    // With 7 groups and a limit of 5, five rows are shown and the last line is worded from 7 and
    // 5.
    auto shown = std::min(groups.size(), blockedShownGroups);
    // Rows still wanted move from rowsByID_ into this map, so whatever is left in rowsByID_ after
    // the loop belongs to groups no longer shown.
    std::map<std::string, BlockedRow*> kept;
    // Each row is placed after the one before it, starting from the header. The order on screen
    // thus follows the groups, and the line with the rest stays last without being moved.
    Gtk::Widget* previous = header_;
    for (std::size_t index = 0; index < shown; ++index) {
        auto id = groups[index].id();
        BlockedRow* row = nullptr;
        if (auto found = rowsByID_.find(id); found != rowsByID_.end()) {
            row = found->second;
            rowsByID_.erase(found);
            reorder_child_after(*row, *previous);
        } else {
            // The row hands in whichever group it shows when pressed.
            row = Gtk::make_managed<BlockedRow>([this, id] {
                // Found by id rather than through a captured item, since a reused row may have
                // been given newer items since it was made.
                auto found = rowsByID_.find(id);
                if (found == rowsByID_.end() || found->second->group().items.empty())
                    return;
                // A copy: opening may rebuild the rows, this one included.
                auto newest = found->second->group().items.front();
                open_(newest);
            });
            insert_child_after(*row, *previous);
        }
        // Reused rows need this as much as new ones: the id stays the same while the count and the
        // newest item change.
        row->setGroup(groups[index]);
        kept.emplace(id, row);
        previous = row;
    }
    // The rows are managed, so removing them lets them go; the old map's pointers must not be used
    // after this loop, and the next line replaces them.
    for (auto& [id, row] : rowsByID_)
        remove(*row);
    rowsByID_ = std::move(kept);

    auto more = blockedMoreText(groups.size(), shown);
    more_->set_visible(more.has_value());
    more_->set_text(more.value_or(""));
}

std::vector<BlockedRow*> BlockedSection::rows() const
{
    std::vector<BlockedRow*> result;
    // Walks the widgets because the map is sorted by id, not by place. The cast passes over the
    // label at the end.
    for (auto* child = header_->get_next_sibling(); child; child = child->get_next_sibling()) {
        if (auto* row = dynamic_cast<BlockedRow*>(child))
            result.push_back(row);
    }
    return result;
}

} // namespace tavro
