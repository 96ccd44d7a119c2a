// The facts of one response the engine asks about.
#pragma once

#include "platform/Url.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tavro {

struct NavigationResponse {
    Url url;
    bool isForMainFrame = true;
    bool canShowMIMEType = true;
    std::optional<std::string> mimeType;
    std::optional<int> statusCode; // none for a response that is not HTTP
    std::string suggestedFilename;
    std::optional<int64_t> expectedContentLength;
    // The response says to save rather than show (Content-Disposition: attachment).
    bool isAttachment = false;
};

} // namespace tavro
