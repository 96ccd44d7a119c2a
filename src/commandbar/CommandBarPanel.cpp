/*
 * Keeps the bar's widgets in step with its model and sends what the person does back to it.
 * Redraws go through `update()`, which hands the field a complete new value and then matches the
 * rows to the results by id, so a row whose result stays is kept rather than rebuilt. Model
 * signals mark the panel stale; while a change started here is still running, the redraw waits
 * until that change ends. Commits and cancels go to the owner's actions as the last step of a
 * handler, because they may end the panel's life.
 */
#include "commandbar/CommandBarPanel.h"

#include "commandbar/CommandBarFont.h"
#include "design/GlassPanel.h"
#include "design/IconCatalogue.h"
#include "design/KitColor.h"
#include "design/Springs.h"
#include "design/ThemeShadow.h"
#include "store/SharedAnimations.h"

namespace tavro {

CommandBarPanel::CommandBarPanel(
    std::shared_ptr<CommandBarModel> model, int focusRequest, Actions actions, std::shared_ptr<FaviconStore> favicons)
    : Gtk::Box(Gtk::Orientation::VERTICAL)
    , model_(std::move(model))
    , actions_(std::move(actions))
    , favicons_(std::move(favicons))
    , focusRequest_(focusRequest)
    , resultsShown_(*this, 0, [this](double value) { hairline_.set_opacity(value); })
    , listFade_(*this, 1, [this](double value) { listArea_.set_opacity(value); })
{
    // The placement draws the floating shadow around this outer box (see
    // CommandBarPlacement), the same rounded shape as the glass inside it.
    add_css_class("command-bar-panel");

    magnifier_.set_from_icon_name(iconNameForSymbol("magnifyingglass"));
    magnifier_.add_css_class(CommandBarFont::symbol.cssClass);
    magnifier_.add_css_class(KitColor::Text::secondary);
    magnifier_.set_size_request(20, -1);
    gtk_accessible_update_state(GTK_ACCESSIBLE(magnifier_.gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);

    // This first value carries no callbacks; the `update()` that ends the constructor supplies
    // them once the rest of the panel is set up.
    CommandBarField::Value first;
    first.shown = model_->fieldText();
    first.selectsAll = model_->mode == CommandBarMode::editCurrent;
    first.focusRequest = focusRequest_;
    field_ = Gtk::make_managed<CommandBarField>(std::move(first));

    fieldRow_.add_css_class("command-bar-field-row");
    fieldRow_.set_size_request(-1, fieldRowHeight);
    fieldRow_.append(magnifier_);
    fieldRow_.append(*field_);
    magnifier_.set_valign(Gtk::Align::CENTER);
    field_->set_valign(Gtk::Align::CENTER);

    hairline_.add_css_class("command-bar-hairline");
    hairline_.set_size_request(-1, 1);

    // The list area may be drawn shorter than its rows while the panel's
    // height springs; it clips them meanwhile.
    list_.add_css_class("command-bar-list");
    listArea_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::EXTERNAL);
    listArea_.set_propagate_natural_height(true);
    listArea_.set_child(list_);

    content_.append(fieldRow_);
    content_.append(hairline_);
    content_.append(listArea_);

    glass_ = Gtk::make_managed<GlassPanel>(cornerRadius);
    glass_->setChild(&content_);
    glass_->set_hexpand(true);
    append(*glass_);

    // `isEdited` is not among the fields listened to, so a change of that one alone redraws
    // nothing.
    for (auto* signal : { &model_->text.changed, &model_->results.changed, &model_->highlightedIndex.changed,
             &model_->completion.changed })
        modelConnections_.emplace_back(signal->connect(sigc::mem_fun(*this, &CommandBarPanel::onModelChanged)));

    update();
}

CommandBarPanel::~CommandBarPanel()
{
    // `content_` is a member and is destroyed before the base box lets go of `glass_`, so the
    // glass must give it up first.
    glass_->setChild(nullptr);
}

// Calls may nest: `changing_` counts the depth, and the outermost call redraws only if a model
// signal set `stale_` meanwhile.
template <typename Change>
void CommandBarPanel::change(Change&& makeChange)
{
    ++changing_;
    makeChange();
    --changing_;
    if (changing_ == 0 && stale_)
        update();
}

void CommandBarPanel::onModelChanged()
{
    stale_ = true;
    if (changing_ == 0)
        update();
}

void CommandBarPanel::setFocusRequest(int request)
{
    // A repeated number counts as the request already made; only a different one reaches the field
    // through a redraw.
    if (request == focusRequest_)
        return;
    focusRequest_ = request;
    update();
}

void CommandBarPanel::update()
{
    stale_ = false;
    CommandBarField::Value value;
    value.shown = model_->fieldText();
    value.selectsAll = model_->mode == CommandBarMode::editCurrent;
    value.focusRequest = focusRequest_;
    // The callbacks read `active_` when they run, so `setActive(false)` takes effect at once,
    // without a new value for the field.
    value.onEdit = [this](const std::string& text, bool mayComplete) {
        if (active_)
            change([&] { model_->edit(text, mayComplete); });
    };
    value.onAcceptCompletion = [this] {
        if (active_)
            change([&] { model_->acceptCompletion(); });
    };
    value.onKey = [this](CommandBarField::Key key) { onKey(key); };
    field_->update(std::move(value));
    updateRows();
}

void CommandBarPanel::onKey(CommandBarField::Key key)
{
    if (!active_)
        return;
    std::optional<CommandBarModel::Outcome> outcome;
    // Any redraw this key causes is done when `change` returns, so nothing of the panel is left to
    // do after the owner's action.
    change([&] { outcome = model_->handleKey(key); });
    if (!outcome)
        return;
    // Last: the owner may close the bar.
    if (outcome->kind == CommandBarModel::Outcome::Case::commit && outcome->row) {
        // Copied out because the action may destroy the panel, and `actions_` with it, while the
        // function is still running.
        auto commit = actions_.onCommit;
        if (commit)
            commit(*outcome->row);
    } else if (outcome->kind == CommandBarModel::Outcome::Case::cancel) {
        auto cancel = actions_.onCancel;
        if (cancel)
            cancel();
    }
}

// Reuses rows by id. With a, b, c shown and b, d as the new results, b is taken out of `rowsByID_`
// and kept, d is created, and a and c, still in the map after the loop, are removed. Ids must be
// unique within the results, since the map holds one row for each.
void CommandBarPanel::updateRows()
{
    const auto& results = model_->results.get();
    bool motion = !reduceMotion(*this);
    std::vector<std::string> ids;
    ids.reserve(results.size());
    for (const auto& result : results)
        ids.push_back(result.id);
    // Compares ids in order, so a mere reordering counts as a change, while a moved highlight or
    // new content under the same ids does not.
    bool listChanged = ids != shownIDs_;

    std::map<std::string, CommandBarRow*> kept;
    CommandBarRow* previous = nullptr;
    for (std::size_t i = 0; i < results.size(); ++i) {
        const auto& result = results[i];
        CommandBarRow* row = nullptr;
        if (auto found = rowsByID_.find(result.id); found != rowsByID_.end()) {
            row = found->second;
            rowsByID_.erase(found);
        } else {
            // The row is found again by its place at the time of the event:
            // rows move when the list changes.
            row = Gtk::make_managed<CommandBarRow>(
                pointerTrail_,
                [this](CommandBarRow& hovered) {
                    int position = positionOf(&hovered);
                    if (active_ && position >= 0)
                        change([&] { model_->highlight(position); });
                },
                [this](CommandBarRow& clicked) {
                    if (!active_)
                        return;
                    // Taken by value because the commit may destroy the row that holds it.
                    CommandBarResult result = clicked.result();
                    auto commit = actions_.onCommit;
                    if (commit)
                        commit(result);
                },
                favicons_);
            list_.append(*row);
            // Rows that join a list already on show fade in one by one; the first rows of an empty
            // list do not.
            if (motion && !shownIDs_.empty())
                row->fadeIn();
        }
        kept[result.id] = row;
        if (previous)
            list_.reorder_child_after(*row, *previous);
        else
            list_.reorder_child_at_start(*row);
        // Kept rows are updated too: the same id can come back with other content or another
        // highlight.
        row->update(result, int(i) == model_->highlightedIndex.get());
        previous = row;
    }
    for (auto& [id, row] : rowsByID_)
        list_.remove(*row);
    rowsByID_ = std::move(kept);

    bool hasResults = !results.empty();
    hairline_.set_visible(hasResults);
    listArea_.set_visible(hasResults);
    if (listChanged) {
        // The hairline fades in only when the first rows arrive. A further change of the list
        // while it is still at 0.4, say, jumps it straight to 1, and an emptied list jumps it to
        // 0.
        if (hasResults && shownIDs_.empty() && motion)
            resultsShown_.animateTo(1, SharedAnimations::settleSpring);
        else
            resultsShown_.jumpTo(hasResults ? 1 : 0);
        // Without motion the whole list is replaced with one plain fade.
        if (!motion && hasResults) {
            listFade_.jumpTo(0);
            listFade_.animateTo(1, SharedAnimations::settleSpring);
        }
    }
    // Set last, because the tests above need the previous list to tell a first appearance from a
    // change.
    shownIDs_ = std::move(ids);
}

// The place is the one of the last redraw, which matches the model's index as long as no change is
// pending. A row no longer shown gives -1, which the hover handler ignores.
int CommandBarPanel::positionOf(const CommandBarRow* row) const
{
    for (std::size_t i = 0; i < shownIDs_.size(); ++i) {
        auto found = rowsByID_.find(shownIDs_[i]);
        if (found != rowsByID_.end() && found->second == row)
            return int(i);
    }
    return -1;
}

std::vector<CommandBarRow*> CommandBarPanel::rows() const
{
    std::vector<CommandBarRow*> ordered;
    // Goes by `shownIDs_` because the map itself is sorted by id, not by rank.
    for (const auto& id : shownIDs_)
        if (auto found = rowsByID_.find(id); found != rowsByID_.end())
            ordered.push_back(found->second);
    return ordered;
}

bool CommandBarPanel::showsResults() const
{
    return listArea_.get_visible() && !shownIDs_.empty();
}

} // namespace tavro
