/*
 * Parses, builds and decodes absolute addresses on top of GLib's GUri. Text is screened for white
 * space and control bytes, parsed by GLib, then copied piece by piece into Components, with
 * unacceptable hosts refused on the way. Addresses built from pieces go back through the same
 * parser, so both routes apply the same checks.
 */
#include "platform/Url.h"

#include "platform/GMemory.h"
#include "platform/Text.h"

#include <glib.h>

#include <memory>

namespace tavro {

namespace {

// ENCODED leaves percent-escapes in the pieces as they are, and HAS_PASSWORD splits the user
// information at its colon. Parsing and building share these flags so that pieces from one suit
// the other.
constexpr GUriFlags parseFlags = GUriFlags(G_URI_FLAGS_ENCODED | G_URI_FLAGS_HAS_PASSWORD);

struct UriDeleter {
    void operator()(GUri* uri) const { g_uri_unref(uri); }
};
using UriPtr = std::unique_ptr<GUri, UriDeleter>;

std::optional<std::string> optionalString(const char* text)
{
    if (!text)
        return std::nullopt;
    return std::string(text);
}

bool hasWhiteSpaceOrControl(std::string_view text)
{
    // Bytes are read as unsigned so that those of non-ASCII characters do not look negative and
    // count as controls. NUL is refused too, so the C string that parse hands to GLib is never cut
    // short.
    for (unsigned char c : text) {
        if (c <= 0x20 || c == 0x7f)
            return true;
    }
    return false;
}

// Hosts are names, IPv4 literals, or (after GUri removed the brackets) IPv6
// literals. Anything else (quotes, angle brackets, a second "@") is refused.
bool isAcceptableHost(std::string_view host)
{
    for (unsigned char c : host) {
        if (c >= 0x80)
            continue; // international names are converted by GUri
        if (g_ascii_isalnum(c))
            continue;
        switch (c) {
        case '-': case '.': case '_': case '~': case ':': case '%':
        case '!': case '$': case '&': case '\'': case '(': case ')':
        case '*': case '+': case ',': case ';': case '=':
            continue;
        default:
            return false;
        }
    }
    return true;
}

std::optional<Url::Components> componentsOf(GUri* uri)
{
    Url::Components parts;
    const char* scheme = g_uri_get_scheme(uri);
    if (!scheme || !*scheme)
        return std::nullopt;
    parts.scheme = asciiLowercased(scheme);
    parts.user = optionalString(g_uri_get_user(uri));
    parts.password = optionalString(g_uri_get_password(uri));
    parts.host = optionalString(g_uri_get_host(uri));
    if (parts.host && !isAcceptableHost(*parts.host))
        return std::nullopt;
    int port = g_uri_get_port(uri);
    // GUri reports a missing port as -1, which leaves the optional empty; fromComponents turns it
    // back into -1.
    if (port >= 0)
        parts.port = port;
    parts.path = g_uri_get_path(uri);
    parts.query = optionalString(g_uri_get_query(uri));
    parts.fragment = optionalString(g_uri_get_fragment(uri));
    return parts;
}

} // namespace

std::optional<Url> Url::parse(std::string_view text)
{
    if (text.empty() || hasWhiteSpaceOrControl(text))
        return std::nullopt;
    std::string owned(text);
    GError* error = nullptr;
    UriPtr uri(g_uri_parse(owned.c_str(), parseFlags, &error));
    if (!uri) {
        g_clear_error(&error);
        return std::nullopt;
    }
    auto parts = componentsOf(uri.get());
    if (!parts)
        return std::nullopt;
    Url url;
    // The stored text is GUri's own rendering rather than the input, and equality, ordering and
    // hashing all rest on it.
    url.text_ = takenString(g_uri_to_string(uri.get()));
    url.parts_ = std::move(*parts);
    return url;
}

std::optional<Url> Url::fromComponents(const Components& parts)
{
    if (parts.scheme.empty())
        return std::nullopt;
    // The pointers borrow from parts, which outlives the build call; an absent piece becomes null.
    auto c = [](const std::optional<std::string>& s) { return s ? s->c_str() : nullptr; };
    UriPtr uri(g_uri_build_with_user(parseFlags, parts.scheme.c_str(), c(parts.user), c(parts.password), nullptr,
        c(parts.host), parts.port.value_or(-1), parts.path.c_str(), c(parts.query), c(parts.fragment)));
    if (!uri)
        return std::nullopt;
    std::string built = takenString(g_uri_to_string(uri.get()));
    // Round-trip through the parser so that a value built from pieces is the
    // same value as one parsed from its text.
    return parse(built);
}

std::optional<std::string> Url::lowercasedHost() const
{
    if (!parts_.host || parts_.host->empty())
        return std::nullopt;
    return asciiLowercased(*parts_.host);
}

std::optional<std::string> Url::decodedHost() const
{
    if (!parts_.host)
        return std::nullopt;
    return percentDecoded(*parts_.host);
}

std::string percentDecoded(std::string_view text)
{
    std::string owned(text);
    // GLib returns null for a broken escape or an encoded NUL, and the input is then returned:
    // "a%20b" gives "a b", while "50%" stays "50%".
    GFreed<char> decoded(g_uri_unescape_string(owned.c_str(), nullptr));
    return decoded ? std::string(decoded.get()) : owned;
}

} // namespace tavro
