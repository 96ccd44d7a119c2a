// One site's settings as the site menu and the settings window read and
// change them: under which key a host's answers live, a one-line summary, the
// sorted list of remembered sites, forgetting a site, and the setters behind
// the menu's switches and pickers. Keeps no state: every operation reads the
// stored answers and the allow list afresh and writes them back whole.
#pragma once

#include "site/SiteAnswer.h"
#include "site/SitePermissionStore.h"
#include "site/SitePermissions.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavro {

class SiteBlockingList;

struct SiteSettings {
    SitePermissionStore permissions;
    // Not owned: the content blocker lives as long as the program.
    SiteBlockingList* blocking = nullptr;

    // The key under which the host's answers are stored: its site key, or
    // "www." and the site key while only that form holds answers.
    static std::string storageHost(const SitePermissionStore&, std::string_view host);
    std::string storageHost(std::string_view host) const { return storageHost(permissions, host); }

    // "Ad blocking off · Camera allowed · …"; empty when there is nothing to tell.
    std::string summary(std::string_view host) const;
    // Every remembered site with something to tell, as (site key, summary),
    // sorted as people sort names (site2 before site10).
    std::vector<std::pair<std::string, std::string>> sites() const;
    // Removes every answer of the site (under any letter case, with or
    // without "www.") and takes it off the allow list.
    void forget(std::string_view host);

    void setAllowlisted(bool allowlisted, std::string_view host);
    // A refusal is never stored: without an answer pop-ups are refused.
    void setPopupsAllowed(bool allowed, std::string_view host);
    // Answering one device splits a combined camera-and-microphone answer so
    // that the other device keeps what it had.
    void setAnswer(SiteAnswer, SitePermissions::Kind, std::string_view host);

    // Moves answers found only under "www." and the site key to the site key.
    void moveWWWAnswers(const std::string& siteKey);
};

} // namespace tavro
