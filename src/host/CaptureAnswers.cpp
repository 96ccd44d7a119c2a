/*
 * Answers two questions about a capture request: what the site's stored decisions say for the kind
 * asked, and whether the request counts as another site's. Both functions only read their
 * arguments. LivePages::askAboutCapture combines them, so that a stored deny decides in either
 * case and a stored allow only for the page's own site.
 */
#include "host/CaptureAnswers.h"

#include "platform/Text.h"
#include "site/SitePermissionStore.h"

namespace tavro {

namespace {

std::string withoutOneWWW(const std::string& host)
{
    auto lowered = asciiLowercased(host);
    if (lowered.rfind("www.", 0) == 0)
        lowered.erase(0, 4);
    return lowered;
}

} // namespace

StoredCapture storedCaptureAnswer(const SitePermissionStore& permissions, SitePermissions::Kind kind,
    const std::string& siteKey)
{
    using Kind = SitePermissions::Kind;
    auto read = [&](Kind asked) { return permissions.decision(asked, siteKey); };
    auto answer = [](bool allowed) { return allowed ? StoredCapture::allow : StoredCapture::deny; };
    switch (kind) {
    case Kind::camera:
    case Kind::microphone:
        if (auto own = read(kind))
            return answer(*own);
        // Only a combined allow carries over to a single device; a combined deny, like no answer
        // at all, gives ask.
        return read(Kind::cameraAndMicrophone) == true ? StoredCapture::allow : StoredCapture::ask;
    case Kind::cameraAndMicrophone: {
        auto camera = read(Kind::camera);
        auto microphone = read(Kind::microphone);
        // One denied device denies the pair, even over a combined allow. An optional without a
        // value equals neither true nor false.
        if (camera == false || microphone == false)
            return StoredCapture::deny;
        if (auto combined = read(Kind::cameraAndMicrophone))
            return answer(*combined);
        return camera == true && microphone == true ? StoredCapture::allow : StoredCapture::ask;
    }
    default:
        return StoredCapture::ask;
    }
}

bool isCrossSiteRequest(const CaptureRequest& request)
{
    if (!request.originIsKnown || !request.pageHostIsKnown)
        return true;
    if (!request.pageHost)
        return false; // the request names no other site than its origin's
    return withoutOneWWW(*request.pageHost) != withoutOneWWW(request.originHost);
}

} // namespace tavro
