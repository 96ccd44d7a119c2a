// The product's web site: its domain, named where notes are missing, and
// the support page the Help menu opens. Fixed, valid https addresses.
#pragma once

namespace tavro::ProductSite {

inline constexpr const char* domain = "tavro.app";
inline constexpr const char* supportPageAddress = "https://tavro.app/support";

} // namespace tavro::ProductSite
