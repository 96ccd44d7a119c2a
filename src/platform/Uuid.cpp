/*
 * Turns an identifier's 16 bytes into 36-character dashed text and back, reading hex digits in
 * either case but writing upper case, so an identifier that is parsed and printed again has a
 * single spelling.
 */
#include "platform/Uuid.h"

#include "platform/GMemory.h"

namespace tavro {

Uuid Uuid::random()
{
    return *parse(takenString(g_uuid_string_random()));
}

std::optional<Uuid> Uuid::parse(std::string_view text)
{
    if (text.size() != 36)
        return std::nullopt;
    Uuid id;
    size_t byte = 0;
    for (size_t i = 0; i < 36;) {
        // With dashes at 8, 13, 18 and 23, the digit pairs fill the rest exactly; the last pair
        // starts at 34, so `i + 1` stays inside the text.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-')
                return std::nullopt;
            ++i;
            continue;
        }
        int high = g_ascii_xdigit_value(text[i]);
        int low = g_ascii_xdigit_value(text[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        id.bytes_[byte++] = uint8_t(high << 4 | low);
        i += 2;
    }
    return id;
}

std::string Uuid::string() const
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (size_t i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text += '-';
        text += digits[bytes_[i] >> 4];
        text += digits[bytes_[i] & 0xf];
    }
    return text;
}

bool Uuid::isNil() const
{
    for (auto b : bytes_) {
        if (b)
            return false;
    }
    return true;
}

} // namespace tavro
