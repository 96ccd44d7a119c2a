// The fallback a site shows while it has no icon: the first letter of its
// name on a square whose hue comes from a hash of that name, so that a site
// keeps its colour in every list and across runs. Pure functions.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavro {

struct FaviconLetter {
    // The upper-cased first letter or number of the site's label; none when
    // the label has none (an IP address, a host of symbols).
    std::optional<std::string> letter;
    // 0 … 1, the share of the colour wheel.
    double hue = 0;

    bool operator==(const FaviconLetter&) const = default;

    // The name a site is known by: "news.name.co.uk" and "shop.name.com"
    // both give "name".
    static std::string siteLabel(std::string_view host);
    // The host in its percent-encoded form; an empty host gives no letter.
    static FaviconLetter forHost(std::string_view host);
    // The letter and hue of a name of the site's (its page's title, say).
    static FaviconLetter forName(const std::string& name);

    // The square's colour for the hue, at the fixed saturation and
    // brightness every letter square shares; sRGB components 0 … 1.
    struct RGB {
        double red;
        double green;
        double blue;
    };
    static RGB squareColour(double hue);
};

} // namespace tavro
