// What takes over the downloads the engine starts for pages: the download
// store, through its engine adapter. The live pages hand every download to it.
#pragma once

#include <optional>
#include <string>

typedef struct _WebKitDownload WebKitDownload;

namespace tavro {

class DownloadTaker {
public:
    virtual ~DownloadTaker() = default;
    // A download the page session let through: staged, followed and placed
    // in the Downloads folder. `savesVideo` marks a video saved from the
    // page's menu.
    virtual void track(WebKitDownload*, const std::optional<std::string>& sourceHost, bool savesVideo) = 0;
    // A download the site's answer refuses still leaves a failed row; the
    // engine's download is cancelled.
    virtual void recordRefused(WebKitDownload*, const std::string& suggestedName,
        const std::optional<std::string>& sourceHost, const std::string& message) = 0;
};

} // namespace tavro
