// What Deep Search works with: the readable content of one page as the
// off-screen reader delivers it, and why a search engine gave no results.
#pragma once

#include "store/SearchResultsError.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

namespace tavro {

struct PageContent {
    std::string title; // empty when the page gave none
    std::optional<std::string> byline;
    std::optional<std::string> siteName;
    std::string html; // the cleaned HTML of the main content
    std::string text; // its plain text
    std::optional<std::string> url; // where the page ended; set by the reader

    bool operator==(const PageContent&) const = default;

    // The content of the reader script's message; none when the body is not
    // an object. Fields of another type count as missing.
    static std::optional<PageContent> fromMessageBody(const nlohmann::json& body);
};

} // namespace tavro
