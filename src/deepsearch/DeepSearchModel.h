// Deep Search: the pages the search found are cut down to the few sentences
// that best cover the query, within a character budget shared among the
// pages, before the local language model writes its answer from them.
// Character counts and cuts are by grapheme cluster.
#pragma once

#include "deepsearch/SummaryEngine.h"

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tavro {

class DeepSearchModel {
public:
    struct Excerpt {
        std::string text; // the chosen sentences of one page
        double coverage = 0; // weighted share of the query's terms found on the page, 0 to 1
        bool operator==(const Excerpt&) const = default;
    };

    // Budgets for all pages together, in characters: the first attempt, and
    // the retry after the model's context was exceeded. One page gets at
    // most `maximumShare`.
    static constexpr std::size_t firstBudget = 6600;
    static constexpr std::size_t retryBudget = 3960;
    static constexpr std::size_t maximumShare = 3600;

    // The passages (whole page texts) cut to their excerpts; pages that say
    // nothing of the query are left out when others do.
    static std::vector<SummaryEngine::Passage> choosePassages(
        const std::vector<SummaryEngine::Passage>& raw, std::string_view query, std::size_t totalBudget);
    static std::vector<Excerpt> excerpts(
        const std::vector<SummaryEngine::Passage>& raw, std::string_view query, std::size_t totalBudget);
    static Excerpt excerpt(std::string_view text, std::string_view title, std::string_view query, std::size_t budget);

    // The page's cleaned sentences, in order, each at most once.
    static std::vector<std::string> sentences(std::string_view text);
    // The stems of the text's words, in order, repeats kept.
    static std::vector<std::string> terms(std::string_view text);
    // The query's stems that are not stop words.
    static std::vector<std::string> queryTerms(std::string_view query);
    static std::string stem(std::string_view word);
    static bool matches(std::string_view term, const std::set<std::string>& stems);
};

} // namespace tavro
