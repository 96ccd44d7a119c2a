/*
 * Checks that address text splits into pieces and is put together again without loss, that
 * malformed or relative text is refused, and that UUID text is upper case but read in either case.
 */
#include "platform/Url.h"
#include "platform/Uuid.h"

#include <gtest/gtest.h>
#include <glib.h>

using namespace tavro;

TEST(Url, ParsesPiecesAndNormalisesScheme)
{
    auto url = Url::parse("HTTPS://user:pw@Example.COM:8443/a%20b?q=1#top");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme(), "https");
    // The host keeps the case it was written in; lowercasedHost is the form to compare by.
    EXPECT_EQ(url->host(), "Example.COM");
    EXPECT_EQ(url->lowercasedHost(), "example.com");
    EXPECT_EQ(url->port(), 8443);
    // Escapes are not decoded: "%20" stays three characters, so string() can give the path back
    // unchanged.
    EXPECT_EQ(url->path(), "/a%20b");
    EXPECT_EQ(url->query(), "q=1");
    EXPECT_EQ(url->fragment(), "top");
    EXPECT_EQ(url->user(), "user");
    EXPECT_EQ(url->password(), "pw");
    EXPECT_EQ(url->string(), "https://user:pw@Example.COM:8443/a%20b?q=1#top");
}

TEST(Url, RefusesTextThatIsNoAbsoluteAddress)
{
    for (const char* text : { "", "example.com", "/tmp/x", "http://a b.com/", "https://exa\tmple.com", "http://host:99999/", "http://a\"b.com/" }) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(Url::parse(text));
    }
}

TEST(Url, RoundTripsThroughComponents)
{
    auto url = *Url::parse("http://user:pw@example.com:81/p?q#f");
    auto parts = url.components();
    // With user and password both unset, the "@" must go as well.
    parts.user.reset();
    parts.password.reset();
    auto rebuilt = Url::fromComponents(parts);
    ASSERT_TRUE(rebuilt);
    EXPECT_EQ(rebuilt->string(), "http://example.com:81/p?q#f");
    EXPECT_EQ(*rebuilt, *Url::parse("http://example.com:81/p?q#f"));
}

TEST(Uuid, TextFormIsUpperCaseAndParsesEitherCase)
{
    auto id = Uuid::random();
    auto text = id.string();
    EXPECT_EQ(text.size(), 36u);
    EXPECT_EQ(text, g_ascii_strup(text.c_str(), -1));
    auto lower = std::string(g_ascii_strdown(text.c_str(), -1));
    EXPECT_EQ(Uuid::parse(lower), id);
    EXPECT_FALSE(Uuid::parse("not-a-uuid"));
    // This has the right length of 36, but 33 hex digits and three hyphens instead of 32 and four,
    // so a length check alone would let it through.
    EXPECT_FALSE(Uuid::parse("0123456789AB-CDEF-0123-456789ABCDEF0"));
    EXPECT_NE(Uuid::random(), Uuid::random());
}
