/*
 * Splits a query into terms and decides whether they occur in given texts. The usual path is
 * searchTerms on the query, then everyTermFound on its result and the fields to search. Both sides
 * pass through foldedForMatching before a plain byte search, so a change to the folding affects
 * queries and texts alike.
 */
#include "platform/TextMatching.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>

namespace tavro {

std::vector<std::string> searchTerms(std::string_view query)
{
    std::vector<std::string> terms;
    const auto* bytes = reinterpret_cast<const uint8_t*>(query.data());
    int32_t length = int32_t(query.size());
    int32_t start = 0;
    int32_t offset = 0;
    while (offset < length) {
        // The separator's first byte is remembered because U8_NEXT moves past the whole character;
        // U+3000, for one, takes three bytes.
        int32_t before = offset;
        UChar32 c;
        U8_NEXT(bytes, offset, length, c);
        // A malformed byte is part of a term, never a separator.
        if (c >= 0 && u_isUWhiteSpace(c)) {
            if (before > start)
                terms.emplace_back(query.substr(size_t(start), size_t(before - start)));
            start = offset;
        }
    }
    if (length > start)
        terms.emplace_back(query.substr(size_t(start)));
    return terms;
}

std::string foldedForMatching(std::string_view text)
{
    icu::UnicodeString folded = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
    // Fold first: some folds (the dotted capital I) yield a base letter with
    // a combining mark, which the decomposition then lets us drop.
    folded.foldCase(U_FOLD_CASE_DEFAULT);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    if (U_SUCCESS(status)) {
        icu::UnicodeString decomposed = nfd->normalize(folded, status);
        if (U_SUCCESS(status))
            folded = std::move(decomposed);
    }
    icu::UnicodeString stripped;
    for (int32_t i = 0; i < folded.length();) {
        UChar32 c = folded.char32At(i);
        // Spacing and enclosing marks have other categories and are kept.
        if (u_charType(c) != U_NON_SPACING_MARK)
            stripped.append(c);
        // The index counts UTF-16 units, so a character beyond U+FFFF advances it by two.
        i += U16_LENGTH(c);
    }
    std::string result;
    stripped.toUTF8String(result);
    return result;
}

bool containsIgnoringCaseAndDiacritics(std::string_view text, std::string_view term)
{
    if (term.empty())
        return true;
    // A term made up of non-spacing marks folds to nothing, and find then reports a match at 0, as
    // for the empty term.
    return foldedForMatching(text).find(foldedForMatching(term)) != std::string::npos;
}

bool everyTermFound(std::span<const std::string> terms, std::initializer_list<std::string_view> fields)
{
    if (terms.empty())
        return true;
    std::vector<std::string> foldedFields;
    foldedFields.reserve(fields.size());
    for (auto field : fields)
        foldedFields.push_back(foldedForMatching(field));
    for (auto& term : terms) {
        std::string needle = foldedForMatching(term);
        bool found = std::any_of(foldedFields.begin(), foldedFields.end(),
            [&](const std::string& field) { return field.find(needle) != std::string::npos; });
        // One missing term settles the answer. With terms but no fields, the first term already
        // ends here.
        if (!found)
            return false;
    }
    return true;
}

} // namespace tavro
