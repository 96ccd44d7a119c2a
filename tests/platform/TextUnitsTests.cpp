#include "platform/Text.h"

#include <gtest/gtest.h>

using namespace tavro;

TEST(TextUnitsTest, CharactersAreGraphemeClusters)
{
    struct Row {
        const char* text;
        std::size_t graphemes;
        std::size_t utf16;
    } rows[] = {
        { "", 0, 0 },
        { "abc", 3, 3 },
        { "a\r\nb", 3, 4 },                              // CR LF is one character
        { "cafe\xCC\x81", 4, 5 },                         // e and a combining accent
        { "\xF0\x9D\x84\x9E", 1, 2 },                     // outside the Basic Multilingual Plane
        { "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB", 1, 5 }, // a joined emoji sequence
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(graphemeCount(row.text), row.graphemes);
        EXPECT_EQ(utf16Length(row.text), row.utf16);
    }
    EXPECT_EQ(droppingGraphemes("cafe\xCC\x81s", 4), "s");
    EXPECT_EQ(droppingGraphemes("a\r\nb", 2), "b");
    EXPECT_EQ(droppingGraphemes("ab", 5), "");
    EXPECT_FALSE(isGraphemeBoundary("cafe\xCC\x81", 4));
    EXPECT_TRUE(isGraphemeBoundary("cafe\xCC\x81", 3));
}

TEST(TextUnitsTest, WhitespaceIsUnicodeWhitespace)
{
    EXPECT_EQ(trimmingWhitespace("\xE3\x80\x80 \t\n soup \xC2\xA0\r\n"), "soup");
    EXPECT_EQ(trimmingWhitespace(" \n "), "");
    EXPECT_EQ(trimmingWhitespace("a b"), "a b");
    EXPECT_TRUE(containsWhitespace("a\xE2\x80\xA8" "b")); // line separator
    EXPECT_FALSE(containsWhitespace("a\xE2\x80\x8B" "b")); // a zero-width space is no white space
    EXPECT_EQ(lowercasedText("\xC3\x89" "COLE"), "\xC3\xA9" "cole");
}
