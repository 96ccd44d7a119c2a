/*
 * Turns the page script's JSON message into a PageContent through one type-checked lookup, so a
 * mistyped field does not throw.
 */
#include "deepsearch/PageContent.h"

#include <nlohmann/json.hpp>

namespace tavro {

std::optional<PageContent> PageContent::fromMessageBody(const nlohmann::json& body)
{
    // Text that failed to parse arrives as a discarded value, which is no object either, so it
    // also ends here.
    if (!body.is_object())
        return std::nullopt;
    auto text = [&](const char* key) -> std::optional<std::string> {
        auto found = body.find(key);
        if (found == body.end() || !found->is_string())
            return std::nullopt;
        return found->get<std::string>();
    };
    PageContent content;
    content.title = text("title").value_or("");
    // The script posts null for a missing byline, which stays nullopt here, while a missing title
    // becomes "".
    content.byline = text("byline");
    content.siteName = text("siteName");
    content.html = text("html").value_or("");
    content.text = text("text").value_or("");
    return content;
}

} // namespace tavro
