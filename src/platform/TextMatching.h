// How the Library, the command bar and the other lists find what the person
// typed: a query becomes terms split at white space, and a term is found in a
// text regardless of case and diacritics ("cafe" finds "Café", "STRASSE"
// finds "Straße"). Pure functions, safe on any thread.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavro {

// The query split at every Unicode white-space character, empty pieces
// dropped; case and order kept. No terms means that everything matches.
std::vector<std::string> searchTerms(std::string_view query);

// The text case-folded, decomposed and stripped of its combining marks, as
// UTF-8. Two texts that differ only in case or diacritics fold alike, so a
// byte search in the folded forms is the insensitive search. Bytes that are
// not UTF-8 become U+FFFD.
std::string foldedForMatching(std::string_view text);

// Whether `term` occurs anywhere in `text`, ignoring case and diacritics. The
// empty term is found everywhere.
bool containsIgnoringCaseAndDiacritics(std::string_view text, std::string_view term);

// Whether every term is found in at least one of the fields (each term may be
// found in a different field). No terms: true.
bool everyTermFound(std::span<const std::string> terms, std::initializer_list<std::string_view> fields);

} // namespace tavro
