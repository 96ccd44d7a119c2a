/*
 * Keeps the fixed facts about each search engine in one table and answers questions about an
 * engine by looking up its row. Stored text is turned into an engine by comparing it with the raw
 * values, with Google as the fallback. One process-wide slot can hold a test address, which takes
 * the place of the address built from the table.
 */
#include "store/SearchEngine.h"

#include "store/SearchEngineTesting.h"

#include <array>

namespace tavro {

namespace {

struct EngineFacts {
    std::string_view rawValue;
    std::string_view displayName;
    std::string_view host;
    std::string_view resultsPath;
};

// Indexed by SearchEngine::Case. The raw values are stored in people's
// settings files: never rename them.
constexpr std::array<EngineFacts, 4> engineFacts { {
    { "google", "Google", "www.google.com", "/search" },
    { "duckDuckGo", "DuckDuckGo", "duckduckgo.com", "/" },
    { "bing", "Bing", "www.bing.com", "/search" },
    { "brave", "Brave", "search.brave.com", "/search" },
} };

// Static storage keeps the span from allCases valid for the whole run. A new engine has to be
// added here as well as in the table, or fromRawValue will not find it.
constexpr std::array<SearchEngine, 4> everyEngine {
    SearchEngine::google, SearchEngine::duckDuckGo, SearchEngine::bing, SearchEngine::brave
};

// The enumerator's number is the row index, so brave, number 3, reads the fourth row. The enum and
// the table must keep the same order.
const EngineFacts& factsOf(SearchEngine engine)
{
    return engineFacts[static_cast<std::size_t>(static_cast<SearchEngine::Case>(engine))];
}

} // namespace

// Returns a reference to the one slot, so a change made by the setter is seen by each reader at
// its next call.
std::optional<std::string>& resultsAddressForTesting()
{
    static std::optional<std::string> address;
    return address;
}

void SearchEngine::setResultsAddressForTesting(std::optional<std::string> addressTemplate)
{
    resultsAddressForTesting() = std::move(addressTemplate);
}

std::span<const SearchEngine> SearchEngine::allCases()
{
    return everyEngine;
}

std::optional<SearchEngine> SearchEngine::fromRawValue(std::string_view text)
{
    for (SearchEngine engine : everyEngine) {
        if (engine.rawValue() == text)
            return engine;
    }
    return std::nullopt;
}

SearchEngine SearchEngine::fromStoredValue(const std::optional<std::string>& stored)
{
    if (!stored)
        return google;
    return fromRawValue(*stored).value_or(google);
}

std::string_view SearchEngine::rawValue() const
{
    return factsOf(*this).rawValue;
}

std::string_view SearchEngine::displayName() const
{
    return factsOf(*this).displayName;
}

// Names the engine's own host even while a test address is set.
std::string_view SearchEngine::host() const
{
    return factsOf(*this).host;
}

std::string SearchEngine::resultsAddressTemplate() const
{
    // The test template is returned untouched, so it must bring its own "%@" for the words.
    if (const auto& testing = resultsAddressForTesting())
        return *testing;
    const EngineFacts& facts = factsOf(*this);
    std::string result = "https://";
    result += facts.host;
    result += facts.resultsPath;
    result += "?q=%@";
    return result;
}

} // namespace tavro
