// How a browser window draws its surfaces. Stored by its raw value under
// "mac.windowStyle"; the window, the design kit's chooser and the settings
// read it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

namespace tavro {

class WindowStyle {
public:
    enum Case : std::uint8_t { glassControls, glassSidebar, seeThrough, solid };

    constexpr WindowStyle(Case value) : value_(value) {}
    constexpr operator Case() const { return value_; }

    // In the order the chooser shows them.
    static std::span<const WindowStyle> allCases()
    {
        static constexpr WindowStyle all[] = { glassControls, glassSidebar, seeThrough, solid };
        return all;
    }

    // Accepts exactly the four raw values (case-sensitive).
    static constexpr std::optional<WindowStyle> fromRawValue(std::string_view text)
    {
        for (Case value : { glassControls, glassSidebar, seeThrough, solid }) {
            if (WindowStyle(value).rawValue() == text)
                return WindowStyle(value);
        }
        return std::nullopt;
    }

    // The stored form, the case's own name; also the style's identity.
    constexpr std::string_view rawValue() const
    {
        switch (value_) {
        case glassControls:
            return "glassControls";
        case glassSidebar:
            return "glassSidebar";
        case seeThrough:
            return "seeThrough";
        case solid:
            return "solid";
        }
        return "glassControls";
    }
    constexpr std::string_view id() const { return rawValue(); }

private:
    Case value_;
};

} // namespace tavro

template <>
struct std::hash<tavro::WindowStyle> {
    std::size_t operator()(tavro::WindowStyle style) const noexcept
    {
        return std::hash<std::string_view>()(style.rawValue());
    }
};
