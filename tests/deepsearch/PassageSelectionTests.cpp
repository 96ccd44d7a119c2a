/*
 * Pins down how DeepSearchModel cuts page text into excerpts for a query. The cases follow the
 * data upward: words become stems, stems become terms, terms are matched against a set of stems,
 * text is split into sentences, and excerpt, excerpts and choosePassages pick among those within a
 * character budget. The tests share no state. Most build their pages with sentenceOf, whose exact
 * lengths let the expected counts be worked out by hand, and countOf reads the number of chosen
 * sentences back from the result.
 */
#include "deepsearch/DeepSearchModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

using namespace tavro;

namespace {

using Passage = SummaryEngine::Passage;

// A sentence of exactly `length` characters: the words given, filled out with
// letters, ending with a period.
std::string sentenceOf(std::size_t length, const std::string& words = "Plain words here")
{
    // The length must be at least 1, because length - 1 is unsigned. The result depends on the
    // arguments alone, so a second call with the same ones gives the expected value of a case.
    std::string s = words + " ";
    while (s.size() + 1 < length)
        s += (s.size() % 7 == 6) ? ' ' : 'l';
    // The filler may end on a blank, which would leave one before the period.
    if (s.back() == ' ')
        s.back() = 'l';
    // This only shortens: words longer than the room are cut so that the length still holds.
    s.resize(length - 1, 'l');
    return s + ".";
}

// Counting periods counts sentences, since sentenceOf puts one at the end and its filler has none.
std::size_t countOf(const std::string& text, char c)
{
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), c));
}

TEST(PassageSelectionTest, StemsFollowTheSuffixRulesInOrder)
{
    // The near misses matter most. "loaded" loses its ending because four characters remain, while
    // "baked" would keep only three and stays whole. "ties" becomes "tie", although "stories"
    // becomes "story". The last word would leave three characters in five bytes, so counting bytes
    // would wrongly shorten it.
    struct Case {
        const char* word;
        const char* stem;
    } cases[] = {
        { "stories", "story" }, { "classes", "class" }, { "shoes", "shoe" }, { "running", "runn" },
        { "loaded", "load" }, { "baked", "baked" }, { "used", "used" }, { "this", "thi" }, { "news", "new" },
        { "does", "doe" }, { "where", "wher" }, { "ties", "tie" }, { "glass", "glass" }, { "is", "is" },
        // Counts are by character: "é" is one however it is written.
        { "caf\xC3\xA9s", "caf\xC3\xA9" }, { "ros\xC3\xA9ing", "ros\xC3\xA9" }, { "\xC3\xA9\xC3\xA9ting", "\xC3\xA9\xC3\xA9ting" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(DeepSearchModel::stem(c.word), c.stem) << c.word;
}

TEST(PassageSelectionTest, TermsAreLowercasedStemsOfLetterAndNumberRuns)
{
    using Terms = std::vector<std::string>;
    EXPECT_EQ(DeepSearchModel::terms("Stories, running-shoes & 42 CLASSES!"),
        (Terms { "story", "runn", "shoe", "42", "class" }));
    // The literals are split because a hex escape takes in every hex digit after it, and both "e"
    // and "b" are hex digits.
    EXPECT_EQ(DeepSearchModel::terms("Stra\xC3\x9F" "e \xC3\x9C" "ber"), (Terms { "stra\xC3\x9F", "\xC3\xBC" "ber" }));
    // A combining mark stays in its word.
    EXPECT_EQ(DeepSearchModel::terms("cafe\xCC\x81 noir"), (Terms { "cafe\xCC\x81", "noir" }));
    EXPECT_TRUE(DeepSearchModel::terms(" -- ... ").empty());

    // "doe" and "thi" stay in the query's terms, while all of "What is the" and the word "best"
    // are dropped.
    EXPECT_EQ(DeepSearchModel::queryTerms("does this news"), (Terms { "doe", "thi", "new" }));
    EXPECT_TRUE(DeepSearchModel::queryTerms("What is the").empty());
    EXPECT_EQ(DeepSearchModel::queryTerms("the best running shoes"), (Terms { "runn", "shoe" }));
}

TEST(PassageSelectionTest, ATermOfFourCharactersMatchesTheStartOfAStem)
{
    // A whole stem matches at any length, as "car" does. A mere beginning needs four characters,
    // so "runn" finds "runner" but "run" does not.
    std::set<std::string> stems { "runner", "carpet", "car" };
    EXPECT_TRUE(DeepSearchModel::matches("runn", stems));
    EXPECT_TRUE(DeepSearchModel::matches("car", stems));
    EXPECT_FALSE(DeepSearchModel::matches("ca", stems));
    EXPECT_FALSE(DeepSearchModel::matches("run", stems));
    // The comparison goes one way: a term longer than the stem does not match it.
    EXPECT_FALSE(DeepSearchModel::matches("runners", stems));
    EXPECT_TRUE(DeepSearchModel::matches("carp", stems));
    // A prefix that ends inside a character is no prefix.
    EXPECT_FALSE(DeepSearchModel::matches("cafe", { "cafe\xCC\x81s" }));
}

TEST(PassageSelectionTest, SentencesKeepOnlyCleanOnesOfTheRightLength)
{
    // Each rejected text breaks one rule and is otherwise long enough, so the length limits cannot
    // hide a failure. In the byte cases the accented word and its blank are 4 characters in 6
    // bytes: 4 + 21 is just enough, while 4 + 20 falls short although it takes 26 bytes. The two
    // cases with a year differ in the first line, 47 characters against 27; the shorter one stays
    // a sentence of its own without a period.
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> sentences;
    } cases[] = {
        { "25 characters are kept", sentenceOf(25), { sentenceOf(25) } },
        { "24 are not", sentenceOf(24), {} },
        { "600 are kept", sentenceOf(600), { sentenceOf(600) } },
        { "601 are not", sentenceOf(601), {} },
        { "characters, not bytes", "\xC3\xA9t\xC3\xA9 " + sentenceOf(21), { "\xC3\xA9t\xC3\xA9 " + sentenceOf(21) } },
        { "24 characters in more bytes", "\xC3\xA9t\xC3\xA9 " + sentenceOf(20), {} },
        { "an ellipsis", "This sentence trails off into nothing\xE2\x80\xA6", {} },
        { "three periods", "This sentence trails off into nothing...", {} },
        { "boilerplate in any case", "Please SUBSCRIBE to our letter for more.\nWe use Cookies to track you here.\n"
                                     "Sign In to keep reading the whole story.",
            {} },
        { "a repeat is used once", "The river floods every spring at once. The river floods every spring at once.",
            { "The river floods every spring at once." } },
        { "reference marks go first", "The bridge opened in 1937[12] after years of work.[citation needed]",
            { "The bridge opened in 1937 after years of work." } },
        { "white space runs become one blank", "The\tbridge   opened in\xC2\xA0" "1937 after years.",
            { "The bridge opened in 1937 after years." } },
        { "a lowercase line joins the paragraph", "The following items are listed below\nfor the reader to see here.",
            { "The following items are listed below for the reader to see here." } },
        { "a colon ends the paragraph", "The following items are listed below:\nfirst of them is the long one here.",
            { "The following items are listed below:", "first of them is the long one here." } },
        { "a long line ending in a letter joins a line with a digit",
            "This line ends with a letter and is long enough\n2024 was the year it finally happened.",
            { "This line ends with a letter and is long enough 2024 was the year it finally happened." } },
        { "a short one does not", "A heading of thirty letters\n2024 was the year it finally happened.",
            { "A heading of thirty letters", "2024 was the year it finally happened." } },
        { "sentences of a paragraph", "  The first sentence is here today.  The second one follows it closely!  \r\n",
            { "The first sentence is here today.", "The second one follows it closely!" } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(DeepSearchModel::sentences(c.text), c.sentences) << c.name;
}

TEST(PassageSelectionTest, OnlyThePagesFirstCharactersAreRead)
{
    std::string text;
    // Each round adds 100 characters, so the loop ends at exactly 80000 and the sentence about
    // glaciers starts there.
    while (text.size() < 79990)
        text += sentenceOf(99) + " ";
    text += "The very last sentence talks of glaciers.";
    auto sentences = DeepSearchModel::sentences(text);
    ASSERT_FALSE(sentences.empty());
    // All the filler sentences are equal and a repeat is used once, so the glacier sentence would
    // be last if it were read.
    EXPECT_EQ(sentences.back(), sentenceOf(99)) << "cut within the last sentence";
}

TEST(PassageSelectionTest, AnEmptyPageGivesNothing)
{
    EXPECT_EQ(DeepSearchModel::excerpt("", "Title", "glacier", 3600), DeepSearchModel::Excerpt {});
    // Both lines are under 25 characters, so a page with text but no usable sentence gives the
    // same result as an empty one.
    EXPECT_EQ(DeepSearchModel::excerpt("Too short.\nAlso short.", "Title", "glacier", 3600), DeepSearchModel::Excerpt {});
    EXPECT_TRUE(DeepSearchModel::excerpts({}, "glacier", 6600).empty());
}

TEST(PassageSelectionTest, WithNoTermsTheLeadSentencesAreChosenUntilTheScoreFalls)
{
    std::string text;
    std::vector<std::string> s;
    for (int i = 0; i < 6; ++i) {
        // The changing letter keeps the sentences distinct; equal ones would be merged into one.
        s.push_back(sentenceOf(60, "Sentence " + std::string(1, char('a' + i)) + " of the page"));
        text += s.back() + "\n";
    }
    auto excerpt = DeepSearchModel::excerpt(text, "Title", "what is the", 3600);
    // Three sentences take 182 of the 3600 characters, so it is not the budget that ends the
    // choice. They stand on separate lines yet are joined by blanks: being neighbours goes by
    // sentence order, not by paragraph.
    EXPECT_EQ(excerpt.text, s[0] + " " + s[1] + " " + s[2]);
    EXPECT_EQ(excerpt.coverage, 0);
    // A budget of nothing chooses nothing.
    EXPECT_EQ(DeepSearchModel::excerpt(text, "Title", "what is the", 0).text, "");
}

TEST(PassageSelectionTest, NeighboursAreJoinedByABlankOthersByALineBreak)
{
    std::vector<std::string> s;
    for (int i = 0; i < 10; ++i) {
        bool hasTerm = i == 5 || i == 6 || i == 9;
        s.push_back(sentenceOf(60, std::string(hasTerm ? "Glaciers" : "Rivers") + " matter " + char('a' + i)));
    }
    std::string text;
    for (const auto& sentence : s)
        text += sentence + " ";
    auto excerpt = DeepSearchModel::excerpt(text, "Title", "glacier", 3600);
    // Sentences 0 to 2 are in without the term, as the page's lead; 5, 6 and 9 are in because of
    // it. The gaps after 2 and 6 become line breaks, and page order is kept.
    EXPECT_EQ(excerpt.text, s[0] + " " + s[1] + " " + s[2] + "\n" + s[5] + " " + s[6] + "\n" + s[9]);
    EXPECT_DOUBLE_EQ(excerpt.coverage, 1);
}

TEST(PassageSelectionTest, TheBudgetCountsEachSentenceAndItsSeparator)
{
    struct Case {
        std::size_t budget;
        std::size_t chosen;
    } cases[] = { { 99, 2 }, { 98, 1 }, { 48, 0 }, { 2200, 20 } };
    // Two sentences of 49 and the blank between them make 99, so 98 has room for one only and 48
    // for none. All twenty need 999.
    std::string text;
    for (int i = 0; i < 20; ++i)
        text += sentenceOf(49, "Glacier number " + std::to_string(i)) + " ";
    for (const auto& c : cases) {
        auto excerpt = DeepSearchModel::excerpt(text, "", "glacier", c.budget);
        std::size_t chosen = excerpt.text.empty() ? 0 : countOf(excerpt.text, '.');
        EXPECT_EQ(chosen, c.chosen) << c.budget;
    }
    // Sentences of about 300 characters in a share of 2200: seven.
    std::string longer;
    for (int i = 0; i < 12; ++i)
        longer += sentenceOf(300, "Glacier number " + std::to_string(i)) + " ";
    // Seven take 7 * 300 + 6 = 2106 characters; an eighth would make 2407.
    EXPECT_EQ(countOf(DeepSearchModel::excerpt(longer, "", "glacier", 2200).text, '.'), 7u);
}

TEST(PassageSelectionTest, ALongFirstSentenceWithoutATermStopsTheChoice)
{
    std::string text = sentenceOf(600, "Rivers") + " " + sentenceOf(600, "Rivers again") + " ";
    // Both sentences would fit in 3600 characters, so the empty result comes from their score and
    // not from the budget.
    EXPECT_EQ(DeepSearchModel::excerpt(text, "", "glacier", 3600).text, "");
    std::string withTerm = sentenceOf(600, "Glaciers") + " " + sentenceOf(600, "Rivers again") + " ";
    EXPECT_NE(DeepSearchModel::excerpt(withTerm, "", "glacier", 3600).text.find("Glaciers"), std::string::npos);
}

TEST(PassageSelectionTest, CoverageWeighsATermByHowRareItIs)
{
    // Three sentences; "glacier" in one, "volcano" in none.
    std::string text = sentenceOf(60, "Glaciers melt") + " " + sentenceOf(60, "Rivers run") + " " + sentenceOf(60, "Seas rise");
    // The weight is log((sentences + 1) / (sentences with the term + 1)) + 1, about 1.69 for the
    // found term and 2.39 for the missing one. Coverage is then about 0.415, where equal weights
    // would give 0.5.
    double found = std::log(4.0 / 2.0) + 1;
    double missing = std::log(4.0 / 1.0) + 1;
    EXPECT_NEAR(DeepSearchModel::excerpt(text, "", "glacier volcano", 3600).coverage, found / (found + missing), 1e-12);
}

TEST(PassageSelectionTest, APageWithoutTheQueryIsDroppedAndTheOthersCutAgain)
{
    std::string glaciers;
    for (int i = 0; i < 14; ++i)
        glaciers += sentenceOf(300, "Glacier fact " + std::to_string(i)) + " ";
    std::vector<Passage> raw {
        { "A", "About glaciers", glaciers },
        { "B", "Rivers", sentenceOf(300, "Rivers only") + " " + sentenceOf(300, "Rivers again") },
        { "C", "More", glaciers },
    };
    auto first = DeepSearchModel::excerpts(raw, "glacier", DeepSearchModel::firstBudget);
    // Excerpts keeps one entry per page, in order, even for a page that lacks the query; dropping
    // pages is left to choosePassages.
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(countOf(first[0].text, '.'), 7u) << "2200 each";
    EXPECT_EQ(first[1].coverage, 0);

    auto chosen = DeepSearchModel::choosePassages(raw, "glacier", DeepSearchModel::firstBudget);
    // A and C hold the same text and both stay, so repeats are not removed across pages.
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_EQ(chosen[0].source, "A");
    EXPECT_EQ(chosen[0].title, "About glaciers");
    EXPECT_EQ(chosen[1].source, "C");
    // With B gone its share goes to the others. Ten sentences take 3009 of 3300 characters and an
    // eleventh would need 3310.
    EXPECT_EQ(countOf(chosen[0].text, '.'), 10u) << "3300 each";

    // One page alone gets at most 3600.
    auto alone = DeepSearchModel::choosePassages({ raw[0] }, "glacier", DeepSearchModel::firstBudget);
    ASSERT_EQ(alone.size(), 1u);
    // Eleven sentences take 3310 characters; a twelfth would need 3611.
    EXPECT_EQ(countOf(alone[0].text, '.'), 11u);

    // No page covers the query: every page with an excerpt is kept.
    auto none = DeepSearchModel::choosePassages(raw, "volcano", DeepSearchModel::retryBudget);
    EXPECT_EQ(none.size(), 3u);
}

} // namespace
