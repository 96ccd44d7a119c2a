/*
 * Reads an entry's addresses and title from the engine's item on each call and keeps no copy, so a
 * null item gives no address and an empty title.
 */
#include "engine/BackForwardItem.h"

#include <webkit/webkit.h>

namespace tavro {

namespace {

std::optional<Url> parsed(const char* text)
{
    // An empty address counts as absent and is not passed to the parser.
    if (!text || !*text)
        return std::nullopt;
    return Url::parse(text);
}

} // namespace

BackForwardItem::BackForwardItem(WebKitBackForwardListItem* item)
    : item_(GRef<WebKitBackForwardListItem>::retain(item))
{
}

std::optional<Url> BackForwardItem::url() const
{
    return item_ ? parsed(webkit_back_forward_list_item_get_uri(item_.get())) : std::nullopt;
}

std::optional<Url> BackForwardItem::initialURL() const
{
    return item_ ? parsed(webkit_back_forward_list_item_get_original_uri(item_.get())) : std::nullopt;
}

std::string BackForwardItem::title() const
{
    const char* title = item_ ? webkit_back_forward_list_item_get_title(item_.get()) : nullptr;
    return title ? title : "";
}

} // namespace tavro
