// One entry of a web view's back/forward list. Holds the engine's item; two
// values are the same item exactly when they hold the same engine object.
#pragma once

#include "platform/GObjectRef.h"
#include "platform/Url.h"

#include <optional>
#include <string>

typedef struct _WebKitBackForwardListItem WebKitBackForwardListItem;

namespace tavro {

class BackForwardItem {
public:
    explicit BackForwardItem(WebKitBackForwardListItem*); // retains
    std::optional<Url> url() const;
    std::optional<Url> initialURL() const;
    std::string title() const;
    WebKitBackForwardListItem* engineItem() const { return item_.get(); }
    bool operator==(const BackForwardItem& other) const { return item_ == other.item_; }

private:
    GRef<WebKitBackForwardListItem> item_;
};

} // namespace tavro
