/*
 * Checks what becomes of text typed into the address field: opened as an address, sent to a search
 * engine, or refused. navigableURL() makes that choice, and the helpers for schemes, invisible
 * characters, IPv4 addresses and search addresses are also tested alone. Search results are
 * compared with searchURL(), whose own output is pinned to literal text further down, so a mistake
 * shared by both would still show there. The remaining tests cover removing user names and
 * passwords from addresses and the names under which the engines are stored.
 */
#include "store/SearchEngine.h"
#include "store/TypedText.h"

#include <gtest/gtest.h>
#include <glib.h>

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace tavro {
namespace {

// Refused means no address at all, not even a search for the text.
enum class Outcome { refused, search, address };

struct NavigableCase {
    const char* reason;
    std::string typed;
    Outcome outcome;
    // Stays null for the other outcomes, where it is never read.
    const char* address = nullptr; // the expected address when outcome is `address`
};

// The scheme added depends on the host: http for localhost, IPv4 addresses and names without a
// dot, https for dotted names. So "printer:8080" opens with http and "box.lan:8080" with https.
TEST(TypedText, NavigableURLOpensSearchesOrRefusesTypedText)
{
    // A name without a dot needs a port from 80 to 65535 to count as a host, which leaves
    // "chapter:12" a search. Invisible characters and blanks must not hide a scheme: "java", a tab
    // and "script:" is refused just like the plain word. Text of that kind is refused and not
    // searched for.
    const std::vector<NavigableCase> cases = {
        // Names with a port on the local network.
        { "name with port and path", "printer:8080/status", Outcome::address, "http://printer:8080/status" },
        { "localhost with port", "localhost:3000", Outcome::address, "http://localhost:3000" },
        { "port below 80 is words", "printer:22", Outcome::search },
        { "port 79 is words", "printer:79", Outcome::search },
        { "port 80 opens", "printer:80", Outcome::address, "http://printer:80" },
        { "port 65535 opens", "printer:65535", Outcome::address, "http://printer:65535" },
        { "port 65536 is words", "printer:65536", Outcome::search },
        { "six-digit port is words", "printer:808080", Outcome::search },
        { "hyphenated name with port", "my-box:8080", Outcome::address, "http://my-box:8080" },
        { "name may not begin with a hyphen", "-box:8080", Outcome::search },
        { "dotted name with port goes https", "box.lan:8080", Outcome::address, "https://box.lan:8080" },
        { "dotted name with port and path", "shop.example:8443", Outcome::address, "https://shop.example:8443" },
        { "word, colon, number is not a scheme", "chapter:12", Outcome::search },

        // Hosts without a scheme.
        { "localhost alone", "localhost", Outcome::address, "http://localhost" },
        { "localhost is case-sensitive", "LOCALHOST", Outcome::search },
        { "IPv4 address", "10.0.0.1", Outcome::address, "http://10.0.0.1" },
        { "IPv4 with leading zeros", "010.000.000.001", Outcome::address, "http://010.000.000.001" },
        { "IPv4 with a port", "127.0.0.1:8080/a", Outcome::address, "http://127.0.0.1:8080/a" },
        { "IPv4 piece above 255", "300.1.1.1", Outcome::search },
        { "dotted name", "shop.example", Outcome::address, "https://shop.example" },
        { "host keeps its case", "Example.COM", Outcome::address, "https://Example.COM" },
        { "digit in the last label", "example.c0m", Outcome::search },
        { "last label of one letter", "x.y", Outcome::search },
        { "letters of another script", "example.\xD1\x80\xD1\x84", Outcome::address, "https://example.xn--p1ai" },
        // "भारत": its vowel sign belongs to the letter before it.
        { "top-level label with a vowel sign", "shop.\xE0\xA4\xAD\xE0\xA4\xBE\xE0\xA4\xB0\xE0\xA4\xA4", Outcome::address,
            "https://shop.xn--h2brj9c" },
        { "blanks around are trimmed", " \t shop.example \n", Outcome::address, "https://shop.example" },
        { "two words", "two words", Outcome::search },
        { "one word", "news", Outcome::search },
        { "full address unchanged", "https://shop.example/a?b=c#d", Outcome::address, "https://shop.example/a?b=c#d" },

        // Never opened.
        { "absolute path", "/tmp/notes", Outcome::refused },
        { "home folder", "~", Outcome::refused },
        { "path in home folder", "~/Desktop", Outcome::refused },
        { "file address in any case", "File:///x", Outcome::refused },
        { "mail", "mailto:", Outcome::refused },
        { "about", "about:", Outcome::refused },
        { "script in mixed case", "JavaScript:", Outcome::refused },
        { "ftp", "ftp://x", Outcome::refused },
        { "other scheme with //", "git+ssh://x", Outcome::refused },
        { "empty", "", Outcome::refused },
        { "only blanks", "  \n\t ", Outcome::refused },
        { "zero-width space before a script", "\xE2\x80\x8Bjavascript:alert(1)", Outcome::refused },
        { "direction mark before a script", "\xE2\x80\x8Fjavascript:alert(1)", Outcome::refused },
        { "byte-order mark before about", "\xEF\xBB\xBF" "about:blank", Outcome::refused },
        { "blanks and newlines before a script", " \n\t javascript:alert(1)", Outcome::refused },
        { "no-break space before a script", "\xC2\xA0javascript:alert(1)", Outcome::refused },
        { "tab inside the scheme", "java\tscript:alert(1)", Outcome::refused },
        { "soft hyphen inside the scheme", "java\xC2\xADscript:alert(1)", Outcome::refused },
        { "not UTF-8", "\xFF\xFE.example", Outcome::refused },
    };

    // All cases run with every engine, since the choice between opening, searching and refusing
    // must not depend on which engine is set.
    for (SearchEngine engine : SearchEngine::allCases()) {
        for (const auto& row : cases) {
            SCOPED_TRACE(std::string(engine.rawValue()) + ": " + row.reason);
            auto result = navigableURL(row.typed, engine);
            switch (row.outcome) {
            case Outcome::refused:
                // The message is evaluated only when the expectation fails, and then there is a
                // value to read.
                EXPECT_FALSE(result.has_value()) << result->string();
                break;
            case Outcome::search: {
                ASSERT_TRUE(result.has_value());
                // Takes the typed text as it was, before trimming, so both functions have to trim
                // alike for the addresses to agree.
                auto search = searchURL(row.typed, engine);
                ASSERT_TRUE(search.has_value());
                EXPECT_EQ(result->string(), search->string());
                // Shows that the result really leads to the engine; the comparison above would
                // also pass if both functions gave the same wrong host.
                EXPECT_EQ(result->host(), std::string(engine.host()));
                break;
            }
            case Outcome::address:
                ASSERT_TRUE(result.has_value());
                EXPECT_EQ(result->string(), row.address);
                break;
            }
        }
    }
}

// False only means that no foreign scheme was found, not that the text is an address: plain words
// and the empty text give false as well.
TEST(TypedText, HasNonWebSchemeTellsSchemesFromWordsWithColons)
{
    struct Case {
        const char* text;
        bool refused;
    };
    const Case cases[] = {
        { "view-source:http://x", true },
        { "  \xE2\x80\x8E mailto:a@b", true },
        { "DATA:text/html,hi", true },
        { "wss://x", true },
        { "git+ssh://x", true },
        { "HTTP://x", false },
        { "https://x", false },
        { "chapter:12", false },
        { "printer:8080", false },
        { "1abc://x", false }, // no scheme begins with a digit
        { "no colon at all", false },
        { "", false },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(hasNonWebScheme(row.text), row.refused);
    }
}

TEST(TypedText, StrippingControlCharactersKeepsVisibleText)
{
    struct Case {
        const char* reason;
        // A std::string and not a char pointer, because one row contains a NUL. That row also
        // gives its length, 8, or the text would end before the d.
        std::string text;
        std::string expected;
    };
    // The last row has a byte that can never occur in UTF-8 and then the first two bytes of a
    // three-byte character. All three bytes go, and the letters around them stay.
    const Case cases[] = {
        { "tabs, line breaks and NUL", std::string("a\tb\nc\r\0d", 8), "abcd" },
        { "zero-width, direction and soft hyphen", "a\xE2\x80\x8B" "b\xE2\x80\x8F" "c\xC2\xAD" "d", "abcd" },
        { "letters of other scripts and emoji stay", "caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80" },
        { "bytes that are not UTF-8 go", "a\xFF" "b\xE2\x80", "ab" },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.reason);
        EXPECT_EQ(strippingControlCharacters(row.text), row.expected);
    }
}

TEST(TypedText, IsIPv4AddressWantsFourPiecesUpTo255)
{
    struct Case {
        const char* host;
        bool expected;
    };
    // Only the digits 0 to 9 count, so a sign or digits of another script fail. The piece of
    // twenty nines does not fit in 64 bits and must be rejected, not wrapped round to a small
    // number.
    const Case cases[] = {
        { "10.0.0.1", true },
        { "255.255.255.255", true },
        { "010.0.0.001", true },
        { "256.0.0.1", false },
        { "1.2.3", false },
        { "1..2.3", false },
        { "1.2.3.4.", false },
        { "1.2.3.4.5", false },
        { "+1.2.3.4", false },
        { "a.b.c.d", false },
        { "99999999999999999999.1.1.1", false },
        { "\xD9\xA1.\xD9\xA2.\xD9\xA3.\xD9\xA4", false }, // Arabic-Indic digits
        { "", false },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.host);
        EXPECT_EQ(isIPv4Address(row.host), row.expected);
    }
}

// The query value must come back exactly as typed when a search engine reads
// it as a form, where "+" means a space and "&", "=" and "#" end the value.
std::optional<std::string> searchedWords(const Url& address)
{
    // An address without a query gives no words, which keeps it apart from a query whose value is
    // empty.
    if (!address.query())
        return std::nullopt;
    // The form flag makes GLib read "+" as a space, and -1 means that the text ends at its NUL.
    // The result is null when the query cannot be decoded.
    GHashTable* params = g_uri_parse_params(address.query()->c_str(), -1, "&", G_URI_PARAMS_WWW_FORM, nullptr);
    if (!params)
        return std::nullopt;
    std::optional<std::string> words;
    // Exactly one parameter may come out. If "a&b=c" were not encoded, the query would read as q
    // and b, the size would be 2, and the missing words would fail the test.
    if (g_hash_table_size(params) == 1) {
        if (auto* q = static_cast<const char*>(g_hash_table_lookup(params, "q")))
            words = q;
    }
    // The table owns its strings, so the value has to be copied into words before this.
    g_hash_table_unref(params);
    return words;
}

// Looks at each query from both sides: the exact encoded text, and the words that a form reader
// gets from it. The first alone could pin a wrong encoding, and the second would accept several
// spellings.
TEST(TypedText, SearchURLEncodesWordsIntoTheQueryItem)
{
    struct Case {
        const char* reason;
        std::string typed;
        std::optional<std::string> query; // none: no address
        std::string words; // what the engine reads back
    };
    // A typed plus becomes %2B and a space %20, so "e+f g" comes back unchanged even though forms
    // read a bare "+" as a space. Blank text and text that is not UTF-8 give no address.
    const Case cases[] = {
        { "reserved characters and the space", "a&b=c?d#e+f g", "q=a%26b%3Dc%3Fd%23e%2Bf%20g", "a&b=c?d#e+f g" },
        { "trimmed first", "  two words \n", "q=two%20words", "two words" },
        { "percent sign", "50% off", "q=50%25%20off", "50% off" },
        { "non-ASCII as UTF-8 bytes", "caf\xC3\xA9", "q=caf%C3%A9", "caf\xC3\xA9" },
        { "query characters kept", "it's(a):b@c/d,e;f!*$~-._", "q=it's(a):b@c/d,e;f!*$~-._", "it's(a):b@c/d,e;f!*$~-._" },
        { "other characters encoded", "\"<>[]\\^`{|}", "q=%22%3C%3E%5B%5D%5C%5E%60%7B%7C%7D", "\"<>[]\\^`{|}" },
        { "empty", "", std::nullopt, "" },
        { "only blanks", " \n ", std::nullopt, "" },
        { "not UTF-8", "a\xFF", std::nullopt, "" },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.reason);
        auto address = searchURL(row.typed, SearchEngine::google);
        ASSERT_EQ(address.has_value(), row.query.has_value());
        // The rows that expect no address are finished here, and the lines below need one.
        if (!address)
            continue;
        EXPECT_EQ(address->query(), row.query);
        EXPECT_EQ(searchedWords(*address), row.words);
    }
}

// The addresses are written out in full because the paths differ: three engines use /search, and
// DuckDuckGo takes the query at its root.
TEST(TypedText, EachEngineHasItsResultsAddress)
{
    struct Case {
        SearchEngine engine;
        const char* address;
    };
    const Case cases[] = {
        { SearchEngine::google, "https://www.google.com/search?q=tea%20pot" },
        { SearchEngine::duckDuckGo, "https://duckduckgo.com/?q=tea%20pot" },
        { SearchEngine::bing, "https://www.bing.com/search?q=tea%20pot" },
        { SearchEngine::brave, "https://search.brave.com/search?q=tea%20pot" },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.engine.rawValue());
        auto address = searchURL("tea pot", row.engine);
        ASSERT_TRUE(address.has_value());
        EXPECT_EQ(address->string(), row.address);
    }
}

TEST(TypedText, RemovingCredentialsKeepsOnlyHTTPAddressesWithAHost)
{
    struct Case {
        const char* address;
        std::optional<std::string> expected; // none: refused
    };
    const Case cases[] = {
        { "http://user:pw@host:81/p/a%20b?x=%2F#frag", "http://host:81/p/a%20b?x=%2F#frag" },
        { "https://user@shop.example/a", "https://shop.example/a" },
        { "http://:pw@host/", "http://host/" },
        { "http://@host/", "http://host/" },
        { "https://u:p@[::1]:81/a", "https://[::1]:81/a" },
        { "ftp://user@host/", std::nullopt },
        { "mailto:someone@shop.example", std::nullopt },
        { "file:///tmp/notes", std::nullopt },
        { "javascript://x", std::nullopt },
        { "http:///path", std::nullopt },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.address);
        auto url = Url::parse(row.address);
        ASSERT_TRUE(url.has_value());
        auto cleaned = removingCredentials(*url);
        ASSERT_EQ(cleaned.has_value(), row.expected.has_value());
        if (cleaned) {
            EXPECT_EQ(cleaned->string(), *row.expected);
        }
    }
}

// Taking an address apart and putting it together again could change its case, escapes or
// brackets. With nothing to remove, the result must equal the input.
TEST(TypedText, RemovingCredentialsReturnsTheSameValueWhenThereAreNone)
{
    const char* addresses[] = {
        "https://shop.example/p?q=1#f",
        "http://printer:8080",
        "HTTPS://Shop.Example/A",
        "https://[::1]:8080/",
        "https://shop.example/a%2Fb?x=%26",
    };
    for (const char* text : addresses) {
        SCOPED_TRACE(text);
        auto url = Url::parse(text);
        ASSERT_TRUE(url.has_value());
        auto cleaned = removingCredentials(*url);
        ASSERT_TRUE(cleaned.has_value());
        EXPECT_EQ(*cleaned, *url);
        // Compares the host as a component too, which covers the bracketed IPv6 address and the
        // host typed with capitals.
        EXPECT_EQ(cleaned->components().host, url->components().host);
    }
}

// Blanks are ignored only at the ends. One in the middle makes the text words, even when the last
// word looks like a host.
TEST(TypedText, LooksLikeWebAddressTrimsBeforeGuessing)
{
    EXPECT_TRUE(looksLikeWebAddress("  shop.example\n"));
    EXPECT_TRUE(looksLikeWebAddress("localhost/admin"));
    EXPECT_FALSE(looksLikeWebAddress("two words.example"));
    EXPECT_FALSE(looksLikeWebAddress("news"));
    EXPECT_FALSE(looksLikeWebAddress(""));
}

TEST(SearchEngine, RawValuesRoundTripInTheirOrder)
{
    // The first name is the stored one and the second the one shown. They differ in their
    // capitals, so using one in place of the other would fail.
    const std::vector<std::pair<std::string, std::string>> expected = {
        { "google", "Google" }, { "duckDuckGo", "DuckDuckGo" }, { "bing", "Bing" }, { "brave", "Brave" },
    };
    auto engines = SearchEngine::allCases();
    // The loop indexes expected by the number of engines, so a longer list must stop the test
    // here.
    ASSERT_EQ(engines.size(), expected.size());
    // Puts the engines through their hash and equality. Fewer entries than engines would mean that
    // two of them compare equal.
    std::unordered_set<SearchEngine> distinct;
    for (std::size_t i = 0; i < engines.size(); ++i) {
        EXPECT_EQ(engines[i].rawValue(), expected[i].first);
        EXPECT_EQ(engines[i].id(), expected[i].first);
        EXPECT_EQ(engines[i].displayName(), expected[i].second);
        EXPECT_EQ(SearchEngine::fromRawValue(expected[i].first), engines[i]);
        distinct.insert(engines[i]);
    }
    EXPECT_EQ(distinct.size(), engines.size());
}

// Reading a stored setting always gives an engine: when the value is absent, empty, shortened or
// in the wrong case, it is Google. The case has to match exactly, so "DUCKDUCKGO" does not give
// DuckDuckGo.
TEST(SearchEngine, StoredValuesThatAreNoEngineReadAsGoogle)
{
    struct Case {
        std::optional<std::string> stored;
        SearchEngine expected;
    };
    const Case cases[] = {
        { std::nullopt, SearchEngine::google },
        { "Google", SearchEngine::google },
        { "duck", SearchEngine::google },
        { "DUCKDUCKGO", SearchEngine::google },
        { "", SearchEngine::google },
        { "duckDuckGo", SearchEngine::duckDuckGo },
        { "bing", SearchEngine::bing },
        { "brave", SearchEngine::brave },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.stored.value_or("(absent)"));
        EXPECT_EQ(SearchEngine::fromStoredValue(row.stored), row.expected);
    }
    // fromRawValue() has no such default. It returns nothing for the display name "Google", so a
    // caller can tell an unknown name from the stored name "google".
    EXPECT_EQ(SearchEngine::fromRawValue("Google"), std::nullopt);
}

} // namespace
} // namespace tavro
