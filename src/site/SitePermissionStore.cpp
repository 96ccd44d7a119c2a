#include "site/SitePermissionStore.h"

#include "platform/Logger.h"
#include "platform/UserDefaults.h"

#include <nlohmann/json.hpp>

namespace tavro {

namespace {

using json = nlohmann::json;

const Logger& log()
{
    static const Logger logger("SiteSettings");
    return logger;
}

// The stored dictionary; an absent value is an empty one. None when the
// value is there but is no dictionary: it cannot be read, and writing a
// dictionary over it would throw it away.
std::optional<json> storedDictionary(const UserDefaults& defaults)
{
    auto stored = defaults.object(SitePermissionStore::defaultsKey);
    if (!stored)
        return json::object();
    if (!stored->is_object())
        return std::nullopt;
    return stored;
}

// The stored entry of one site, read in place: the value holds every
// remembered site, and a question is about one. Null when the value or the
// site's entry cannot be read.
const json* storedSite(const UserDefaults& defaults, const std::string& host)
{
    auto* stored = defaults.find(SitePermissionStore::defaultsKey);
    if (!stored || !stored->is_object())
        return nullptr;
    auto site = stored->find(host);
    if (site == stored->end() || !site->is_object())
        return nullptr;
    return &*site;
}

// Applies a change to the stored dictionary and writes it back whole.
template <typename Change>
void change(UserDefaults& defaults, Change&& apply)
{
    auto stored = storedDictionary(defaults);
    if (!stored) {
        log().error("Site answers not saved: \"{}\" holds no dictionary", SitePermissionStore::defaultsKey);
        return;
    }
    apply(*stored);
    defaults.set(SitePermissionStore::defaultsKey, std::move(*stored));
}

} // namespace

std::optional<bool> SitePermissionStore::decision(SitePermissions::Kind kind, const std::string& host) const
{
    auto site = storedSite(*defaults, host);
    if (!site)
        return std::nullopt;
    auto answer = site->find(std::string(SitePermissions::rawValue(kind)));
    if (answer == site->end() || !answer->is_boolean())
        return std::nullopt;
    return answer->get<bool>();
}

void SitePermissionStore::setDecision(bool allowed, SitePermissions::Kind kind, const std::string& host)
{
    change(*defaults, [&](json& stored) {
        json& site = stored[host];
        // A site entry of the wrong shape held nothing readable; the new
        // answer takes its place.
        if (!site.is_object())
            site = json::object();
        site[std::string(SitePermissions::rawValue(kind))] = allowed;
    });
}

void SitePermissionStore::clearDecision(SitePermissions::Kind kind, const std::string& host)
{
    change(*defaults, [&](json& stored) {
        auto site = stored.find(host);
        if (site == stored.end() || !site->is_object())
            return;
        site->erase(std::string(SitePermissions::rawValue(kind)));
        if (site->empty())
            stored.erase(site);
    });
}

bool SitePermissionStore::holdsAnswers(const std::string& host) const
{
    return storedSite(*defaults, host) != nullptr;
}

std::vector<std::string> SitePermissionStore::hosts() const
{
    std::vector<std::string> result;
    if (auto stored = storedDictionary(*defaults)) {
        for (auto& [key, value] : stored->items()) {
            if (value.is_object())
                result.push_back(key);
        }
    }
    return result;
}

std::optional<std::map<std::string, bool>> SitePermissionStore::answers(const std::string& host) const
{
    auto site = storedSite(*defaults, host);
    if (!site)
        return std::nullopt;
    std::map<std::string, bool> result;
    for (auto& [name, value] : site->items()) {
        if (value.is_boolean())
            result.emplace(name, value.get<bool>());
    }
    return result;
}

std::vector<std::string> SitePermissionStore::storedKeys() const
{
    std::vector<std::string> result;
    if (auto stored = storedDictionary(*defaults)) {
        for (auto& [key, value] : stored->items())
            result.push_back(key);
    }
    return result;
}

void SitePermissionStore::removeHost(const std::string& host)
{
    change(*defaults, [&](json& stored) { stored.erase(host); });
}

} // namespace tavro
