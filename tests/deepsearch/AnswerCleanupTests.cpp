/*
 * Checks the text handling around a model's answer: how its raw lines are cleaned, and how
 * passages are laid out in the prompt it gets. The calls are static and take their input as
 * arguments, so no model, window or main loop is needed. cleanLine judges one line, cleanAnswer
 * works on a whole text that may still be growing, and prompt and instructions supply what the
 * model reads. The cleaning cases sit in tables whose name field marks the row that failed.
 */
#include "deepsearch/SummaryEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>

using namespace tavro;

namespace {

using SummaryEngine::Passage;

// A row's result has two kinds of nothing: nullopt drops the line, while an empty string keeps it
// as a blank line. A bullet needs three words besides its credit: "Ice melts (River Times)" has
// two and goes, "Ice melts fast (River Times)" has three and stays.
TEST(AnswerCleanupTest, LinesAreCleanedIntoAnAnswerAndBullets)
{
    const std::set<std::string> names { "river times", "glacier lab" };
    struct Case {
        const char* name;
        const char* line;
        std::optional<std::string> cleaned;
    } cases[] = {
        { "blank", " \t ", "" },
        { "heading", "## Glaciers", std::nullopt },
        { "bold label with colon", "**Key facts:**", std::nullopt },
        { "bold label alone", "**Key facts**", std::nullopt },
        { "bold Summary label", "**Summary:** The glacier is shrinking fast.", "The glacier is shrinking fast." },
        { "answer label in any case", "ANSWER: It melts.", "It melts." },
        { "dash bullet", "- The ice lost 2 km since 1950 (Glacier Lab)", "\xE2\x80\xA2 The ice lost 2 km since 1950 (Glacier Lab)" },
        { "numbered bullet", "2. The ice lost 2 km since 1950 (Glacier Lab)", "\xE2\x80\xA2 The ice lost 2 km since 1950 (Glacier Lab)" },
        { "number with parenthesis", "3) The ice lost 2 km", "\xE2\x80\xA2 The ice lost 2 km" },
        { "source credit", "* The ice lost 2 km (Source: Glacier Lab)", "\xE2\x80\xA2 The ice lost 2 km (Glacier Lab)" },
        { "via credit", "\xE2\x80\xA2 The ice lost 2 km (via: Glacier Lab)", "\xE2\x80\xA2 The ice lost 2 km (Glacier Lab)" },
        { "question in parentheses", "The ice lost 2 km (or was it 3?) in all.", "The ice lost 2 km in all." },
        { "bullet of a source name", "- Glacier Lab", std::nullopt },
        { "bullet of a source name in other case with period", "\xE2\x80\xA2 GLACIER LAB.", std::nullopt },
        { "bullet of the word sources", "- Sources", std::nullopt },
        { "bullet of two words", "- Ice melts (River Times)", std::nullopt },
        { "bullet of three words", "- Ice melts fast (River Times)", "\xE2\x80\xA2 Ice melts fast (River Times)" },
        { "cut-off bullet", "- The ice lost two kilometres and\xE2\x80\xA6", std::nullopt },
        { "the instructions' example", "\xE2\x80\xA2 The bridge opened to traffic in May 1937 (Example Site)", std::nullopt },
        { "short sources list", "Sources: Glacier Lab, River Times", std::nullopt },
        { "short line ending in a colon", "Here is what they say:", std::nullopt },
        { "long line ending in a colon",
            "The two sources disagree on how much ice the glacier has lost since the survey began:",
            "The two sources disagree on how much ice the glacier has lost since the survey began:" },
        { "plain sentence", "  The glacier is shrinking.  ", "The glacier is shrinking." },
    };
    for (const auto& c : cases)
        EXPECT_EQ(SummaryEngine::cleanLine(c.line, names), c.cleaned) << c.name;
}

TEST(AnswerCleanupTest, WhileStreamingTheUnfinishedLastLineIsHeldBack)
{
    const std::vector<std::string> sources { "Glacier Lab" };
    struct Case {
        const char* name;
        const char* text;
        // False means more text may come, so a last line without a newline is left as it stands:
        // "- Ice" keeps its dash and is not yet dropped for being short. A newline after it, or
        // true here, lets it be judged.
        bool final;
        const char* cleaned;
    } cases[] = {
        { "a growing bullet is shown as written", "It melts.\n\n- Ice", false, "It melts.\n\n- Ice" },
        { "and judged at the end", "It melts.\n\n- Ice", true, "It melts." },
        { "judged once the next line starts", "It melts.\n\n- Ice\n", false, "It melts." },
        { "a growing label line", "It melts.\nSources:", false, "It melts.\nSources:" },
        { "blank lines collapse and trim", "\n\nIt melts.\n\n\n\n- The ice lost 2 km (Glacier Lab)\n\n", true,
            "It melts.\n\n\xE2\x80\xA2 The ice lost 2 km (Glacier Lab)" },
        { "source bullet at the end", "It melts.\n- glacier lab\n", true, "It melts." },
        { "empty", "", false, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(SummaryEngine::cleanAnswer(c.text, sources, c.final), c.cleaned) << c.name;
}

TEST(AnswerCleanupTest, ThePromptListsEachPassageAndCutsLongTitles)
{
    // A title may take 100 characters, so 50 of these 150 must be missing from the prompt below.
    std::string longTitle(150, 't');
    std::string one = SummaryEngine::prompt("ice", { Passage { "Glacier Lab", longTitle, "The ice melts." } });
    EXPECT_EQ(one,
        "Search query: ice\n\nPassages from 1 web page:\n\nSource name: Glacier Lab\nPage title: " + std::string(100, 't')
            + "\nPassage:\nThe ice melts.\n\nAnswer the search query \"ice\" from these passages.");
    // More than one passage turns "page" into "pages", and a blank line parts one passage from the
    // next.
    std::string three = SummaryEngine::prompt("ice", { { "A", "a", "x" }, { "B", "b", "y" }, { "C", "c", "z" } });
    EXPECT_NE(three.find("Passages from 3 web pages:\n\nSource name: A\nPage title: a\nPassage:\nx\n\nSource name: B"),
        std::string::npos);
    EXPECT_TRUE(SummaryEngine::instructions().ends_with("Never add facts that are not in the passages."));
    // Nineteen newlines make twenty lines, since the text ends in a sentence and not in a newline.
    // The iterators come from two calls, so instructions() must give the same string object both
    // times.
    EXPECT_EQ(std::count(SummaryEngine::instructions().begin(), SummaryEngine::instructions().end(), '\n'), 19);
}

} // namespace
