// Lower-casing and the site key: which bytes each helper changes.
#include "platform/Text.h"

#include <gtest/gtest.h>

using namespace tavro;

TEST(TextCase, EachLowerCasingChangesOnlyWhatItsRulesCover)
{
    struct Row {
        const char* name;
        // A std::string with an explicit length keeps all three bytes of the embedded nul row; a
        // char pointer would end at the nul.
        std::string text;
        std::string ascii;   // asciiLowercased
        std::string unicode; // lowercasedText
    } rows[] = {
        { "plain ASCII", "WWW.Example.COM", "www.example.com", "www.example.com" },
        { "non-ASCII letters", "\xC3\x89" "COLE", "\xC3\x89" "cole", "\xC3\xA9" "cole" },
        { "a letter that lower-cases to two", "\xC4\xB0" "X", "\xC4\xB0" "x", "i\xCC\x87" "x" },
        // A stray byte is kept, never replaced: a host or a key keeps its length.
        { "bytes that are not UTF-8", "AB\xFF" "C", "ab\xFF" "c", "ab\xFF" "c" },
        { "an embedded nul", std::string("A\0B", 3), std::string("a\0b", 3), std::string("a\0b", 3) },
        { "empty", "", "", "" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(asciiLowercased(row.text), row.ascii);
        EXPECT_EQ(lowercasedText(row.text), row.unicode);
        // The comparison has to fold beyond ASCII and cannot reject on byte length: C4 B0 58 is
        // three bytes, its lower-cased form 69 CC 87 78 is four, and the two still count as equal.
        EXPECT_TRUE(equalIgnoringCase(row.text, row.unicode));
    }
    EXPECT_FALSE(equalIgnoringCase("ab", "abc"));
    // Case is folded but accents are not, so an accented e differs from a plain one.
    EXPECT_FALSE(equalIgnoringCase("\xC3\xA9", "e"));
    EXPECT_TRUE(isASCII("plain text ~"));
    EXPECT_FALSE(isASCII("caf\xC3\xA9"));
}

TEST(TextCase, TheSiteKeyLowerCasesAndDropsOneLeadingWWW)
{
    struct Row {
        const char* host;
        const char* key;
    } rows[] = {
        { "WWW.Example.COM", "example.com" },
        { "www.www.a.com", "www.a.com" },
        { "wwwa.com", "wwwa.com" },
        { "\xC3\x89" "COLE.fr", "\xC3\xA9" "cole.fr" },
        { "WWW.", "" },
        { "", "" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.host);
        EXPECT_EQ(siteKey(row.host), row.key);
    }
    // Only the lower-case prefix counts: callers lower-case first.
    EXPECT_EQ(droppingWWW("WWW.a.com"), "WWW.a.com");
    EXPECT_EQ(droppingWWW("www.a.com"), "a.com");
}
