/*
 * Turns a host or a name into a letter and a hue, and a hue into a colour. forHost() reduces the
 * host to one label through siteLabel() and passes it to forName(), which hashes the whole label
 * for the hue and searches it for the first usable character. squareColour() is a separate step
 * that takes any hue. Nothing is stored between calls, so equal input gives equal output.
 */
#include "favicon/FaviconLetter.h"

#include "platform/Text.h"
#include "store/HostRules.h"

#include <glib.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace tavro {

namespace {

// The hue of a label with no characters; any fixed value would do, but the
// colour of such squares must not change between releases.
constexpr double emptyLabelHue = 437.0 / 3600.0;
constexpr double squareSaturation = 0.38;
constexpr double squareBrightness = 0.46;

// The parts are views into the given text, which must outlive them. Empty parts are dropped:
// "a..b." gives "a" and "b".
std::vector<std::string_view> nonEmptyParts(std::string_view text)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t dot = text.find('.', start);
        std::size_t end = dot == std::string_view::npos ? text.size() : dot;
        if (end > start)
            parts.push_back(text.substr(start, end - start));
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    return parts;
}

bool isLetterOrNumber(gunichar c)
{
    switch (g_unichar_type(c)) {
    case G_UNICODE_LOWERCASE_LETTER:
    case G_UNICODE_MODIFIER_LETTER:
    case G_UNICODE_OTHER_LETTER:
    case G_UNICODE_TITLECASE_LETTER:
    case G_UNICODE_UPPERCASE_LETTER:
    case G_UNICODE_DECIMAL_NUMBER:
    case G_UNICODE_LETTER_NUMBER:
    case G_UNICODE_OTHER_NUMBER:
        return true;
    default:
        return false;
    }
}

// 64-bit FNV-1a: stable across runs and platforms, unlike std::hash.
std::uint64_t fnv1a(std::string_view bytes)
{
    std::uint64_t hash = 0xcbf29ce484222325ull;
    // Read as unsigned: where char is signed, bytes above 127 would sign-extend and change the
    // hash.
    for (unsigned char byte : bytes) {
        hash ^= byte;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

} // namespace

std::string FaviconLetter::siteLabel(std::string_view host)
{
    std::string key = siteKey(host);
    std::string_view bare = key;
    auto parts = nonEmptyParts(bare);
    if (parts.size() < 2)
        return std::string(bare);
    if (parts.size() == 2)
        return std::string(parts[0]);
    // At least three parts remain here, so last - 2 stays in range: "name.co.uk" has last = 2 and
    // gives part 0.
    std::size_t last = parts.size() - 1;
    // A two-letter country ending behind a short second level ("co.uk",
    // "com.au") names no site: the name stands before both.
    if (graphemeCount(parts[last]) == 2 && graphemeCount(parts[last - 1]) < 4)
        return std::string(parts[last - 2]);
    return std::string(parts[last - 1]);
}

FaviconLetter FaviconLetter::forHost(std::string_view host)
{
    // An address has no name, so the empty label gives it the fixed hue and no letter.
    return forName(isIPAddress(host) ? std::string() : siteLabel(host));
}

FaviconLetter FaviconLetter::forName(const std::string& label)
{
    FaviconLetter result;
    // The remainder is 0 to 3599, so the hue stays below 1 in steps of a tenth of a degree.
    result.hue = label.empty() ? emptyLabelHue : double(fnv1a(label) % 3600) / 3600.0;
    // Malformed text keeps its hue but gets no letter, as the walk below relies on valid UTF-8.
    if (!g_utf8_validate(label.data(), gssize(label.size()), nullptr))
        return result;
    for (const char* p = label.c_str(); *p; p = g_utf8_next_char(p)) {
        gunichar c = g_utf8_get_char(p);
        if (!isLetterOrNumber(c))
            continue;
        const char* next = g_utf8_next_char(p);
        // Upper-casing can lengthen the text ("ß" becomes "SS"), so the letter may hold more than
        // one character.
        char* upper = g_utf8_strup(p, next - p);
        result.letter = upper;
        g_free(upper);
        break;
    }
    return result;
}

FaviconLetter::RGB FaviconLetter::squareColour(double hue)
{
    // HSB to RGB, the way colour pickers count it.
    double h = std::fmod(std::max(hue, 0.0), 1.0) * 6;
    double s = squareSaturation;
    double v = squareBrightness;
    // The sector picks which component is highest and f is the position within it. Hue 0.5 gives h
    // = 3, sector 3 and f = 0, so red is 0.46 * 0.62 = 0.2852 while green and blue are 0.46.
    int sector = int(std::floor(h)) % 6;
    double f = h - std::floor(h);
    double p = v * (1 - s);
    double q = v * (1 - s * f);
    double t = v * (1 - s * (1 - f));
    switch (sector) {
    case 0:
        return { v, t, p };
    case 1:
        return { q, v, p };
    case 2:
        return { p, v, t };
    case 3:
        return { p, q, v };
    case 4:
        return { t, p, v };
    default:
        return { v, p, q };
    }
}

} // namespace tavro
