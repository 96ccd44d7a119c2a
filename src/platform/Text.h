// The program's one set of text helpers: ASCII and Unicode lower-casing, the
// site key a host is filed under, matching that ignores case and
// diacritics, and the units in which text is measured (grapheme clusters
// where a person counts characters, UTF-16 code units where a text field
// counts its selection). Pure functions over UTF-8, safe on any thread.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavro {

// ---------------------------------------------------------------------------
// Case

// Whether every byte is ASCII.
bool isASCII(std::string_view);

// Only "A" to "Z" change; every other byte is kept. For the texts that
// protocols define as ASCII: schemes, hosts as addresses hold them (in
// their ASCII form), request methods, MIME types.
std::string asciiLowercased(std::string_view);
// The same in place, for a buffer reused from text to text.
void lowercaseASCII(std::string&);

// The text in lower case, with the language-neutral rules of Unicode. Bytes
// that are not UTF-8 stay as they are (their ASCII letters lower-cased), so
// the text never changes length for a stray byte.
std::string lowercasedText(std::string_view);

// Whether the two texts are equal once lower-cased (`lowercasedText`).
bool equalIgnoringCase(std::string_view, std::string_view);

// ---------------------------------------------------------------------------
// Sites

// The text without one leading "www." (lower-case, as in a lower-cased host).
std::string_view droppingWWW(std::string_view);

// The host lower-cased with one leading "www." removed, so that a site and
// its "www." twin are filed together.
std::string siteKey(std::string_view host);

// ---------------------------------------------------------------------------
// Matching: a query becomes terms split at white space, and a term is found
// in a text regardless of case and diacritics ("cafe" finds "Café",
// "STRASSE" finds "Straße").

// The query split at every Unicode white-space character, empty pieces
// dropped; case and order kept. No terms means that everything matches.
std::vector<std::string> searchTerms(std::string_view query);

// The text case-folded, decomposed and stripped of its combining marks, as
// UTF-8. Two texts that differ only in case or diacritics fold alike, so a
// byte search in the folded forms is the insensitive search. Bytes that are
// not UTF-8 become U+FFFD.
std::string foldedForMatching(std::string_view text);

// The same result as `foldedForMatching`, with a quick path for ASCII text.
std::string foldedText(std::string_view text);

// Whether `term` occurs anywhere in `text`, ignoring case and diacritics. The
// empty term is found everywhere.
bool containsIgnoringCaseAndDiacritics(std::string_view text, std::string_view term);

// Whether every term is found in at least one of the fields (each term may be
// found in a different field). No terms: true.
bool everyTermFound(std::span<const std::string> terms, std::initializer_list<std::string_view> fields);

// ---------------------------------------------------------------------------
// Units and white space

// The number of grapheme clusters (what a person sees as characters).
std::size_t graphemeCount(std::string_view text);

// The text after its first `count` grapheme clusters (empty when it has fewer).
std::string_view droppingGraphemes(std::string_view text, std::size_t count);

// Whether a grapheme cluster ends at `offset` (a byte offset); the start and
// the end of the text always count.
bool isGraphemeBoundary(std::string_view text, std::size_t offset);

// The length in UTF-16 code units; a byte that is not UTF-8 counts as one
// unit, as the replacement character the text field would show for it.
std::size_t utf16Length(std::string_view text);

// The text without Unicode white space (blanks, tabs, line breaks) at either end.
std::string_view trimmingWhitespace(std::string_view text);

// Whether any Unicode white-space character occurs in the text.
bool containsWhitespace(std::string_view text);

} // namespace tavro
