/*
 * Works out what the address pill shows in two steps: the session's current values are copied into
 * plain facts, then the host, the mark and the site page are decided from those facts alone. A
 * null session becomes empty facts and ends as the placeholder.
 */
#include "sidebar/AddressPillContent.h"

#include "engine/HTTPSUpgrade.h"
#include "engine/PageSession.h"
#include "platform/Text.h"

namespace tavro {

std::optional<std::string> displayHost(const Url& url)
{
    auto& host = url.host();
    if (!host || host->empty())
        return std::nullopt;
    return siteKey(*host);
}

AddressPillFacts AddressPillFacts::of(const PageSession* session)
{
    if (!session)
        return {};
    return AddressPillFacts { true, session->url.get(), session->committedPage.get(), session->failure.get(),
        session->insecureWarning.get() };
}

AddressPillContent AddressPillContent::of(const AddressPillFacts& facts)
{
    AddressPillContent content;
    if (!facts.hasSession)
        return content;
    // While a warning or a failure stands in for the page, the pill names
    // the address that was warned about or failed.
    std::optional<Url> shown = facts.url;
    // A warning comes before a failure, and a failure without an address leaves the page's own in
    // place.
    if (facts.insecureWarning)
        shown = facts.insecureWarning->url;
    else if (facts.failure && facts.failure->url)
        shown = facts.failure->url;
    if (shown)
        content.host = displayHost(*shown);
    // Judged by the page's own address, not by `shown`. A warning turns the mark off; a failure
    // does not.
    content.isNotEncrypted = !facts.insecureWarning && facts.url && plainHTTPHost(*facts.url).has_value();
    content.sitePage = siteSettingsPage(facts.committedPage, facts.failure, facts.insecureWarning);
    return content;
}

std::string AddressPillContent::text() const
{
    return host.value_or(addressPillPlaceholder);
}

std::string AddressPillContent::accessibilityLabel() const
{
    // Without a host only the placeholder is read out, even if the mark is set.
    if (!host)
        return addressPillPlaceholder;
    return isNotEncrypted ? "Not Encrypted, " + *host : *host;
}

} // namespace tavro
