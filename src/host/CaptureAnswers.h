// The rules of a camera or microphone question over the site's stored
// answers: what the answers stored for one site say about a kind, and
// whether a request counts as the page's own site's, which alone may use a
// stored allow or store the person's answer.
#pragma once

#include "engine/CaptureRequest.h"
#include "site/SitePermissions.h"

#include <string>

namespace tavro {

struct SitePermissionStore;

enum class StoredCapture { allow, deny, ask };

// Combines the camera, microphone and combined answers stored under the site
// key for the kind asked for.
StoredCapture storedCaptureAnswer(const SitePermissionStore&, SitePermissions::Kind, const std::string& siteKey);

// A request from a frame of another site than the page's, from a frame that
// is not known, or from a page whose host is unknown. Hosts compare
// lower-cased with one leading "www." removed; a subdomain is another site.
bool isCrossSiteRequest(const CaptureRequest&);

} // namespace tavro
