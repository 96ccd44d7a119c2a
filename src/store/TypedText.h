// What typed text means: an address to open, words to search for, or something
// that must never be opened (a file path, a script, another program's scheme);
// and the gate that cleans every address before it becomes a tab's address.
// Pure functions without state, safe on any thread. Text is UTF-8; text that
// is not valid UTF-8 is never taken for an address.
#pragma once

#include "platform/Url.h"
#include "store/SearchEngine.h"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace tavro {

// The schemes typed text may never open, lower-cased; built once on first use.
const std::set<std::string, std::less<>>& nonWebSchemes();

// The address to open for text typed into the command bar or Quick Search:
// an http or https address, or none when the text must not be opened.
std::optional<Url> navigableURL(std::string_view text, SearchEngine engine);

// A dot-less name followed by a port of 80 or more ("printer:8080/status"),
// read as an http address on the local network.
std::optional<Url> webAddressURL(std::string_view text);

// The address the text names, else the engine's results address for it.
std::optional<Url> typedTextURL(std::string_view text, SearchEngine engine);

// The engine's results address for the trimmed text.
std::optional<Url> searchURL(std::string_view text, SearchEngine engine);

// The address the text most likely names; the caller has trimmed the text.
std::optional<Url> guessWebURL(std::string_view text);

bool looksLikeWebAddress(std::string_view text);
bool looksLikeFilePath(std::string_view text);

// Whether the text opens with a scheme typed text may not open, however it is
// disguised by blanks and invisible characters.
bool hasNonWebScheme(std::string_view text);

// The text without control and format characters (general categories Cc and
// Cf: tabs, line breaks, zero-width and direction marks). Bytes that are not
// UTF-8 are dropped as well, so the result is always valid UTF-8.
std::string strippingControlCharacters(std::string_view text);

// Four decimal pieces of at most 255 each; leading zeros are allowed.
bool isIPv4Address(std::string_view host);

// An http or https address with a host, without its user name and password;
// none for any other address, which callers treat as a refusal to open. An
// address with no credentials is returned unchanged.
std::optional<Url> removingCredentials(const Url& url);

} // namespace tavro
