/*
 * Shows the model's sites as rows and passes removals back to it, without editing the list itself.
 * Mapping the pane calls `reload`, a changed list emits `sitesChanged`, and `show` then rebuilds
 * the rows from `sites()`. A Remove click goes the same way round through the model, while Remove
 * All only calls the `askToRemoveAll` callback. `area_` switches between the placeholder and the
 * scrolling list.
 */
#include "settings/WebsiteSettings.h"

#include "favicon/FaviconView.h"
#include "settings/AccessibleLabel.h"
#include "settings/SettingsGroup.h"
#include "settings/SettingsPane.h"
#include "settings/WebsiteSettingsModel.h"

#include <gtkmm/button.h>
#include <glibmm/main.h>
#include <gtkmm/label.h>
#include <sigc++/adaptors/track_obj.h>

#include <algorithm>

namespace tavro {

// Counts one extra unit per row for the rule under it and takes one back, since the last row has
// none: 3 sites give 3 × 41 − 1 = 122. Seven sites still fit at 286; eight would need 327, so the
// height stops at 300 and the list scrolls.
int WebsiteSettings::listHeight(size_t sites)
{
    if (sites == 0)
        return emptyHeight;
    return std::min(int(sites) * (rowHeight + 1) - 1, maximumListHeight);
}

WebsiteSettings::WebsiteSettings(std::shared_ptr<WebsiteSettingsModel> model, std::shared_ptr<FaviconStore> favicons,
    std::function<void()> askToRemoveAll)
    : Gtk::Box(Gtk::Orientation::VERTICAL)
    , model_(std::move(model))
    , favicons_(std::move(favicons))
    , askToRemoveAll_(std::move(askToRemoveAll))
{
    auto* pane = Gtk::make_managed<SettingsPane>();
    append(*pane);
    auto* group = Gtk::make_managed<SettingsGroup>();

    auto* empty = Gtk::make_managed<Gtk::Label>("Sites you’ve given answers to appear here.");
    empty->add_css_class("settings-label");
    empty->add_css_class("kit-text-secondary");
    empty->set_wrap(true);
    empty->set_justify(Gtk::Justification::CENTER);
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller_.set_child(rows_);
    scroller_.add_css_class("settings-list");
    area_.add(*empty, "empty");
    area_.add(scroller_, "list");
    area_.set_transition_type(Gtk::StackTransitionType::CROSSFADE);
    // Lets the stack take the height of the page on show instead of the taller of the two.
    area_.set_vhomogeneous(false);
    group->append(area_);

    auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL);
    removeAll_ = Gtk::make_managed<Gtk::Button>("Remove All…");
    removeAll_->set_hexpand(true);
    removeAll_->set_halign(Gtk::Align::END);
    removeAll_->signal_clicked().connect([this] {
        if (askToRemoveAll_)
            askToRemoveAll_();
    });
    buttons->append(*removeAll_);
    group->append(*buttons);
    pane->add(*group);

    sitesConnection_ = model_->sitesChanged.connect([this] { show(); });
    signal_map().connect([this] { model_->reload(); });
    // The model is already filled and `reload` emits only on a change, so without this first call
    // the rows could stay missing.
    show();
}

void WebsiteSettings::show()
{
    while (auto* child = rows_.get_first_child())
        rows_.remove(*child);
    auto& sites = model_->sites();
    for (size_t index = 0; index < sites.size(); ++index) {
        auto& site = sites[index];
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
        row->add_css_class("settings-site-row");
        row->set_size_request(-1, rowHeight);
        auto* icon = Gtk::make_managed<FaviconView>(favicons_, Url::parse("https://" + site.host + "/"), 16);
        icon->set_valign(Gtk::Align::CENTER);
        row->append(*icon);
        auto* words = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 3);
        words->set_valign(Gtk::Align::CENTER);
        words->set_hexpand(true);
        auto* host = Gtk::make_managed<Gtk::Label>(site.host);
        host->add_css_class("settings-strong");
        host->set_ellipsize(Pango::EllipsizeMode::MIDDLE);
        host->set_xalign(0);
        auto* summary = Gtk::make_managed<Gtk::Label>(site.summary);
        summary->add_css_class("settings-detail");
        summary->add_css_class("kit-text-secondary");
        summary->set_ellipsize(Pango::EllipsizeMode::END);
        summary->set_xalign(0);
        words->append(*host);
        words->append(*summary);
        row->append(*words);
        auto* remove = Gtk::make_managed<Gtk::Button>("Remove");
        remove->set_valign(Gtk::Align::CENTER);
        setAccessibleLabel(*remove, "Remove " + site.host);
        // The list is rebuilt after the click has been handled, not under
        // the button that was pressed.
        remove->signal_clicked().connect([this, host = site.host] {
            // The handler owns a copy of the host because the `site` reference dies when the model
            // replaces its list. `track_obj` ties the idle callback to the pane, so it does
            // nothing if the pane is destroyed first.
            Glib::signal_idle().connect_once(sigc::track_obj([this, host] { model_->remove(host); }, *this));
        });
        row->append(*remove);
        rows_.append(*row);
        // Rules go between rows only, n − 1 for n sites, as `listHeight` reckons.
        if (index + 1 < sites.size()) {
            auto* rule = Gtk::make_managed<Gtk::Box>();
            rule->add_css_class("settings-rule");
            rows_.append(*rule);
        }
    }
    area_.set_visible_child(sites.empty() ? "empty" : "list");
    area_.set_size_request(-1, listHeight(sites.size()));
    scroller_.set_size_request(-1, listHeight(sites.size()));
    removeAll_->set_sensitive(!sites.empty());
}

} // namespace tavro
