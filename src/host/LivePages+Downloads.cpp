// The downloads the pages start: each goes to the taker the live pages were
// handed (the download store's engine adapter), which stages, follows and
// places it. Without one the engine keeps the download to itself.
#include "host/LivePages.h"

namespace tavro {

void LivePages::trackDownload(WebKitDownload* download, const std::optional<std::string>& sourceHost)
{
    if (collaborators_.downloads)
        collaborators_.downloads->track(download, sourceHost, false);
}

} // namespace tavro
