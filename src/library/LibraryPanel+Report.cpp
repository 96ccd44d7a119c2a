// What the panel shows, for the windows report that programs watching this
// one read (the end-to-end tests): the section, the card's and the layer's
// sizes, the search text and whether it has the keyboard, the current list's
// query, first items, highlight and footer, and a bookmark name being typed.
#include "library/LibraryPanel.h"

#include "design/GlassPanel.h"
#include "library/LibraryArchiveList.h"
#include "library/LibraryBookmarkList.h"
#include "library/LibraryHistoryList.h"

#include <gtkmm/entry.h>
#include <gtkmm/root.h>

namespace tavro {

namespace {

constexpr size_t reportedItems = 40;

const char* sectionName(LibrarySection section)
{
    switch (section) {
    case LibrarySection::history:
        return "history";
    case LibrarySection::bookmarks:
        return "bookmarks";
    case LibrarySection::downloads:
        return "downloads";
    case LibrarySection::archived:
        return "archived";
    }
    return "";
}

// The first mapped, focused entry with the CSS class under `widget`.
GtkWidget* focusedEntry(GtkWidget* widget, GtkWidget* focus, const char* cssClass)
{
    for (auto* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
        if (!gtk_widget_get_mapped(child))
            continue;
        if (gtk_widget_has_css_class(child, cssClass) && focus && gtk_widget_is_ancestor(focus, child))
            return child;
        if (auto* found = focusedEntry(child, focus, cssClass))
            return found;
    }
    return nullptr;
}

template <typename Model>
void describeModel(nlohmann::json& out, const Model& model, const std::function<std::string(size_t)>& text)
{
    out["query"] = model.query();
    out["rowCount"] = model.rows().size();
    out["matchCount"] = model.matchCount();
    out["highlighted"] = nullptr;
    for (size_t index = 0; index < model.rows().size(); ++index) {
        if (model.highlighted() == model.rows()[index].id)
            out["highlighted"] = text(index);
    }
}

} // namespace

nlohmann::json LibraryPanel::report()
{
    nlohmann::json out;
    out["section"] = sectionName(section_);
    // The card's border box, where it lies in the layer.
    graphene_rect_t bounds {};
    if (glass_)
        gtk_widget_compute_bounds(GTK_WIDGET(glass_->gobj()), GTK_WIDGET(gobj()), &bounds);
    out["card"] = { int(bounds.size.width), int(bounds.size.height) };
    out["cardOrigin"] = { int(bounds.origin.x), int(bounds.origin.y) };
    out["area"] = { get_width(), get_height() };
    out["search"] = std::string(search_.get_text());
    auto* focus = get_root() ? get_root()->get_focus() : nullptr;
    out["searchFocused"] = focus && (focus == &search_ || focus->is_ancestor(search_));
    out["items"] = nlohmann::json::array();
    out["footer"] = nullptr;
    out["renaming"] = nullptr;
    if (history_) {
        const auto& items = history_->items();
        for (size_t index = 0; index < items.size() && index < reportedItems; ++index)
            out["items"].push_back((items[index].row ? "" : "# ") + history_->itemText(items[index]));
        out["days"] = nlohmann::json::array();
        for (size_t day = 0; day < history_->days().size(); ++day)
            out["days"].push_back(history_->dayTitle(day));
        auto& model = *history_->model();
        describeModel(out, model, [&](size_t index) { return model.rows()[index].title; });
        // The footer stands empty while the count waits for the last visits.
        if (history_->footerLabel().get_parent()->get_visible() && !history_->footerLabel().get_text().empty())
            out["footer"] = std::string(history_->footerLabel().get_text());
    } else if (bookmarks_) {
        auto& model = *bookmarks_->model();
        for (size_t index = 0; index < model.rows().size() && index < reportedItems; ++index)
            out["items"].push_back(model.rows()[index].title);
        describeModel(out, model, [&](size_t index) { return model.rows()[index].title; });
        if (bookmarks_->footer().get_visible())
            out["footer"] = std::string(bookmarks_->footerLabel().get_text());
        if (auto* field = focusedEntry(GTK_WIDGET(bookmarks_->gobj()), focus ? focus->gobj() : nullptr, "library-rename-field"))
            out["renaming"] = gtk_editable_get_text(GTK_EDITABLE(field));
    } else if (archive_) {
        auto& model = *archive_->model();
        for (size_t index = 0; index < model.rows().size() && index < reportedItems; ++index)
            out["items"].push_back(model.rows()[index].title);
        describeModel(out, model, [&](size_t index) { return model.rows()[index].title; });
        if (archive_->footer().get_visible())
            out["footer"] = std::string(archive_->footerLabel().get_text());
    }
    return out;
}

} // namespace tavro
