// How the command bar shows the path and query of an address: percent-escapes
// that stand for readable non-ASCII text are decoded, everything else stays
// as the address has it, so that the text shown (and written into the field by
// a completion) opens that very address again.
#pragma once

#include <string>
#include <string_view>

namespace tavro {

// The percent-encoded path or query as a person reads it. An escape stays
// encoded when it stands for an ASCII character (after parsing, those are the
// delimiters and blanks whose decoding would change the address), a control or
// format character (bidirectional overrides, zero-width characters), a line or
// paragraph separator or another blank; the whole text stays encoded when its
// escapes do not decode to UTF-8.
std::string decodedForDisplay(std::string_view encoded);
// The same, appended to `out`, for callers that build many texts in one buffer.
void appendDecodedForDisplay(std::string& out, std::string_view encoded);

} // namespace tavro
