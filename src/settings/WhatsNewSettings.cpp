/*
 * Builds the pane in two parts that live differently. The release list is worked out once, in the
 * constructor, from the notes, the installed version and the channel. The card is derived by
 * `showCard` from the update model, whose phase and found notes both call it on a change, and is
 * rebuilt only when the result differs from the one kept in `shown_`. `cardSlot_` holds the card's
 * place above the list, so a rebuilt card returns to the same spot.
 */
#include "settings/WhatsNewSettings.h"

#include "platform/ProductSite.h"
#include "updates/UpdateModel.h"
#include "settings/SettingsGroup.h"
#include "settings/SettingsPane.h"
#include "settings/SettingsRow.h"

#include <glib.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

namespace tavro {

namespace {

constexpr int listHeight = 400;

Gtk::Label* text(const std::string& words, std::initializer_list<const char*> classes, bool wraps = true)
{
    auto* label = Gtk::make_managed<Gtk::Label>(words);
    label->set_xalign(0);
    label->set_halign(Gtk::Align::START);
    label->set_wrap(wraps);
    label->set_selectable(true);
    for (auto* name : classes)
        label->add_css_class(name);
    return label;
}

Gtk::Widget* entryView(const WhatsNewEntry& entry)
{
    auto* view = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
    view->set_hexpand(true);
    view->add_css_class("whats-new-entry");
    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    header->append(*text(entry.title(), { "kit-font-body-medium", "kit-text-primary" }, false));
    if (entry.date) {
        auto day = WhatsNewSettings::dateText(*entry.date);
        // An unreadable date comes back empty, and the header then goes without one.
        if (!day.empty())
            header->append(*text(day, { "kit-font-small", "kit-text-secondary" }, false));
    }
    if (entry.isInstalled) {
        auto* badge = text("Installed", { "kit-font-badge", "kit-text-primary", "whats-new-badge" }, false);
        badge->set_selectable(false);
        badge->set_valign(Gtk::Align::CENTER);
        header->append(*badge);
    }
    view->append(*header);
    view->append(*text(entry.summary, { "kit-font-body", "kit-text-primary" }));
    auto* changes = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
    for (auto& change : entry.changes) {
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 0);
        // Bullet and text both align on the baseline and the row pins it to the top, so the bullet
        // stays beside the first line when the text wraps.
        row->set_baseline_position(Gtk::BaselinePosition::TOP);
        auto* bullet = text("•", { "kit-font-small", "kit-text-secondary" }, false);
        bullet->set_selectable(false);
        bullet->set_size_request(10, -1);
        bullet->set_valign(Gtk::Align::BASELINE);
        // Screen readers skip the bullet and read only the change itself.
        gtk_accessible_update_state(GTK_ACCESSIBLE(bullet->gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, true, -1);
        auto* line = text(change.text, { "kit-font-small", "kit-text-secondary" });
        line->set_valign(Gtk::Align::BASELINE);
        line->set_hexpand(true);
        row->append(*bullet);
        row->append(*line);
        changes->append(*row);
    }
    view->append(*changes);
    return view;
}

} // namespace

WhatsNewSettings::WhatsNewSettings(std::shared_ptr<UpdateModel> updates, std::vector<ReleaseNote> notes,
                                   InstalledVersion installed)
    : Gtk::Box(Gtk::Orientation::VERTICAL)
    , updates_(std::move(updates))
    , installed_(std::move(installed))
{
    // Without an update model the entries are worked out as for a store copy.
    auto channel = updates_ ? updates_->channel() : UpdateChannel::store;
    entries_ = ReleaseNotes::entries(notes, installed_, channel);

    auto* pane = Gtk::make_managed<SettingsPane>();
    append(*pane);
    cardSlot_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
    cardSlot_->set_visible(false);
    pane->add(*cardSlot_);

    auto* list = Gtk::make_managed<SettingsGroup>();
    if (entries_.empty()) {
        list->append(*SettingsRow::makeDetail("Tavro couldn\u2019t read its release notes."));
    } else {
        bool anyInstalled = false;
        for (auto& entry : entries_)
            anyInstalled = anyInstalled || entry.isInstalled;
        // Reached when none of the entries is the installed version, so no badge appears; this
        // line names the version instead.
        if (!anyInstalled && !installed_.version.empty())
            list->append(*SettingsRow::makeDetail("You have Tavro " + installedVersionText(installed_) + "."));
        auto* stack = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 16);
        for (auto& entry : entries_)
            stack->append(*entryView(entry));
        auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
        scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
        scroller->set_size_request(-1, listHeight);
        scroller->set_child(*stack);
        list->append(*scroller);
    }
    pane->add(*list);

    // The slot starts hidden and the model reports only later changes, so the present state has to
    // be shown once here.
    showCard();
    if (updates_) {
        connections_.emplace_back(updates_->phase.changed.connect([this] { showCard(); }));
        connections_.emplace_back(updates_->foundNotes.changed.connect([this] { showCard(); }));
    }
}

WhatsNewSettings::~WhatsNewSettings() = default;

// Turns the parsed day into a local date-time and formats that; `%-d` drops the padding, so the
// third is "3", not "03". The result is empty when the text doesn't parse or GLib rejects the
// date.
std::string WhatsNewSettings::dateText(const std::string& text)
{
    auto day = releaseDay(text);
    if (!day)
        return {};
    GTimeZone* zone = g_time_zone_new_local();
    // Noon keeps clear of clock changes, whereas midnight can be skipped where clocks go forward
    // at that hour.
    GDateTime* noon = g_date_time_new(zone, day->year, day->month, day->day, 12, 0, 0);
    g_time_zone_unref(zone);
    if (!noon)
        return {};
    gchar* formatted = g_date_time_format(noon, "%-d %B %Y");
    g_date_time_unref(noon);
    std::string result = formatted ? formatted : "";
    g_free(formatted);
    return result;
}

// Compares what the model offers now with `shown_` and rebuilds the card from scratch on a
// difference. With nothing on offer before or now it returns early, leaving the slot hidden.
void WhatsNewSettings::showCard()
{
    std::optional<AvailableUpdate> wanted;
    if (updates_)
        wanted = AvailableUpdate::make(updates_->channel(), updates_->phase.get(), updates_->foundNotes.get(), installed_);
    if (wanted == shown_ && (card_ || !wanted))
        return;
    shown_ = wanted;
    if (card_) {
        // The managed card is destroyed once its slot lets go, and the button goes with it, so
        // both pointers are cleared for the accessors that hand them out.
        cardSlot_->remove(*card_);
        card_ = nullptr;
        updateNow_ = nullptr;
    }
    cardSlot_->set_visible(bool(wanted));
    if (!wanted)
        return;

    auto* group = Gtk::make_managed<SettingsGroup>();
    auto* card = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    row->set_size_request(-1, 28);
    auto* title = text("Available: " + wanted->version.version + " (" + wanted->version.build + ")",
                       { "kit-font-body-medium", "kit-text-primary" }, false);
    title->set_hexpand(true);
    title->set_valign(Gtk::Align::CENTER);
    row->append(*title);
    // `updateNow_` stays null when the update can't be installed at this point, and a status word
    // takes the button's place.
    if (wanted->canInstall) {
        updateNow_ = Gtk::make_managed<Gtk::Button>("Update Now");
        updateNow_->set_valign(Gtk::Align::CENTER);
        // Captured weakly, so the button doesn't keep the model alive; `lock` then holds it for
        // the length of the call.
        std::weak_ptr<UpdateModel> weak = updates_;
        updateNow_->signal_clicked().connect([weak] {
            if (auto model = weak.lock())
                model->installNow();
        });
        row->append(*updateNow_);
    } else {
        auto* state = text(wanted->isInstalling ? "Installing…" : "Downloading…", { "kit-font-small", "kit-text-secondary" }, false);
        state->set_selectable(false);
        state->set_valign(Gtk::Align::CENTER);
        row->append(*state);
    }
    card->append(*row);
    if (wanted->notes)
        card->append(*text(*wanted->notes, { "kit-font-body", "kit-text-primary" }));
    else
        card->append(*text(std::string("This update came without notes. They are on ") + ProductSite::domain + ".",
                           { "kit-font-small", "kit-text-secondary" }));
    group->append(*card);
    card_ = group;
    cardSlot_->append(*group);
}

} // namespace tavro
