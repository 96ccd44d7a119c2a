// The clipboard form of sidebar drags: what we write, what we accept from a
// drop, and what a foreign or hostile payload gives (nothing).
#include "store/SidebarDragItem.h"

#include <gtest/gtest.h>

using namespace tavro;

namespace {

// Letters occur in every group of this id, so a form that kept or changed the case of only some
// groups would show in the comparisons below.
const Uuid id = *Uuid::parse("0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D");

// Goes through the three kinds both ways: json() must give the expected bytes, and decode() of
// those bytes must give back the same kind and id.
TEST(SidebarDragItemTest, WritesOneCompactObjectWithUpperCaseIDs)
{
    struct Case {
        SidebarDragged dragged;
        const char* json;
    } cases[] = {
        { SidebarDragged::entry(id), R"({"dragged":{"entry":{"_0":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"}}})" },
        { SidebarDragged::folder(id), R"({"dragged":{"folder":{"_0":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"}}})" },
        { SidebarDragged::space(id), R"({"dragged":{"space":{"_0":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"}}})" },
    };
    // The text is compared as a whole string, so white space, member order or lower-case digits in
    // the output would fail even though decode() accepts some of them.
    for (auto& row : cases) {
        SCOPED_TRACE(row.json);
        auto written = SidebarDragItem { row.dragged }.json();
        EXPECT_EQ(written, row.json);
        auto read = SidebarDragItem::decode(written);
        // ASSERT leaves the test here, because the next line reads through the optional.
        ASSERT_TRUE(read);
        EXPECT_EQ(read->dragged, row.dragged);
    }
}

// Unknown members are passed over, but the count of known kinds matters: "entry" beside "tab"
// reads as an entry, while "entry" beside "folder" gives nothing, since neither could be
// preferred.
TEST(SidebarDragItemTest, ReadsOnlyOneWellFormedItem)
{
    // The padding alone is as long as the limit. With the 76 bytes of JSON around it, the payload
    // is just over, so only its size can be the reason for refusing it.
    const std::string longName(SidebarDragItem::largestItem, 'x');
    struct Case {
        const char* reason;
        std::string payload;
        // Empty where decode() must give nothing.
        std::optional<SidebarDragged> expected;
    } cases[] = {
        { "lower-case id", R"({"dragged":{"folder":{"_0":"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"}}})", SidebarDragged::folder(id) },
        { "unknown members beside", R"({"v":2,"dragged":{"entry":{"_0":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D","x":1},"tab":{}}})",
            SidebarDragged::entry(id) },
        { "white space", " {\n\"dragged\" : {\"space\":{\"_0\":\"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D\"}}}\n", SidebarDragged::space(id) },
        { "two kinds", R"({"dragged":{"entry":{"_0":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"},"folder":{"_0":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"}}})",
            std::nullopt },
        { "unknown kind only", R"({"dragged":{"tab":{"_0":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"}}})", std::nullopt },
        { "no dragged", R"({"entry":{"_0":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"}})", std::nullopt },
        { "malformed id", R"({"dragged":{"entry":{"_0":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4"}}})", std::nullopt },
        { "id not text", R"({"dragged":{"entry":{"_0":12}}})", std::nullopt },
        { "no _0", R"({"dragged":{"entry":{"id":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"}}})", std::nullopt },
        { "dragged not an object", R"({"dragged":"entry"})", std::nullopt },
        { "top not an object", R"(["dragged"])", std::nullopt },
        { "trailing text", R"({"dragged":{"entry":{"_0":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"}}} x)", std::nullopt },
        { "cut short", R"({"dragged":{"entry":{"_0":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"}})", std::nullopt },
        { "not UTF-8", "{\"dragged\":{\"entry\":{\"_0\":\"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D\",\"n\":\"\xff\"}}}", std::nullopt },
        { "empty", "", std::nullopt },
        { "over the limit although well-formed",
            R"({"dragged":{"entry":{"_0":"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D"}},"pad":")" + longName + "\"}", std::nullopt },
        { "one megabyte", std::string(1 << 20, '['), std::nullopt },
    };
    // The last row is 1,048,576 opening brackets, so a parser that went one call deeper for each
    // bracket would run out of stack rather than return.
    for (auto& row : cases) {
        SCOPED_TRACE(row.reason);
        auto read = SidebarDragItem::decode(row.payload);
        // The two optionals hold different types, so only their presence is compared here. When
        // they agree, a value in read also means a value in row.expected, which the dereference
        // below needs.
        ASSERT_EQ(bool(read), bool(row.expected));
        if (read) {
            EXPECT_EQ(read->dragged, *row.expected);
        }
    }
}

// The first line that is neither blank nor a comment decides. A script address there gives
// nothing, even when a web address follows it.
TEST(SidebarDragItemTest, ADroppedLinkIsTheFirstWebAddressWithoutCredentials)
{
    struct Case {
        const char* reason;
        std::string uriList;
        // Empty where the list must give no link. Otherwise it is the full text of the link, so a
        // changed port or path fails as well.
        std::optional<std::string> expected;
    } cases[] = {
        { "plain", "https://127.0.0.1:8080/x\r\n", "https://127.0.0.1:8080/x" },
        { "no line end", "http://127.0.0.1/a", "http://127.0.0.1/a" },
        { "credentials removed", "https://u:p@127.0.0.1:8080/x\r\n", "https://127.0.0.1:8080/x" },
        { "comments and blank lines first", "# from a page\r\n\r\nhttps://127.0.0.1/b\r\nhttps://127.0.0.1/c\r\n",
            "https://127.0.0.1/b" },
        { "only the first address counts", "javascript:alert(1)\r\nhttps://127.0.0.1/b\r\n", std::nullopt },
        { "javascript", "javascript:alert(1)", std::nullopt },
        { "file", "file:///etc/passwd\r\n", std::nullopt },
        { "mailto", "mailto:someone@127.0.0.1", std::nullopt },
        { "no host", "https:///path", std::nullopt },
        { "not an address", "just words\r\n", std::nullopt },
        { "only comments", "# nothing\r\n", std::nullopt },
        { "not UTF-8", "https://127.0.0.1/\xff\r\n", std::nullopt },
        { "over the limit", "https://127.0.0.1/x\r\n# " + std::string(SidebarDragItem::largestUriList, 'a'), std::nullopt },
    };
    // In the row over the limit, 23 bytes come before a comment as long as largestUriList. Its
    // first line would do as a link, so the size of the whole list must be what refuses it.
    for (auto& row : cases) {
        SCOPED_TRACE(row.reason);
        auto link = droppedLink(row.uriList);
        ASSERT_EQ(bool(link), bool(row.expected));
        if (link) {
            EXPECT_EQ(link->string(), *row.expected);
        }
    }
    // What a dragged tab offers reads back as its address.
    auto address = *Url::parse("https://127.0.0.1:8080/page?q=1");
    // An optional is compared with a plain Url, so an empty result fails too. The port and the
    // query must survive the trip through the list form.
    EXPECT_EQ(droppedLink(uriListFor(address)), address);
}

} // namespace
