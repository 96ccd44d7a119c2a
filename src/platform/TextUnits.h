// The units in which the command bar measures text: grapheme clusters where
// it counts characters, UTF-16 code units where a selection is handed to a
// text field, and the white space it trims. Pure functions over UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tavro {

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

// The text in lower case, with the language-neutral rules of Unicode.
std::string lowercasedText(std::string_view text);

// The text folded for matching that ignores case and diacritics; the same
// result as `foldedForMatching`, with a quick path for ASCII text.
std::string foldedText(std::string_view text);

} // namespace tavro
