// Which edge of the browser window holds the sidebar. Stored by its raw value
// under "mac.sidebarSide"; the window, the design kit's chooser and the
// settings read it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

namespace tavro {

class SidebarSide {
public:
    enum Case : std::uint8_t { left, right };

    constexpr SidebarSide(Case value) : value_(value) {}
    constexpr operator Case() const { return value_; }

    static std::span<const SidebarSide> allCases()
    {
        static constexpr SidebarSide all[] = { left, right };
        return all;
    }

    // Accepts exactly "left" and "right" (case-sensitive).
    static constexpr std::optional<SidebarSide> fromRawValue(std::string_view text)
    {
        if (text == "left")
            return SidebarSide(left);
        if (text == "right")
            return SidebarSide(right);
        return std::nullopt;
    }

    // The stored form; also the side's identity.
    constexpr std::string_view rawValue() const { return value_ == right ? "right" : "left"; }
    constexpr std::string_view id() const { return rawValue(); }

private:
    Case value_;
};

} // namespace tavro

template <>
struct std::hash<tavro::SidebarSide> {
    std::size_t operator()(tavro::SidebarSide side) const noexcept
    {
        return std::hash<std::string_view>()(side.rawValue());
    }
};
