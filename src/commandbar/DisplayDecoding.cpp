/*
 * Scans an address once, copying plain characters and gathering each unbroken run of
 * percent-escapes into bytes that are read together as UTF-8. Each character found is then written
 * either decoded or as its original escapes. One malformed run discards the work so far and
 * appends the whole input unchanged.
 */
#include "commandbar/DisplayDecoding.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <optional>

namespace tavro {

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::optional<unsigned char> escapeAt(std::string_view text, std::size_t offset)
{
    // Two characters must follow the percent sign, so a trailing "%4" is no escape.
    if (offset + 2 >= text.size() || text[offset] != '%')
        return std::nullopt;
    int high = hexValue(text[offset + 1]);
    int low = hexValue(text[offset + 2]);
    if (high < 0 || low < 0)
        return std::nullopt;
    return static_cast<unsigned char>(high * 16 + low);
}

bool staysEncoded(UChar32 c)
{
    if (c < 0x80 || u_isUWhiteSpace(c))
        return true;
    switch (u_charType(c)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SPACE_SEPARATOR:
        return true;
    default:
        return false;
    }
}

} // namespace

std::string decodedForDisplay(std::string_view encoded)
{
    std::string result;
    appendDecodedForDisplay(result, encoded);
    return result;
}

void appendDecodedForDisplay(std::string& out, std::string_view encoded)
{
    std::size_t start = out.size();
    if (encoded.find('%') == std::string_view::npos) {
        out.append(encoded);
        return;
    }
    out.reserve(start + encoded.size());
    // The escapes of one run decode together: a character's bytes may be
    // spread over several of them.
    std::string bytes;
    for (std::size_t i = 0; i < encoded.size();) {
        // A percent sign without two hex digits is copied as it stands, and decoding goes on after
        // it.
        if (!escapeAt(encoded, i)) {
            out += encoded[i++];
            continue;
        }
        std::size_t runStart = i;
        bytes.clear();
        while (auto byte = escapeAt(encoded, i)) {
            bytes += char(*byte);
            i += 3;
        }
        const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
        int32_t length = int32_t(bytes.size());
        for (int32_t offset = 0; offset < length;) {
            int32_t begin = offset;
            UChar32 c;
            U8_NEXT(data, offset, length, c);
            // U8_NEXT gives a negative value for ill-formed UTF-8; cutting back to `start` keeps
            // what the caller already had in `out`.
            if (c < 0) {
                out.resize(start);
                out.append(encoded);
                return;
            }
            // Each byte came from three characters: in "%41%C2%A0" the no-break space fills bytes
            // 1 and 2, so six characters are copied from offset 3, hex digits' case included.
            if (staysEncoded(c))
                out.append(encoded.substr(runStart + std::size_t(begin) * 3, std::size_t(offset - begin) * 3));
            else
                out.append(bytes, std::size_t(begin), std::size_t(offset - begin));
        }
    }
}

} // namespace tavro
