#include "site/SiteSettings.h"

#include "platform/Text.h"
#include "site/SiteBlockingList.h"
#include "store/HostRules.h"

#include <unicode/ucol.h>
#include <unicode/uloc.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <set>

namespace tavro {

namespace {

using Kind = SitePermissions::Kind;

constexpr const char* separator = " · ";

struct CollatorCloser {
    void operator()(UCollator* collator) const { ucol_close(collator); }
};

// The order people expect of names: letters by the locale's rules, runs of
// digits by their value.
bool sortsBefore(const std::string& a, const std::string& b)
{
    // Opened once, on the first comparison, with the default locale of that moment, then reused.
    // It stays null if ICU cannot open it, and names are then ordered by bytes.
    static std::unique_ptr<UCollator, CollatorCloser> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<UCollator, CollatorCloser> made(ucol_open(uloc_getDefault(), &status));
        if (U_FAILURE(status))
            return std::unique_ptr<UCollator, CollatorCloser>();
        ucol_setAttribute(made.get(), UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
        return made;
    }();
    if (collator) {
        UErrorCode status = U_ZERO_ERROR;
        UCollationResult order = ucol_strcollUTF8(collator.get(), a.data(), static_cast<int32_t>(a.size()), b.data(),
            static_cast<int32_t>(b.size()), &status);
        // A failed or equal comparison falls through to byte order, so two different strings that
        // collate as equal still have a definite order.
        if (U_SUCCESS(status) && order != UCOL_EQUAL)
            return order == UCOL_LESS;
    }
    return a < b;
}

std::set<std::string> allowlistOf(const SiteBlockingList* blocking)
{
    return blocking ? blocking->allowlist() : std::set<std::string>();
}

std::string allowedPhrase(Kind kind, bool allowed)
{
    return SitePermissions::title(kind) + (allowed ? " allowed" : " not allowed");
}

} // namespace

std::string SiteSettings::storageHost(const SitePermissionStore& permissions, std::string_view host)
{
    std::string key = siteKey(host);
    if (!permissions.holdsAnswers(key) && permissions.holdsAnswers("www." + key))
        return "www." + key;
    return key;
}

std::string SiteSettings::summary(std::string_view host) const
{
    std::vector<std::string> phrases;
    if (allowlistOf(blocking).contains(siteKey(host)))
        phrases.push_back("Ad blocking off");

    std::string key = storageHost(host);
    auto combined = permissions.decision(Kind::cameraAndMicrophone, key);
    auto camera = permissions.decision(Kind::camera, key);
    auto microphone = permissions.decision(Kind::microphone, key);
    // A decision is allowed, refused or absent, and an absent one equals neither true nor false.
    // The joint phrase needs a combined refusal and no answer for either device; with combined
    // refused, camera allowed and microphone absent, only "Camera allowed" is added.
    if (combined == false && !camera && !microphone) {
        phrases.push_back("Camera and microphone not allowed");
    } else {
        for (auto [kind, own] : { std::pair { Kind::camera, camera }, std::pair { Kind::microphone, microphone } }) {
            // A combined allow stands for each device without its own answer;
            // a combined refusal does not.
            std::optional<bool> answer = own ? own : (combined == true ? std::optional<bool>(true) : std::nullopt);
            if (answer)
                phrases.push_back(allowedPhrase(kind, *answer));
        }
    }
    if (auto downloads = permissions.decision(Kind::downloads, key))
        phrases.push_back(allowedPhrase(Kind::downloads, *downloads));
    if (permissions.decision(Kind::popups, key) == true)
        phrases.push_back("Pop-ups and redirects allowed");

    std::string text;
    for (const auto& phrase : phrases) {
        if (!text.empty())
            text += separator;
        text += phrase;
    }
    return text;
}

std::vector<std::pair<std::string, std::string>> SiteSettings::sites() const
{
    // The set merges forms of a host that share one site key, so a site appears once even when it
    // has both answers and an allow-list entry.
    std::set<std::string> keys;
    for (const auto& host : permissions.hosts())
        keys.insert(siteKey(host));
    for (const auto& entry : allowlistOf(blocking))
        keys.insert(siteKey(entry));
    std::vector<std::string> sorted(keys.begin(), keys.end());
    std::stable_sort(sorted.begin(), sorted.end(), sortsBefore);

    std::vector<std::pair<std::string, std::string>> result;
    for (auto& host : sorted) {
        auto text = summary(host);
        if (!text.empty())
            result.emplace_back(std::move(host), std::move(text));
    }
    return result;
}

void SiteSettings::forget(std::string_view host)
{
    std::string target = siteKey(host);
    for (const auto& key : permissions.storedKeys()) {
        if (siteKey(key) == target)
            permissions.removeHost(key);
    }
    if (!blocking)
        return;
    std::set<std::string> kept;
    for (const auto& entry : blocking->allowlist()) {
        if (siteKey(entry) != target)
            kept.insert(entry);
    }
    blocking->setAllowlist(kept);
}

void SiteSettings::setAllowlisted(bool allowlisted, std::string_view host)
{
    std::string key = siteKey(host);
    if (key.empty() || !blocking)
        return;
    auto allowlist = blocking->allowlist();
    if (allowlist.contains(key) == allowlisted)
        return;
    if (allowlisted)
        allowlist.insert(key);
    else
        allowlist.erase(key);
    blocking->setAllowlist(allowlist);
}

void SiteSettings::moveWWWAnswers(const std::string& key)
{
    std::string stored = storageHost(key);
    // storageHost returns a different key only when the plain key holds no answers, so the copying
    // below cannot overwrite an answer already there.
    if (stored == key)
        return;
    if (auto answers = permissions.answers(stored)) {
        for (const auto& [name, allowed] : *answers) {
            if (auto kind = SitePermissions::fromRawValue(name))
                permissions.setDecision(allowed, *kind, key);
        }
    }
    permissions.removeHost(stored);
}

void SiteSettings::setPopupsAllowed(bool allowed, std::string_view host)
{
    std::string key = siteKey(host);
    if (key.empty())
        return;
    moveWWWAnswers(key);
    if (allowed)
        permissions.setDecision(true, Kind::popups, key);
    else
        permissions.clearDecision(Kind::popups, key);
}

void SiteSettings::setAnswer(SiteAnswer answer, Kind kind, std::string_view host)
{
    std::string key = siteKey(host);
    // An empty key would file the answer under no site at all.
    if (key.empty())
        return;
    moveWWWAnswers(key);
    // Only an answer for a single device splits the combined one. With combined allowed and
    // microphone absent, refusing the camera leaves microphone allowed, camera refused and no
    // combined answer.
    if ((kind == Kind::camera || kind == Kind::microphone) && permissions.decision(Kind::cameraAndMicrophone, key)) {
        Kind other = kind == Kind::camera ? Kind::microphone : Kind::camera;
        std::string readKey = storageHost(key);
        // Read before the combined answer is cleared, since that may be all the other device has;
        // its own answer takes precedence.
        std::optional<bool> carried = permissions.decision(other, readKey);
        if (!carried && permissions.decision(Kind::cameraAndMicrophone, readKey) == true)
            carried = true;
        permissions.clearDecision(Kind::cameraAndMicrophone, key);
        if (!permissions.decision(other, key) && carried)
            permissions.setDecision(*carried, other, key);
    }
    switch (answer) {
    case SiteAnswer::allow:
        permissions.setDecision(true, kind, key);
        break;
    case SiteAnswer::deny:
        permissions.setDecision(false, kind, key);
        break;
    case SiteAnswer::ask:
        permissions.clearDecision(kind, key);
        break;
    }
}

} // namespace tavro
