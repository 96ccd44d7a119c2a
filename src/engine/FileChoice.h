// What a page's file input allows the person to choose.
#pragma once

namespace tavro {

struct FileChoice {
    bool allowsMultiple = false;
    bool allowsDirectories = false;
    bool operator==(const FileChoice&) const = default;
};

} // namespace tavro
