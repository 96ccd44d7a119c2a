// A 128-bit identifier whose text form is upper-case, the form every stored
// key and file name of the program uses.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tavro {

class Uuid {
public:
    // The nil identifier; real ones come from `random` or `parse`.
    Uuid() = default;
    static Uuid random();
    // Accepts the 36-character form in either case; none for anything else.
    static std::optional<Uuid> parse(std::string_view text);

    std::string string() const;
    bool isNil() const;
    const std::array<uint8_t, 16>& bytes() const { return bytes_; }

    auto operator<=>(const Uuid&) const = default;

private:
    std::array<uint8_t, 16> bytes_ {};
};

} // namespace tavro

template <>
struct std::hash<tavro::Uuid> {
    size_t operator()(const tavro::Uuid& id) const noexcept
    {
        uint64_t a = 0, b = 0;
        for (int i = 0; i < 8; ++i) {
            a = (a << 8) | id.bytes()[i];
            b = (b << 8) | id.bytes()[i + 8];
        }
        return std::hash<uint64_t>()(a ^ (b * 0x9e3779b97f4a7c15ULL));
    }
};
