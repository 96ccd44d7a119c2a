#include "store/TypedText.h"

#include "platform/Text.h"

#include <glib.h>
#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <memory>
#include <vector>

namespace tavro {

namespace {

// One step through UTF-8 text. A byte that starts no valid sequence is a
// step of its own with `valid` false, so no input can stall or overrun a loop.
struct Scalar {
    gunichar value;
    std::size_t size;
    bool valid;
};

Scalar scalarAt(std::string_view text, std::size_t offset)
{
    auto lead = static_cast<unsigned char>(text[offset]);
    if (lead < 0x80)
        return { lead, 1, true };
    const char* start = text.data() + offset;
    gunichar value = g_utf8_get_char_validated(start, static_cast<gssize>(text.size() - offset));
    if (value == static_cast<gunichar>(-1) || value == static_cast<gunichar>(-2))
        return { 0, 1, false };
    return { value, static_cast<std::size_t>(g_utf8_skip[lead]), true };
}

bool isValidUTF8(std::string_view text)
{
    for (std::size_t offset = 0; offset < text.size();) {
        Scalar scalar = scalarAt(text, offset);
        if (!scalar.valid)
            return false;
        offset += scalar.size;
    }
    return true;
}

// White space (Zs and tab) and line breaks (LF, VT, FF, CR, NEL, U+2028,
// U+2029), the set typed text is trimmed of.
bool isWhiteSpaceOrNewline(gunichar c)
{
    if ((c >= 0x09 && c <= 0x0D) || c == 0x85)
        return true;
    switch (g_unichar_type(c)) {
    case G_UNICODE_SPACE_SEPARATOR:
    case G_UNICODE_LINE_SEPARATOR:
    case G_UNICODE_PARAGRAPH_SEPARATOR:
        return true;
    default:
        return false;
    }
}

std::string_view trimmed(std::string_view text)
{
    std::size_t begin = text.size();
    std::size_t end = 0;
    for (std::size_t offset = 0; offset < text.size();) {
        Scalar scalar = scalarAt(text, offset);
        if (!scalar.valid || !isWhiteSpaceOrNewline(scalar.value)) {
            begin = std::min(begin, offset);
            end = offset + scalar.size;
        }
        offset += scalar.size;
    }
    if (begin >= end)
        return {};
    return text.substr(begin, end - begin);
}

std::string_view droppingLeadingWhiteSpace(std::string_view text)
{
    std::size_t offset = 0;
    while (offset < text.size()) {
        Scalar scalar = scalarAt(text, offset);
        if (!scalar.valid || !isWhiteSpaceOrNewline(scalar.value))
            break;
        offset += scalar.size;
    }
    return text.substr(offset);
}

bool isASCIILetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isASCIIDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isWellFormedScheme(std::string_view candidate)
{
    if (candidate.empty() || !isASCIILetter(candidate.front()))
        return false;
    for (char c : candidate) {
        if (!isASCIILetter(c) && !isASCIIDigit(c) && c != '+' && c != '-' && c != '.')
            return false;
    }
    return true;
}

// The pieces of `text` between separators, empty ones left out.
std::vector<std::string_view> nonEmptyPieces(std::string_view text, char separator)
{
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos)
            end = text.size();
        if (end > start)
            pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

struct BreakIteratorCloser {
    void operator()(UBreakIterator* iterator) const { ubrk_close(iterator); }
};
struct TextCloser {
    void operator()(UText* text) const { utext_close(text); }
};

// A top-level label that names a real domain is made of letters: at least two
// characters (grapheme clusters, so a vowel sign of an Indic script is part of
// its letter), each beginning with a letter of some script.
bool isLetterLabel(std::string_view label)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UText, TextCloser> text(
        utext_openUTF8(nullptr, label.data(), static_cast<int64_t>(label.size()), &status));
    std::unique_ptr<UBreakIterator, BreakIteratorCloser> characters(
        ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status));
    if (U_FAILURE(status))
        return false;
    ubrk_setUText(characters.get(), text.get(), &status);
    if (U_FAILURE(status))
        return false;
    int count = 0;
    for (int32_t start = ubrk_first(characters.get()), end = ubrk_next(characters.get()); end != UBRK_DONE;
         start = end, end = ubrk_next(characters.get())) {
        Scalar first = scalarAt(label, static_cast<std::size_t>(start));
        if (!first.valid || !g_unichar_isalpha(first.value))
            return false;
        ++count;
    }
    return count >= 2;
}

std::string percentEncodedForSearch(std::string_view text)
{
    // The query characters an address may carry as they are, less the five
    // that would end or split the "q" item ("&", "+", "=", "#", "?").
    auto isAllowed = [](unsigned char c) {
        if (g_ascii_isalnum(c))
            return true;
        switch (c) {
        case '-': case '.': case '_': case '~':
        case '!': case '$': case '\'': case '(': case ')': case '*': case ',': case ';':
        case ':': case '@': case '/':
            return true;
        default:
            return false;
        }
    };
    static constexpr char hexDigits[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size() * 3);
    for (unsigned char c : text) {
        if (isAllowed(c)) {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += hexDigits[c >> 4];
            encoded += hexDigits[c & 0x0F];
        }
    }
    return encoded;
}

std::optional<Url> parsed(std::string_view prefix, std::string_view text)
{
    std::string whole(prefix);
    whole += text;
    return Url::parse(whole);
}

bool hasNonEmptyHost(const Url& url)
{
    return url.host() && !url.host()->empty();
}

} // namespace

const std::set<std::string, std::less<>>& nonWebSchemes()
{
    static const std::set<std::string, std::less<>> schemes {
        "javascript", "data", "file", "mailto", "tel", "sms", "facetime",
        "blob", "about", "view-source", "ftp", "ws", "wss",
    };
    return schemes;
}

std::optional<Url> navigableURL(std::string_view text, SearchEngine engine)
{
    // Text from outside the program (a drop, a command line) may be any bytes;
    // what is not UTF-8 is neither an address nor words anyone typed.
    if (!isValidUTF8(text))
        return std::nullopt;
    if (looksLikeFilePath(text) || hasNonWebScheme(text))
        return std::nullopt;
    if (auto address = webAddressURL(text))
        return address;
    auto address = typedTextURL(text, engine);
    if (address && address->isHTTPOrHTTPS())
        return address;
    return std::nullopt;
}

std::optional<Url> webAddressURL(std::string_view text)
{
    std::string_view typed = trimmed(text);
    std::size_t colon = typed.find(':');
    if (colon == std::string_view::npos || !isValidUTF8(typed))
        return std::nullopt;

    // Dotted names are left to guessWebURL, which opens them over https.
    std::string_view host = typed.substr(0, colon);
    if (host.empty() || host.front() == '-')
        return std::nullopt;
    for (char c : host) {
        if (!isASCIILetter(c) && !isASCIIDigit(c) && c != '-')
            return std::nullopt;
    }

    // A number below 80 is more likely words ("printer:22") than a web port.
    std::string_view afterColon = typed.substr(colon + 1);
    std::string_view port = afterColon.substr(0, afterColon.find_first_of("/?#"));
    if (port.empty() || port.size() > 5)
        return std::nullopt;
    int value = 0;
    for (char c : port) {
        if (!isASCIIDigit(c))
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < 80 || value > 65535)
        return std::nullopt;

    auto address = parsed("http://", typed);
    if (!address || !hasNonEmptyHost(*address))
        return std::nullopt;
    return address;
}

std::optional<Url> typedTextURL(std::string_view text, SearchEngine engine)
{
    std::string_view typed = trimmed(text);
    if (typed.empty())
        return std::nullopt;
    if (auto address = guessWebURL(typed))
        return address;
    return searchURL(typed, engine);
}

std::optional<Url> searchURL(std::string_view text, SearchEngine engine)
{
    std::string_view words = trimmed(text);
    // Words that are not UTF-8 cannot be encoded as the engine expects them.
    if (words.empty() || !isValidUTF8(words))
        return std::nullopt;
    std::string address = engine.resultsAddressTemplate();
    std::size_t placeholder = address.find("%@");
    if (placeholder == std::string::npos)
        return std::nullopt;
    address.replace(placeholder, 2, percentEncodedForSearch(words));
    return Url::parse(address);
}

std::optional<Url> guessWebURL(std::string_view text)
{
    if (text.empty() || !isValidUTF8(text))
        return std::nullopt;
    if (auto address = Url::parse(text); address && hasNonEmptyHost(*address))
        return address;
    if (text.find(' ') != std::string_view::npos)
        return std::nullopt;

    auto pathPieces = nonEmptyPieces(text, '/');
    std::string_view host = pathPieces.empty() ? text : pathPieces.front();
    auto hostPieces = nonEmptyPieces(host, ':');
    if (!hostPieces.empty())
        host = hostPieces.front();

    // Plain http for this computer and bare IPv4 addresses: such servers
    // rarely speak https.
    if (host == "localhost" || isIPv4Address(host))
        return parsed("http://", text);

    if (text.find('.') != std::string_view::npos) {
        auto labels = nonEmptyPieces(host, '.');
        if (!labels.empty() && isLetterLabel(labels.back()))
            return parsed("https://", text);
    }
    return std::nullopt;
}

bool looksLikeWebAddress(std::string_view text)
{
    return guessWebURL(trimmed(text)).has_value();
}

bool looksLikeFilePath(std::string_view text)
{
    std::string_view typed = trimmed(text);
    // Comparing ASCII case-insensitively is enough: no other character
    // lower-cases to any of the letters of "file".
    if (typed.size() >= 5 && g_ascii_strncasecmp(typed.data(), "file:", 5) == 0)
        return true;
    return typed.starts_with('/') || typed.starts_with("~/") || typed == "~";
}

bool hasNonWebScheme(std::string_view text)
{
    std::string visible = strippingControlCharacters(text);
    std::string_view rest = droppingLeadingWhiteSpace(visible);
    std::size_t colon = rest.find(':');
    if (colon == std::string_view::npos)
        return false;
    std::string candidate = lowercasedText(rest.substr(0, colon));
    if (nonWebSchemes().contains(candidate))
        return true;
    // Any other scheme written with "//" names another program's address; a
    // word followed by a colon ("chapter:12", "printer:8080") does not.
    return rest.substr(colon).starts_with("://") && isWellFormedScheme(candidate)
        && candidate != "http" && candidate != "https";
}

std::string strippingControlCharacters(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (std::size_t offset = 0; offset < text.size();) {
        Scalar scalar = scalarAt(text, offset);
        if (scalar.valid) {
            GUnicodeType type = g_unichar_type(scalar.value);
            if (type != G_UNICODE_CONTROL && type != G_UNICODE_FORMAT)
                result.append(text.substr(offset, scalar.size));
        }
        offset += scalar.size;
    }
    return result;
}

bool isIPv4Address(std::string_view host)
{
    int pieces = 0;
    std::size_t start = 0;
    while (true) {
        std::size_t end = host.find('.', start);
        std::string_view piece = host.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (piece.empty() || ++pieces > 4)
            return false;
        int value = 0;
        for (char c : piece) {
            if (!isASCIIDigit(c))
                return false;
            value = value * 10 + (c - '0');
            if (value > 255) // also keeps a long run of digits from overflowing
                return false;
        }
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return pieces == 4;
}

std::optional<Url> removingCredentials(const Url& url)
{
    if (!url.isHTTPOrHTTPS() || !hasNonEmptyHost(url))
        return std::nullopt;
    if (!url.user() && !url.password())
        return url;
    Url::Components parts = url.components();
    parts.user.reset();
    parts.password.reset();
    return Url::fromComponents(parts);
}

} // namespace tavro
