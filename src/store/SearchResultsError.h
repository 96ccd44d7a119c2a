// Why a results provider has no links for a query: the engine answered with
// something other than results, or its page held none.
#pragma once

namespace tavro {

enum class SearchResultsError {
    refused, // a challenge page, an error status, an unreadable body
    noResults, // no result for the query, or no request could be made
};

} // namespace tavro
