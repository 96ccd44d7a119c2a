/*
 * Cuts the text of fetched pages down to the sentences that best answer a query, within a budget
 * counted in characters. A page is split into clean sentences, these are compared with the query
 * through crudely stemmed words, and the highest scoring ones are picked one by one and put back
 * in page order. The outermost step shares the budget among the pages, drops those that say
 * nothing about the query and cuts again with the larger shares. Lengths are mostly counted in
 * grapheme clusters, while the ICU strings are indexed in UTF-16 units, so the two must not be
 * mixed.
 */
#include "deepsearch/DeepSearchModel.h"

#include "deepsearch/UnicodeTrimming.h"
#include "platform/Text.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <unordered_set>

namespace tavro {

namespace {

constexpr std::size_t pageCharacterLimit = 80000;
constexpr std::size_t shortestSentence = 25;
// Both bounds are inclusive: sentences of exactly 25 or 600 characters are kept.
constexpr std::size_t longestSentence = 600;

const std::unordered_set<std::string>& stopWords()
{
    static const std::unordered_set<std::string> words {
        "a", "an", "and", "are", "as", "at", "be", "best", "by", "can", "could", "did", "do", "does", "for",
        "from", "get", "how", "i", "if", "in", "into", "is", "it", "its", "latest", "many", "me", "much", "my",
        "news", "of", "on", "or", "should", "than", "that", "the", "their", "there", "this", "to", "versus",
        "vs", "was", "what", "when", "where", "which", "who", "whom", "why", "will", "with", "would", "you",
        "your",
    };
    return words;
}

// A pattern that doesn't compile gives null, which replacingAll and found take as "nothing
// matches", so one bad pattern leaves the rest of the work running.
std::unique_ptr<icu::RegexPattern> compile(const char* pattern, uint32_t flags = 0)
{
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern), flags, parseError, status));
    if (U_FAILURE(status))
        return nullptr;
    return compiled;
}

const icu::RegexPattern* referenceMarkPattern()
{
    static const auto pattern = compile(R"(\[(\d+|citation needed)\])");
    return pattern.get();
}

const icu::RegexPattern* whiteSpaceRunPattern()
{
    static const auto pattern = compile(R"(\s+)");
    return pattern.get();
}

// The alternatives are lowercase and no case flag is passed, so the text has to be lowercased
// before it is tested. They match inside words too: "advertis" covers "advertising" and
// "advertisement".
const icu::RegexPattern* boilerplatePattern()
{
    static const auto pattern = compile(
        "cookie|newsletter|subscribe|sign up|sign in|log in|advertis|all rights reserved|privacy policy|"
        "terms of (use|service)|javascript|your browser|click here|share this|follow us|"
        "this article (has been|was)|co-authored|fact-checked|references cited|affiliate|commission");
    return pattern.get();
}

// Each failure hands back the text as it came, so a caller can't tell a failed replacement from
// one that found nothing.
icu::UnicodeString replacingAll(const icu::RegexPattern* pattern, const icu::UnicodeString& text,
    const icu::UnicodeString& replacement)
{
    if (!pattern)
        return text;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(text, status));
    if (U_FAILURE(status))
        return text;
    icu::UnicodeString result = matcher->replaceAll(replacement, status);
    return U_FAILURE(status) ? text : result;
}

bool found(const icu::RegexPattern* pattern, const icu::UnicodeString& text)
{
    if (!pattern)
        return false;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(text, status));
    if (U_FAILURE(status))
        return false;
    bool result = matcher->find(status);
    return U_SUCCESS(status) && result;
}

bool isNewline(UChar32 c)
{
    return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Counts grapheme clusters with one iterator reused over a page.
class GraphemeCounter {
public:
    // If ICU can't make the iterator, the pointer stays null and count falls back to the number of
    // UTF-16 units.
    GraphemeCounter()
    {
        UErrorCode status = U_ZERO_ERROR;
        iterator_.reset(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status))
            iterator_.reset();
    }

    std::size_t count(const icu::UnicodeString& text)
    {
        // The carriage return is ruled out as well, because CR LF is one cluster made of two
        // units.
        bool simple = true; // no surrogates, no marks or joiners: one character per unit
        for (int32_t i = 0; i < text.length() && simple; ++i) {
            UChar unit = text.charAt(i);
            simple = unit < 0x300 && unit != 0x0D;
        }
        if (simple || !iterator_)
            return static_cast<std::size_t>(text.length());
        iterator_->setText(text);
        std::size_t n = 0;
        iterator_->first();
        while (iterator_->next() != icu::BreakIterator::DONE)
            ++n;
        return n;
    }

private:
    std::unique_ptr<icu::BreakIterator> iterator_;
};

std::string toUTF8(const icu::UnicodeString& text)
{
    std::string result;
    text.toUTF8String(result);
    return result;
}

std::size_t characterCount(std::string_view text)
{
    return isASCII(text) ? text.size() : graphemeCount(text);
}

// The text without its last `count` characters (ASCII suffixes only, so bytes).
std::string droppingLast(std::string_view text, std::size_t count)
{
    return std::string(text.substr(0, text.size() - count));
}

// The mask covers all letter and number categories of Unicode, so words in any script are found,
// not only Latin ones.
bool isLetterOrNumber(UChar32 c)
{
    return (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

bool isMark(UChar32 c)
{
    return (U_GET_GC_MASK(c) & U_GC_M_MASK) != 0;
}

} // namespace

// Three steps run in order, so that forms of one word meet: "caches" loses its "s" and then its
// "e", "cached" its "ed", "caching" its "ing", and all become "cach". "studies" becomes "study".
// The result need not be a real word, which does no harm as long as query and page go through the
// same steps. The endings are lowercase, so the word must be too.
std::string DeepSearchModel::stem(std::string_view word)
{
    std::string result(word);
    std::size_t length = characterCount(result);
    if (length > 4 && result.ends_with("ies"))
        result = droppingLast(result, 3) + "y";
    else if (length > 3 && result.ends_with("s") && !result.ends_with("ss"))
        result = droppingLast(result, 1);
    // Measured again because the step above may have shortened the word: "strings" is now "string"
    // with 6 characters and keeps its "ing", where the old length of 7 would have cut it to "str".
    length = characterCount(result);
    if (length > 6 && result.ends_with("ing"))
        result = droppingLast(result, 3);
    else if (length > 5 && result.ends_with("ed"))
        result = droppingLast(result, 2);
    length = characterCount(result);
    if (length >= 5 && result.ends_with("e"))
        result = droppingLast(result, 1);
    return result;
}

// A term is a run of letters, numbers and the marks that follow them; whatever else comes up,
// ill-formed UTF-8 included, ends the run. "GPT-4's" gives "gpt", "4" and "s". Order and repeats
// are kept.
std::vector<std::string> DeepSearchModel::terms(std::string_view text)
{
    std::string lowered = lowercasedText(text);
    std::vector<std::string> result;
    const auto* bytes = reinterpret_cast<const uint8_t*>(lowered.data());
    int32_t length = static_cast<int32_t>(lowered.size());
    int32_t offset = 0;
    int32_t runStart = -1;
    // Does nothing when no run is open, so it can be called for each separator in a row.
    auto endRun = [&](int32_t end) {
        if (runStart >= 0 && end > runStart)
            result.push_back(stem(std::string_view(lowered).substr(runStart, end - runStart)));
        runStart = -1;
    };
    while (offset < length) {
        // U8_NEXT moves the offset past the character, so its start has to be remembered first: it
        // is where a new run begins or the open one ends.
        int32_t start = offset;
        UChar32 c;
        U8_NEXT(bytes, offset, length, c);
        // A mark belongs to the character before it, so it stays in a word.
        bool inWord = c >= 0 && (isLetterOrNumber(c) || (runStart >= 0 && isMark(c)));
        if (inWord) {
            if (runStart < 0)
                runStart = start;
        } else {
            endRun(start);
        }
    }
    // A word that reaches the end of the text has no separator after it and would be lost without
    // this call.
    endRun(length);
    return result;
}

// A word that is repeated in the query stays repeated here; excerpt removes the repeats.
std::vector<std::string> DeepSearchModel::queryTerms(std::string_view query)
{
    std::vector<std::string> result;
    for (auto& term : terms(query)) {
        if (!stopWords().contains(term))
            result.push_back(std::move(term));
    }
    return result;
}

// An equal stem counts, and from 4 characters on so does a stem that merely begins with the term:
// "comput" matches "computer", but "car" doesn't match "carpet".
bool DeepSearchModel::matches(std::string_view term, const std::set<std::string>& stems)
{
    std::string key(term);
    auto next = stems.lower_bound(key);
    if (next != stems.end() && *next == key)
        return true;
    if (characterCount(term) < 4)
        return false;
    // Stems that begin with the term sort right after it.
    for (; next != stems.end() && next->starts_with(key); ++next) {
        // The prefix must end between two characters; otherwise a term would match a stem whose
        // next code point is a combining mark that changes the term's last letter.
        if (isGraphemeBoundary(*next, key.size()))
            return true;
    }
    return false;
}

// Returns the usable sentences of a page in page order, without repeats. The page is cut to its
// limit, its lines are joined into paragraphs, and each paragraph is split by ICU's sentence rules
// and filtered. The result is empty when nothing passes or when the sentence iterator can't be
// made.
std::vector<std::string> DeepSearchModel::sentences(std::string_view text)
{
    // The first characters of the page only.
    std::string_view rest = droppingGraphemes(text, pageCharacterLimit);
    std::string_view page = text.substr(0, text.size() - rest.size());
    icu::UnicodeString whole = icu::UnicodeString::fromUTF8(icu::StringPiece(page.data(), static_cast<int32_t>(page.size())));
    GraphemeCounter counter;

    // Lines, trimmed, empty ones left out; joined into paragraphs where the
    // page's layout broke a sentence.
    struct Paragraph {
        icu::UnicodeString text;
        std::size_t characters = 0;
    };
    std::vector<Paragraph> paragraphs;
    // Takes one line as a half-open range of UTF-16 units and either appends it to the last
    // paragraph or starts a new one with it.
    auto addLine = [&](int32_t start, int32_t end) {
        icu::UnicodeString line = trimming(icu::UnicodeString(whole, start, end - start), isBlank);
        if (line.isEmpty())
            return;
        std::size_t lineCharacters = counter.count(line);
        if (!paragraphs.empty() && !paragraphs.back().text.isEmpty()) {
            Paragraph& last = paragraphs.back();
            // Steps back one code point rather than one unit, so a last character outside the
            // basic plane is read whole.
            UChar32 lastCharacter = last.text.char32At(last.text.moveIndex32(last.text.length(), -1));
            static const std::u32string closers = U".!?:;\"\u201D)]";
            bool closed = closers.find(static_cast<char32_t>(lastCharacter)) != std::u32string::npos;
            bool startsLowercase = u_charType(line.char32At(0)) == U_LOWERCASE_LETTER;
            // The 40 characters tell running text from headings. "Opening hours" followed by
            // "Monday to Friday" stays two paragraphs, while a line of 60 characters that ends in
            // a letter or comma takes the next line even if that begins with a capital.
            bool longRunningText = last.characters >= 40 && (u_isalpha(lastCharacter) || lastCharacter == ',');
            if (!closed && (startsLowercase || longRunningText)) {
                last.text.append(UChar(' ')).append(line);
                // The extra one is the blank put between the two lines.
                last.characters += 1 + lineCharacters;
                return;
            }
        }
        paragraphs.push_back({ line, lineCharacters });
    };
    int32_t lineStart = 0;
    for (int32_t i = 0; i < whole.length(); i = whole.moveIndex32(i, 1)) {
        // CR LF counts as two line ends; the empty line between them is dropped by addLine. Each
        // newline character is a single UTF-16 unit, so the next line starts at i + 1.
        if (isNewline(whole.char32At(i))) {
            addLine(lineStart, i);
            lineStart = i + 1;
        }
    }
    addLine(lineStart, whole.length());

    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> breaker(icu::BreakIterator::createSentenceInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status))
        return {};

    std::vector<std::string> kept;
    std::unordered_set<std::string> seen;
    const icu::UnicodeString blank(UChar(' '));
    for (const auto& paragraph : paragraphs) {
        // Marks go before the split, so that a "[3]" right after a full stop doesn't stand between
        // one sentence and the next.
        icu::UnicodeString cleaned = replacingAll(referenceMarkPattern(), paragraph.text, icu::UnicodeString());
        // The iterator reads this string in place, so it must stay unchanged until the inner loop
        // is over.
        breaker->setText(cleaned);
        int32_t start = breaker->first();
        for (int32_t end = breaker->next(); end != icu::BreakIterator::DONE; start = end, end = breaker->next()) {
            icu::UnicodeString sentence = trimming(
                replacingAll(whiteSpaceRunPattern(), icu::UnicodeString(cleaned, start, end - start), blank), isBlank);
            // A cheap first test: a text has at least as many units as characters, so too few
            // units settle it without counting clusters.
            if (sentence.length() < static_cast<int32_t>(shortestSentence))
                continue;
            std::size_t characters = counter.count(sentence);
            if (characters < shortestSentence || characters > longestSentence)
                continue;
            if (sentence.endsWith(icu::UnicodeString(u"\u2026")) || sentence.endsWith(icu::UnicodeString(u"...")))
                continue;
            icu::UnicodeString lowered(sentence);
            lowered.toLower(icu::Locale::getRoot());
            if (found(boilerplatePattern(), lowered))
                continue;
            std::string utf8 = toUTF8(sentence);
            // The set spans the whole page, so a sentence repeated in another paragraph is kept
            // once, at its first place.
            if (!seen.insert(utf8).second)
                continue;
            kept.push_back(std::move(utf8));
        }
    }
    return kept;
}

// Picks sentences greedily by score until the budget is spent or nothing worthwhile fits. The
// coverage returned with the text tells how much of the query the whole page answers, whether or
// not those sentences were chosen.
DeepSearchModel::Excerpt DeepSearchModel::excerpt(
    std::string_view text, std::string_view title, std::string_view query, std::size_t budget)
{
    std::vector<std::string> pageSentences = sentences(text);
    const std::size_t n = pageSentences.size();
    if (n == 0)
        return {};

    // Repeats are removed so that a word typed twice doesn't count twice in weights and coverage.
    std::vector<std::string> queryStems;
    for (auto& term : queryTerms(query)) {
        if (std::find(queryStems.begin(), queryStems.end(), term) == queryStems.end())
            queryStems.push_back(std::move(term));
    }
    const std::size_t termCount = queryStems.size();

    // Which query terms each sentence matches.
    std::vector<std::vector<std::size_t>> matched(n);
    std::vector<std::size_t> characters(n);
    std::vector<bool> hasNumber(n);
    std::vector<std::size_t> documentFrequency(termCount, 0);
    for (std::size_t i = 0; i < n; ++i) {
        auto sentenceTerms = terms(pageSentences[i]);
        // A set, so a term counts once per sentence however often it occurs there.
        std::set<std::string> stems(sentenceTerms.begin(), sentenceTerms.end());
        for (std::size_t t = 0; t < termCount; ++t) {
            if (matches(queryStems[t], stems)) {
                matched[i].push_back(t);
                ++documentFrequency[t];
            }
        }
        characters[i] = characterCount(pageSentences[i]);
        icu::UnicodeString sentence = icu::UnicodeString::fromUTF8(pageSentences[i]);
        for (int32_t k = 0; k < sentence.length() && !hasNumber[i]; k = sentence.moveIndex32(k, 1))
            hasNumber[i] = (U_GET_GC_MASK(sentence.char32At(k)) & U_GC_N_MASK) != 0;
    }

    std::vector<double> weight(termCount);
    double totalWeight = 0;
    double foundWeight = 0;
    for (std::size_t t = 0; t < termCount; ++t) {
        // Rare terms weigh more. With 9 sentences, a term found in one weighs ln(10 / 2) + 1 =
        // 2.61 and a term found in all of them ln(10 / 10) + 1 = 1, the lowest possible. The added
        // ones keep a term found nowhere from dividing by zero.
        weight[t] = std::log(double(n + 1) / double(documentFrequency[t] + 1)) + 1;
        totalWeight += weight[t];
        if (documentFrequency[t] > 0)
            foundWeight += weight[t];
    }
    // With 9 sentences and two terms, one in a single sentence (2.61) and one in none (3.30),
    // coverage is 2.61 / 5.91 = 0.44. A query without terms gives 0.
    double coverage = totalWeight > 0 ? foundWeight / totalWeight : 0;

    auto titleTerms = terms(title);
    std::set<std::string> titleStems(titleTerms.begin(), titleTerms.end());
    std::size_t inTitle = 0;
    for (const auto& term : queryStems)
        inTitle += matches(term, titleStems) ? 1 : 0;
    // Runs from 0.4 to 1: a title with half of the query terms gives 0.7. It lifts the first three
    // sentences, so the opening of a page that is about the query counts for more.
    double lead = termCount > 0 ? 0.4 + 0.6 * double(inTitle) / double(termCount) : 0.4;

    std::vector<double> base(n);
    for (std::size_t i = 0; i < n; ++i)
        base[i] = 0.1 / double(i + 1) + (i < 3 ? lead : 0) + (hasNumber[i] ? 0.25 : 0);

    std::vector<bool> chosen(n, false);
    if (budget >= 1) {
        // A copy that shrinks as terms get covered.
        std::vector<double> current = weight;
        std::size_t used = 0;
        while (true) {
            std::optional<std::size_t> best;
            double bestScore = 0;
            for (std::size_t i = 0; i < n; ++i) {
                // Sentences that no longer fit are passed over, not the end of the search: a
                // shorter one may still fit.
                if (chosen[i] || used + characters[i] > budget)
                    continue;
                double sum = base[i];
                for (std::size_t t : matched[i])
                    sum += current[t];
                // Up to 300 characters cost nothing; 450 divide the score by 1.5 and 600 by 2.
                double penalty = 1 + double(characters[i] > 300 ? characters[i] - 300 : 0) / 300;
                double score = sum / penalty;
                if (score > bestScore) {
                    best = i;
                    bestScore = score;
                }
            }
            if (!best)
                break;
            // After the third sentence, one without a query term scores at most 0.1 / 4 + 0.25 =
            // 0.275, so such filler ends the choice even when there is budget left.
            if (matched[*best].empty() && bestScore < 0.4)
                break;
            chosen[*best] = true;
            // One more for the blank or newline that will separate it from its neighbour.
            used += characters[*best] + 1;
            // A covered term falls to about a third, from 2.61 to 0.91 for example, so the next
            // round favours sentences that bring other terms.
            for (std::size_t t : matched[*best])
                current[t] *= 0.35;
            if (used >= budget)
                break;
        }
    }

    std::string result;
    std::optional<std::size_t> previous;
    for (std::size_t i = 0; i < n; ++i) {
        if (!chosen[i])
            continue;
        // Neighbours on the page are joined by a blank and a gap is shown by a newline: sentences
        // 0, 1 and 4 give two lines.
        if (previous)
            result += *previous + 1 == i ? " " : "\n";
        result += pageSentences[i];
        previous = i;
    }
    return { std::move(result), coverage };
}

// Returns one excerpt per passage at the same index, empty ones included; choosePassages relies on
// that.
std::vector<DeepSearchModel::Excerpt> DeepSearchModel::excerpts(
    const std::vector<SummaryEngine::Passage>& raw, std::string_view query, std::size_t totalBudget)
{
    if (raw.empty())
        return {};
    // Equal shares, capped. What one page leaves unused isn't passed on to the others. The check
    // above keeps the division from meeting zero.
    std::size_t share = std::min(totalBudget / raw.size(), maximumShare);
    std::vector<Excerpt> result;
    result.reserve(raw.size());
    for (const auto& passage : raw)
        result.push_back(excerpt(passage.text, passage.title, query, share));
    return result;
}

// Returns copies of the passages worth using, with their text replaced by excerpts. The raw
// passages stay whole, so they can be cut again with another budget.
std::vector<SummaryEngine::Passage> DeepSearchModel::choosePassages(
    const std::vector<SummaryEngine::Passage>& raw, std::string_view query, std::size_t totalBudget)
{
    std::vector<Excerpt> cut = excerpts(raw, query, totalBudget);
    // When no page matches a query term, as with a query made only of stop words, coverage can't
    // tell pages apart and each page with text is kept.
    bool anyCoverage = std::any_of(cut.begin(), cut.end(), [](const Excerpt& e) { return e.coverage > 0; });
    std::vector<SummaryEngine::Passage> kept;
    std::vector<Excerpt> keptExcerpts;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (!cut[i].text.empty() && (!anyCoverage || cut[i].coverage > 0)) {
            kept.push_back(raw[i]);
            keptExcerpts.push_back(cut[i]);
        }
    }
    // Fewer pages mean larger shares: going from three pages to two raises each from a third to
    // half of the budget, up to the maximum share. The new excerpts line up with kept, index by
    // index.
    if (kept.size() < raw.size())
        keptExcerpts = excerpts(kept, query, totalBudget);
    for (std::size_t i = 0; i < kept.size(); ++i)
        kept[i].text = std::move(keptExcerpts[i].text);
    return kept;
}

} // namespace tavro
