// What the address pill shows for the selected page: its host (or the
// placeholder), whether it is marked "Not Encrypted", the page whose site the
// site button stands for, and the texts read out. A rule over the page's
// facts, so the pill widget only draws it.
#pragma once

#include "engine/InsecureLoadWarning.h"
#include "engine/TabLoadFailure.h"
#include "platform/Url.h"
#include "sidebar/AddressPillFacts.h"
#include "window/SiteSettingsPage.h"

#include <optional>
#include <string>

namespace tavro {

// The host as the pill shows it: lower-cased, percent-encoded, without one
// leading "www."; none for an address without a host.
std::optional<std::string> displayHost(const Url&);

struct AddressPillContent {
    std::optional<std::string> host;
    bool isNotEncrypted = false;
    std::optional<Url> sitePage;

    bool operator==(const AddressPillContent&) const = default;

    static AddressPillContent of(const AddressPillFacts&);

    // The host, or "Search or Enter URL".
    std::string text() const;
    std::string accessibilityLabel() const;
    // Room for the site button at the pill's leading end.
    double leadingPadding() const { return sitePage ? 30 : 8; }
};

inline constexpr const char* addressPillPlaceholder = "Search or Enter URL";

} // namespace tavro
