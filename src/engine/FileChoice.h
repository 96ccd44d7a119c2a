// What a page's file input allows the person to choose.
#pragma once

#include <string>
#include <vector>

namespace tavro {

struct FileChoice {
    bool allowsMultiple = false;
    bool allowsDirectories = false;
    // The input's accepted types ("image/png", "image/*"); empty: any file.
    std::vector<std::string> acceptedMIMETypes;
    bool operator==(const FileChoice&) const = default;
};

} // namespace tavro
