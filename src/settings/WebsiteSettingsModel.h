// The sites the person gave answers for, as the Websites pane lists them:
// one row per site with its summary, rebuilt from the stored answers and the
// blocking allow list on each `reload`. Forgetting goes through the same
// site permission store the live pages ask, so open windows stop honouring
// a forgotten answer at once. The pane observes `sitesChanged`.
#pragma once

#include "site/SiteSettings.h"

#include <sigc++/signal.h>

#include <string>
#include <vector>

namespace tavro {

struct RememberedSite {
    std::string host;
    std::string summary;
    bool operator==(const RememberedSite&) const = default;
};

class WebsiteSettingsModel {
public:
    // Filled at once.
    explicit WebsiteSettingsModel(SiteSettings);

    const std::vector<RememberedSite>& sites() const { return sites_; }
    const SiteSettings& settings() const { return settings_; }

    void reload();
    // Forgets one site's answers and takes it off the allow list.
    void remove(const std::string& host);
    // Forgets every stored answer and puts every site back under blocking.
    void removeAll();

    sigc::signal<void()> sitesChanged;

private:
    SiteSettings settings_;
    std::vector<RememberedSite> sites_;
};

} // namespace tavro
