/*
 * Checks the markup that DeepSearchModel::styledAnswer makes from a Markdown answer. One table
 * compares exact output for emphasis, code, links, block syntax and text that looks like markup,
 * and passes each result through Pango's parser as well. A second test covers input that is not
 * UTF-8.
 */
#include "deepsearch/DeepSearchModel.h"

#include <gtest/gtest.h>
#include <pango/pango.h>

#include <string>

using namespace tavro;

namespace {

TEST(StyledAnswerTest, InlineMarkdownBecomesMarkupAndEverythingElseStaysAsWritten)
{
    // A link's address ends at the first closing parenthesis, which is why "run me" is followed by
    // a stray one. Underscores inside a word and asterisks between blanks open nothing.
    struct Case {
        const char* answer;
        const char* markup;
    } cases[] = {
        { "plain words", "plain words" },
        { "**strong** and *emphasis* and _also_", "<b>strong</b> and <i>emphasis</i> and <i>also</i>" },
        { "__strong__ then `a <tag> & code`", "<b>strong</b> then <tt>a &lt;tag&gt; &amp; code</tt>" },
        { "***both***", "<b><i>both</i></b>" },
        { "*outer **inner** outer*", "<i>outer <b>inner</b> outer</i>" },
        { "see [the survey](https://example.org/a?b=1&c=2) now",
            "see <a href=\"https://example.org/a?b=1&amp;c=2\">the survey</a> now" },
        { "[**bold** link](http://example.org \"title\")", "<a href=\"http://example.org\"><b>bold</b> link</a>" },
        // Only web links become links; the others keep their text.
        { "[run me](javascript:alert(1)) [file](file:///etc/passwd)", "run me) file" },
        // Block syntax, white space and lone delimiters stay as written.
        { "# Heading\n\n- item one\n  - item two", "# Heading\n\n- item one\n  - item two" },
        { "2 * 3 * 4 and a_b_c and ** not", "2 * 3 * 4 and a_b_c and ** not" },
        { "*unclosed and `unclosed", "*unclosed and `unclosed" },
        { "\\*escaped\\* [not a link] (x)", "*escaped* [not a link] (x)" },
        // The model's text can never add markup of its own.
        { "<b>tags</b> & <span foreground=\"red\">", "&lt;b&gt;tags&lt;/b&gt; &amp; &lt;span foreground=&quot;red&quot;&gt;" },
        { "[x](http://a.example/\"x)", "<a href=\"http://a.example/&quot;x\">x</a>" },
        { "[x](http://a.example/\"><b>)", "[x](http://a.example/&quot;&gt;&lt;b&gt;)" },
    };
    for (const auto& c : cases) {
        std::string markup = DeepSearchModel::styledAnswer(c.answer);
        EXPECT_EQ(markup, c.markup) << c.answer;
        // Pango itself accepts everything but GTK's links.
        std::string forPango = markup;
        // Each round removes one opening tag up to its ">" and one closing tag, leaving the link's
        // text. A link without "</a>" would make erase throw.
        for (auto at = forPango.find("<a "); at != std::string::npos; at = forPango.find("<a ")) {
            forPango.erase(at, forPango.find('>', at) - at + 1);
            forPango.erase(forPango.find("</a>"), 4);
        }
        // GLib requires the error to start as null; clearing it afterwards is fine even when none
        // was set.
        GError* error = nullptr;
        EXPECT_TRUE(pango_parse_markup(forPango.c_str(), -1, 0, nullptr, nullptr, nullptr, &error)) << c.answer;
        g_clear_error(&error);
    }
}

TEST(StyledAnswerTest, TextThatIsNotUTF8IsShownPlain)
{
    // The byte 0xFF never occurs in UTF-8. The result must still be valid, and the asterisks must
    // not turn into bold.
    std::string markup = DeepSearchModel::styledAnswer("**a\xff**");
    EXPECT_TRUE(g_utf8_validate(markup.c_str(), -1, nullptr));
    EXPECT_EQ(markup.find("<b>"), std::string::npos);
}

} // namespace
