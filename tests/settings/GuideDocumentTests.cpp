/*
 * Checks how the guide's text turns into sections made of paragraphs, bullets and shortcut tables,
 * and how the text within them turns into styled runs. Block parsing takes an edition, which
 * decides the marked passages that stay; inline styling is a separate step that knows nothing of
 * blocks. Tables of cases compare whole parsed values, so an extra or missing block fails as
 * surely as a wrong word. Bytes that cannot be read give a built-in fallback, and the shipped
 * guide is read from its file and compared with the one the program loads.
 */
#include "settings/GuideDocument.h"

#include "platform/Resources.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace tavro::testing {
namespace {

using Edition = TavroGuide::Edition;
using Paragraph = TavroGuide::Paragraph;
using Bullets = TavroGuide::Bullets;
using Shortcuts = TavroGuide::Shortcuts;
using Section = TavroGuide::Section;
using GuideRun = TavroGuide::Run;

// Lines of a paragraph are joined by one space, so "Hello\nworld" becomes "Hello world". A
// directive ends a paragraph but leaves a list open: with b in a store passage, the direct edition
// gets one list of a and c, the store edition one of a, b and c. Either closing directive ends a
// passage, whichever edition opened it.
TEST(GuideDocumentTest, ReadsTheLineFormat)
{
    struct Case {
        const char* name;
        // Some texts are split into two literals on purpose. A \x escape takes in every hex digit
        // after it, so "\x0b" followed directly by "four" would swallow the f.
        std::string text;
        Edition edition;
        // Compared as a whole. A marker counts only with a space and some text after it: "##x", "-
        // " and "-x" all stay words of the paragraph. Text before the first heading belongs to no
        // section and is lost.
        TavroGuide expected;
    } cases[] = {
        { "title, heading, paragraph", "# Guide\n## One\nHello\nworld", Edition::direct,
            { "Guide", { Section { "One", { Paragraph { "Hello world" } } } } } },
        { "text before the first heading is dropped", "Lost\n# Guide\n## One\n", Edition::direct,
            { "Guide", { Section { "One", {} } } } },
        { "bullets across a skipped passage", "## S\n- a\n<!-- store -->\n- b\n<!-- /store -->\n- c", Edition::direct,
            { "", { Section { "S", { Bullets { { "a", "c" } } } } } } },
        { "bullets across a kept passage", "## S\n- a\n<!-- store -->\n- b\n<!-- /store -->\n- c", Edition::store,
            { "", { Section { "S", { Bullets { { "a", "b", "c" } } } } } } },
        { "a directive ends a paragraph", "## S\none\n<!-- direct -->\ntwo", Edition::direct,
            { "", { Section { "S", { Paragraph { "one" }, Paragraph { "two" } } } } } },
        { "shortcuts in a skipped passage", "## S\n<!-- store -->\n<!-- shortcuts -->\n<!-- /store -->", Edition::direct,
            { "", { Section { "S", {} } } } },
        { "shortcuts close paragraph and list", "## S\ntext\n- a\n<!--shortcuts-->\n- b", Edition::direct,
            { "", { Section { "S", { Paragraph { "text" }, Bullets { { "a" } }, Shortcuts {}, Bullets { { "b" } } } } } } },
        { "spacing around the word does not matter; case does", "## S\n<!--   shortcuts   -->\n<!-- Shortcuts -->",
            Edition::direct, { "", { Section { "S", { Shortcuts {} } } } } },
        { "/store ends a direct passage", "## S\n<!-- store -->\nhidden\n<!-- /direct -->\nshown", Edition::direct,
            { "", { Section { "S", { Paragraph { "shown" } } } } } },
        { "heading after heading", "## A\n## B\nx", Edition::direct,
            { "", { Section { "A", {} }, Section { "B", { Paragraph { "x" } } } } } },
        { "not headings or bullets", "## S\n##x\n### three\n## \n- \n-x\n* star", Edition::direct,
            { "", { Section { "S", { Paragraph { "##x ### three ## - -x * star" } } } } } },
        { "a text line ends a list", "## S\n- a\ntext", Edition::direct,
            { "", { Section { "S", { Bullets { { "a" } }, Paragraph { "text" } } } } } },
        { "the shortest directives name nothing", "## S\n<!-->\n<!--->\n<!---->\ntext", Edition::direct,
            { "", { Section { "S", { Paragraph { "text" } } } } } },
        { "CR LF is one line end", "# T\r\n## S\r\none\r\ntwo\r\n\r\nthree", Edition::direct,
            { "T", { Section { "S", { Paragraph { "one two" }, Paragraph { "three" } } } } } },
        { "other line ends", "## S\rone\u2028two\u2029\nthree\x0b" "four\xc2\x85" "five", Edition::direct,
            { "", { Section { "S", { Paragraph { "one two" }, Paragraph { "three four five" } } } } } },
        { "tabs and wide spaces are trimmed", "\t## S\u3000\n\u00a0- item\t", Edition::direct,
            { "", { Section { "S", { Bullets { { "item" } } } } } } },
        { "numbered and quoted lines stay text", "## S\n1. not a list\n> not a quote", Edition::direct,
            { "", { Section { "S", { Paragraph { "1. not a list > not a quote" } } } } } },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TavroGuide::parse(c.text, c.edition), c.expected);
    }
}

TEST(GuideDocumentTest, SectionIDsAreSlugsOfTheTitle)
{
    // Letters are lowered, also beyond ASCII, and a run of other characters becomes one hyphen,
    // with none at either end: the three characters " & " in "Wi-Fi & VPN" give the single hyphen
    // of "wi-fi-vpn". A title with nothing to keep has an empty id.
    struct Case {
        const char* title;
        const char* id;
    } cases[] = { { "Getting started", "getting-started" }, { "Wi-Fi & VPN", "wi-fi-vpn" }, { "  Über  Café ", "über-café" },
        { "&&", "" }, { "", "" } };
    // The extra parentheses below are needed, since the macro would take the comma inside the
    // braces as the end of its first argument.
    for (auto& c : cases)
        EXPECT_EQ((Section { c.title, {} }.id()), c.id) << c.title;
}

TEST(GuideDocumentTest, AnUnreadableGuideGivesTheFallback)
{
    auto fallback = TavroGuide::fallback();
    // Stops the test here if the count is wrong, as the next line reads the first section.
    ASSERT_EQ(fallback.sections.size(), 1u);
    EXPECT_EQ(fallback.sections[0].id(), "getting-started");
    EXPECT_EQ(TavroGuide::fromBytes(std::nullopt, Edition::direct), fallback);
    // The bytes ff and fe never occur in UTF-8. One bad line gives up the whole guide, including
    // the heading before it that could be read.
    EXPECT_EQ(TavroGuide::fromBytes(std::string("## S\n\xff\xfe text"), Edition::direct), fallback);
    EXPECT_EQ(TavroGuide::fromBytes(std::string("## S\ntext"), Edition::direct).sections[0].title, "S");
}

TEST(GuideDocumentTest, TheShippedGuideHasItsShortcutTableAndOnlyTheDirectPassages)
{
    // Opened as binary so the line ends reach the parser as they are in the file. If the file
    // cannot be opened the text stays empty and the title check fails.
    std::ifstream in(resourcePath("guide/TavroGuide.md"), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    auto guide = TavroGuide::fromBytes(text.str(), Edition::direct);
    EXPECT_EQ(guide.title, "Tavro Guide");
    ASSERT_GE(guide.sections.size(), 3u);
    int tables = 0;
    for (auto& section : guide.sections)
        for (auto& block : section.blocks) {
            // Adds 1 for a table and 0 for any other block. The shipped guide must come to exactly
            // one: none would hide the keys, two would repeat them.
            tables += std::holds_alternative<Shortcuts>(block);
            // The phrase stands for the passages meant for the other edition. Only paragraphs are
            // searched for it, not bullets.
            if (auto* paragraph = std::get_if<Paragraph>(&block))
                EXPECT_EQ(paragraph->text.find("store you installed"), std::string::npos);
        }
    EXPECT_EQ(tables, 1);
    // The file and the program's own copy must agree, so a guide edited in one place only fails
    // here.
    EXPECT_EQ(TavroGuide::load(Edition::direct), guide) << "the program reads the same guide from itself";
}

TEST(GuideDocumentTest, InlineTextStylesWithoutBlockStructure)
{
    // The fields of a run are filled by position: text, strong, emphasis, struck, code, link. A
    // field added before the end of that order would shift the meaning of these helpers.
    auto strong = [](const char* text) { return GuideRun { text, true }; };
    auto emphasis = [](const char* text) { return GuideRun { text, false, true }; };
    auto struck = [](const char* text) { return GuideRun { text, false, false, true }; };
    auto code = [](const char* text) { return GuideRun { text, false, false, false, true }; };
    auto link = [](const char* text, const char* to) { return GuideRun { text, false, false, false, false, to }; };
    // A new run starts wherever the style changes, and nested styles add up: "**bold ~~both~~**"
    // gives "bold " as strong, then "both" as strong and struck. Marks without a partner stay in
    // the text, and empty text gives no run at all.
    struct Case {
        const char* text;
        std::vector<GuideRun> runs;
    } cases[] = {
        { "plain", { GuideRun { "plain" } } },
        { "a **bold** word", { GuideRun { "a " }, strong("bold"), GuideRun { " word" } } },
        { "*it* and _it_", { emphasis("it"), GuideRun { " and " }, emphasis("it") } },
        { "~~gone~~ now", { struck("gone"), GuideRun { " now" } } },
        { "run `ls -l` here", { GuideRun { "run " }, code("ls -l"), GuideRun { " here" } } },
        { "see [the site](https://a.example/)", { GuideRun { "see " }, link("the site", "https://a.example/") } },
        { "**bold ~~both~~**", { strong("bold "), GuideRun { "both", true, false, true } } },
        { "1. not a list", { GuideRun { "1. not a list" } } },
        { "> not a quote", { GuideRun { "> not a quote" } } },
        { "an * unmatched and ** pair", { GuideRun { "an * unmatched and ** pair" } } },
        { "[no link]", { GuideRun { "[no link]" } } },
        { "", {} },
    };
    for (auto& c : cases)
        EXPECT_EQ(TavroGuide::inlineText(c.text), c.runs) << c.text;
}

} // namespace
} // namespace tavro::testing
