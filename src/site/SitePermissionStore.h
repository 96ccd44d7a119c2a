// The person's per-site answers, kept in user defaults under
// "sitePermissions": site key → (kind's raw value → true allow / false deny;
// absent is ask). Nothing is kept in memory: every read takes the stored
// value afresh and every change writes it back whole, so all holders see one
// another's changes at once.
//
// A stored entry of the wrong shape is passed over on its own: the other
// sites' answers still read, and a change keeps every entry it does not touch
// exactly as stored. When the value as a whole is not a dictionary nothing is
// read from it and no change is written over it.
#pragma once

#include "site/SitePermissions.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavro {

class UserDefaults;

struct SitePermissionStore {
    static constexpr const char* defaultsKey = "sitePermissions";

    std::shared_ptr<UserDefaults> defaults;

    // The stored answer under exactly this key (callers pass the key that
    // `SiteSettings::storageHost` gives).
    std::optional<bool> decision(SitePermissions::Kind, const std::string& host) const;
    void setDecision(bool allowed, SitePermissions::Kind, const std::string& host);
    // Removes the answer, and the site's key with its last answer.
    void clearDecision(SitePermissions::Kind, const std::string& host);

    // Whether the key holds a dictionary of answers.
    bool holdsAnswers(const std::string& host) const;
    // The stored keys that hold a dictionary of answers.
    std::vector<std::string> hosts() const;
    // The Boolean entries under one key, by their stored name (names of no
    // kind included); none when the key holds no dictionary.
    std::optional<std::map<std::string, bool>> answers(const std::string& host) const;
    // Every stored key, whatever it holds.
    std::vector<std::string> storedKeys() const;
    // Removes the key, whatever it holds.
    void removeHost(const std::string& host);
};

} // namespace tavro
