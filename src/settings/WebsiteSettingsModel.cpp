/*
 * Turns the stored site settings into a list of hosts with a non-empty summary, and after each
 * removal reads the store again rather than editing the list.
 */
#include "settings/WebsiteSettingsModel.h"

#include "platform/UserDefaults.h"
#include "site/SiteBlockingList.h"

namespace tavro {

WebsiteSettingsModel::WebsiteSettingsModel(SiteSettings settings)
    : settings_(std::move(settings))
{
    reload();
}

void WebsiteSettingsModel::reload()
{
    std::vector<RememberedSite> sites;
    for (auto& [host, summary] : settings_.sites()) {
        if (!summary.empty())
            sites.push_back({ host, summary });
    }
    // An unchanged list emits nothing, so observers keep their rows when the pane is merely shown
    // again.
    if (sites == sites_)
        return;
    sites_ = std::move(sites);
    sitesChanged.emit();
}

void WebsiteSettingsModel::remove(const std::string& host)
{
    settings_.forget(host);
    reload();
}

void WebsiteSettingsModel::removeAll()
{
    if (settings_.permissions.defaults)
        settings_.permissions.defaults->remove(SitePermissionStore::defaultsKey);
    if (settings_.blocking)
        settings_.blocking->setAllowlist({});
    reload();
}

} // namespace tavro
