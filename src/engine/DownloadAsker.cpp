/*
 * Sorts requests by who asked; an absent asker belongs to no page.
 */
#include "engine/DownloadAsker.h"

#include "store/HostRules.h"

namespace tavro {

bool DownloadAsker::belongsToPage(const std::optional<DownloadAsker>& asker, const std::optional<std::string>& pageHost,
    bool showsAPage)
{
    if (!asker)
        return false;
    switch (asker->kind) {
    case Kind::person:
    case Kind::page:
        return true;
    case Kind::frame:
        // Both hosts must be known and non-empty before they are compared, so two missing hosts do
        // not count as related.
        return showsAPage && asker->frameHost && !asker->frameHost->empty() && pageHost && !pageHost->empty()
            && hostsAreRelated(*asker->frameHost, *pageHost);
    }
    return false;
}

} // namespace tavro
