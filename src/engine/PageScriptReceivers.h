// What a page session receives from the page scripts of its web view.
#pragma once

#include "platform/Url.h"

#include <optional>
#include <string>

namespace tavro {

class FirstPaintReceiver {
public:
    virtual ~FirstPaintReceiver() = default;
    // The document's first contentful paint (at most once per document).
    virtual void firstPaintArrived() = 0;
};

class InputReceiver {
public:
    virtual ~InputReceiver() = default;
    // A trusted press or key in the page; the frame's host may be empty.
    virtual void inputReceived(bool isMainFrame, const std::optional<std::string>& frameHost) = 0;
};

class IconReceiver {
public:
    virtual ~IconReceiver() = default;
    // The page declared (or changed) its icon.
    virtual void iconDeclared(const Url&) = 0;
};

} // namespace tavro
