/*
 * Picks sort keys strictly beyond or between the neighbours and trims names; both give none rather
 * than an unusable result.
 */
#include "store/OrderKey.h"

#include <glib.h>

namespace tavro {

std::optional<double> orderKey(int index, const std::vector<double>& keys)
{
    int n = int(keys.size());
    if (n == 0)
        return 0.0;
    if (index <= 0) {
        double candidate = keys.front() - 1;
        // From a magnitude of 2^53 on, a step of 1 can round back to the same key; this comparison
        // catches that, and NaN.
        if (candidate < keys.front())
            return candidate;
        return std::nullopt;
    }
    if (index < n) {
        // Keys 1 and 2 with index 1 give 1.5.
        double before = keys[index - 1];
        double after = keys[index];
        double candidate = (before + after) * 0.5;
        // Fails for equal or misordered neighbours, adjacent Doubles and NaN.
        if (before < candidate && candidate < after)
            return candidate;
        return std::nullopt;
    }
    // Any index past the end appends: keys 1 and 2 give 3.
    double candidate = keys.back() + 1;
    if (candidate > keys.back())
        return candidate;
    return std::nullopt;
}

std::optional<std::string> trimmedName(std::string_view text)
{
    // The character steps below need valid UTF-8; text holding a NUL byte is refused here too.
    if (!g_utf8_validate(text.data(), gssize(text.size()), nullptr))
        return std::nullopt;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    auto isBlank = [](gunichar c) { return g_unichar_isspace(c) || c == 0x85 || c == 0x2028 || c == 0x2029; };
    while (begin < end && isBlank(g_utf8_get_char(begin)))
        begin = g_utf8_next_char(begin);
    while (end > begin) {
        const char* last = g_utf8_find_prev_char(begin, end);
        if (!last || !isBlank(g_utf8_get_char(last)))
            break;
        end = last;
    }
    if (begin == end)
        return std::nullopt;
    return std::string(begin, end);
}

} // namespace tavro
