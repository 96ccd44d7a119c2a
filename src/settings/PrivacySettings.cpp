/*
 * Lays out two groups of rows and keeps them in step with a shared model. User actions go to the
 * model as spawned tasks, and its `changed` signal leads back to show(), the one place that writes
 * state into the widgets. Clearing is not done here but handed to the caller's function.
 */
#include "settings/PrivacySettings.h"

#include "design/TavroSwitch.h"
#include "platform/Task.h"
#include "settings/PrivacySettingsModel.h"
#include "settings/SettingsGroup.h"
#include "settings/SettingsPane.h"
#include "settings/SettingsRow.h"

#include <gtkmm/button.h>

namespace tavro {

// The model and `now` must be usable already, because the constructor ends in show(), which calls
// both; `askToClear` may be empty, and the button then does nothing.
PrivacySettings::PrivacySettings(std::shared_ptr<PrivacySettingsModel> model, bool canClear,
    std::function<void()> askToClear, DateSupplier now)
    : Gtk::Box(Gtk::Orientation::VERTICAL)
    , model_(std::move(model))
    , canClear_(canClear)
    , askToClear_(std::move(askToClear))
    , now_(std::move(now))
{
    auto* pane = Gtk::make_managed<SettingsPane>();
    append(*pane);

    auto* first = Gtk::make_managed<SettingsGroup>();
    blocking_ = Gtk::make_managed<TavroSwitch>("Block ads and trackers");
    first->append(*Gtk::make_managed<SettingsRow>("Block ads and trackers", "", *blocking_));
    update_ = Gtk::make_managed<Gtk::Button>("Update Now");
    filterLists_ = Gtk::make_managed<SettingsRow>("Filter lists", "", *update_);
    first->append(*filterLists_);
    pane->add(*first);

    auto* second = Gtk::make_managed<SettingsGroup>();
    clear_ = Gtk::make_managed<Gtk::Button>("Clear History and Website Data…");
    clearRow_ = Gtk::make_managed<SettingsRow>("History and website data", "", *clear_);
    second->append(*clearRow_);
    pane->add(*second);

    // The model's tasks hold the model; the pane only shows what they leave.
    blocking_->toggled.connect([this](bool on) {
        spawn(model_->setBlocking(on));
        show();
    });
    update_->signal_clicked().connect([this] { spawn(model_->updateFilterLists()); });
    clear_->signal_clicked().connect([this] {
        if (askToClear_)
            askToClear_();
    });
    modelConnection_ = model_->changed.connect([this] { show(); });
    // Runs each time the pane is mapped, not just once when it is built.
    signal_map().connect([this] { model_->refresh(); });
    show();
}

void PrivacySettings::show()
{
    // Assigned every time, also when it seems unchanged: a switch flipped
    // to the state already stored still shows what the model holds.
    blocking_->setOn(model_->isBlocking());
    // Updating needs blocking to be on and no update under way, so a second one can't be started
    // from here meanwhile.
    update_->set_sensitive(model_->isBlocking() && !model_->isUpdating());
    // During an update the row keeps its last detail; the status is read again once the update has
    // ended.
    if (!model_->isUpdating())
        filterLists_->setDetail(model_->filterListStatus(now_()));
    clear_->set_sensitive(canClear_);
    clearRow_->setDetail(model_->clearNote(canClear_));
}

} // namespace tavro
