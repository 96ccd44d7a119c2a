// An absolute address as a value: parsed once over GLib's GUri, kept as its
// normalised text plus the pieces the program asks about. Equality is the
// equality of the text, so two values compare equal exactly when they would
// load the same thing.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tavro {

class Url {
public:
    // The editable pieces of an address. Host, path, query and fragment are in
    // their percent-encoded form; user and password likewise.
    struct Components {
        std::string scheme;
        std::optional<std::string> user;
        std::optional<std::string> password;
        std::optional<std::string> host; // none: no authority ("mailto:x")
        std::optional<int> port;
        std::string path;
        std::optional<std::string> query;
        std::optional<std::string> fragment;
    };

    // Parses an absolute address (it must have a scheme). Text holding white
    // space or control characters, or a host with characters no host may
    // hold, is refused; non-ASCII characters in the path, query and fragment
    // are percent-encoded and international host names become their ASCII form.
    static std::optional<Url> parse(std::string_view text);
    static std::optional<Url> fromComponents(const Components&);

    const std::string& string() const { return text_; }
    const Components& components() const { return parts_; }

    const std::string& scheme() const { return parts_.scheme; } // lower-cased
    const std::optional<std::string>& host() const { return parts_.host; }
    const std::optional<int>& port() const { return parts_.port; }
    const std::string& path() const { return parts_.path; }
    const std::optional<std::string>& query() const { return parts_.query; }
    const std::optional<std::string>& fragment() const { return parts_.fragment; }
    const std::optional<std::string>& user() const { return parts_.user; }
    const std::optional<std::string>& password() const { return parts_.password; }

    bool isHTTPOrHTTPS() const { return parts_.scheme == "http" || parts_.scheme == "https"; }
    // The host in lower case, or none when the address has none or it is empty.
    std::optional<std::string> lowercasedHost() const;
    // The host with its percent-escapes decoded, for display.
    std::optional<std::string> decodedHost() const;

    bool operator==(const Url& other) const { return text_ == other.text_; }
    bool operator<(const Url& other) const { return text_ < other.text_; }

    // An empty placeholder (no scheme, no text) for values that are assigned
    // before use; `parse` never gives one.
    Url() = default;
    bool isEmpty() const { return text_.empty(); }

private:
    std::string text_;
    Components parts_;
};

// Percent-decoding that keeps the text unchanged where it is not valid.
std::string percentDecoded(std::string_view text);

} // namespace tavro

template <>
struct std::hash<tavro::Url> {
    size_t operator()(const tavro::Url& url) const noexcept { return std::hash<std::string>()(url.string()); }
};
