/*
 * Builds the text sent to a language model and tidies what comes back. `cleanAnswer` splits the
 * model's output into lines and passes each finished one to `cleanLine`, which rewrites, keeps or
 * drops it with the help of a fixed set of ICU patterns. The patterns are compiled once and
 * shared, while each use makes its own matcher. Prompt and clean-up depend on each other: the
 * bullet sign and the example source name in `instructions` are the ones `cleanLine` writes and
 * looks for.
 */
#include "deepsearch/SummaryEngine.h"

#include "deepsearch/UnicodeTrimming.h"
#include "platform/Text.h"

#include <unicode/locid.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <memory>

namespace tavro::SummaryEngine {

namespace {

// Counted in graphemes, not bytes, so the cut never falls inside an accented letter or an emoji.
constexpr std::size_t titleLimit = 100;

// Gives null when ICU rejects the pattern. `matcher` accepts that null, so a bad pattern only
// switches off its own step.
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

// A pattern that cannot be applied counts as no match and changes nothing.
std::unique_ptr<icu::RegexMatcher> matcher(const icu::RegexPattern* pattern, const icu::UnicodeString& text)
{
    if (!pattern)
        return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> result(pattern->matcher(text, status));
    return U_FAILURE(status) ? nullptr : std::move(result);
}

// The replacement follows ICU's rules, where "$" and the backslash are special; a new one holding
// either must escape it.
icu::UnicodeString replacingAll(const icu::RegexPattern* pattern, const icu::UnicodeString& text, const char16_t* replacement)
{
    auto m = matcher(pattern, text);
    if (!m)
        return text;
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString result = m->replaceAll(icu::UnicodeString(replacement), status);
    return U_FAILURE(status) ? text : result;
}

bool matchesWhole(const icu::RegexPattern* pattern, const icu::UnicodeString& text)
{
    auto m = matcher(pattern, text);
    if (!m)
        return false;
    UErrorCode status = U_ZERO_ERROR;
    bool result = m->matches(status);
    return U_SUCCESS(status) && result;
}

struct Patterns {
    // Applied to the whole line: "**Key facts**:" is a heading, but "**1937** was the year" is
    // not.
    std::unique_ptr<icu::RegexPattern> boldLabel = compile(R"(\*\*[^*]+\*\*:?)");
    // The bold marks may close before or after the colon, so "**Answer**: Yes" and "**Answer:**
    // Yes" both become "Yes".
    std::unique_ptr<icu::RegexPattern> answerLabel
        = compile(R"(^(\*\*)?(direct answer|answer|summary)(\*\*)?:(\*\*)?\s*)", UREGEX_CASE_INSENSITIVE);
    std::unique_ptr<icu::RegexPattern> sourceCredit = compile(R"(\((?i:sources?|via):\s*)");
    std::unique_ptr<icu::RegexPattern> question = compile(R"(\s*\([^()]*\?\))");
    // At most two digits, so a line starting "1937. " is not taken for a numbered step. The white
    // space is required, which keeps "**Bold** text" from losing its first asterisk.
    std::unique_ptr<icu::RegexPattern> bulletMark = compile(R"(^([-*•·]|\d{1,2}[.)])\s+)");
    std::unique_ptr<icu::RegexPattern> bulletStart = compile(R"(^•\s)");
    std::unique_ptr<icu::RegexPattern> closingCredit = compile(R"(\s*\([^()]*\)\s*\.?$)");
    std::unique_ptr<icu::RegexPattern> asterisk = compile(R"(\*)");
};

// Built on the first call and never changed afterwards, so the pointers taken from it stay valid.
const Patterns& patterns()
{
    static const Patterns made;
    return made;
}


// Symbols are not punctuation in Unicode: "+" and "$" stay at the ends of a text, while "%", "*"
// and the bullet sign go.
bool isSpaceOrPunctuation(UChar32 c)
{
    return u_isUWhiteSpace(c) || (U_GET_GC_MASK(c) & U_GC_P_MASK) != 0;
}

std::string toUTF8(const icu::UnicodeString& text)
{
    std::string result;
    text.toUTF8String(result);
    return result;
}

} // namespace

const std::string& instructions()
{
    // `cleanLine` drops lines containing "Example Site", in case the model copies the example
    // bullet. Change the name in both places together.
    static const std::string text = "You answer a search query using only passages from web pages.\n"
                                    "\n"
                                    "Format:\n"
                                    "1. A direct answer in one or two sentences, with no label before it.\n"
                                    "2. A blank line, then 3 to 5 bullets. Each bullet starts with \"\u2022 \", is one "
                                    "complete sentence with a specific fact, number, date, name or step taken from the "
                                    "passages, and ends with the source name in parentheses.\n"
                                    "\n"
                                    "Example bullet:\n"
                                    "\u2022 The bridge opened to traffic in May 1937 (Example Site)\n"
                                    "\n"
                                    "Rules:\n"
                                    "- Every bullet states a fact. Never write a bullet that is only a source name, and "
                                    "never list the sources at the end.\n"
                                    "- No headings, titles, bold labels or closing summary.\n"
                                    "- Use the source names exactly as given. Only cite a source for a fact that is in "
                                    "its own passage.\n"
                                    "- For a how-to query, the bullets are the steps, in order.\n"
                                    "- For a comparison, the bullets compare the options point by point.\n"
                                    "- For news, start with the most recent event and its date.\n"
                                    "- Start bullets with the fact itself, not with the source name.\n"
                                    "- If two different sources give different numbers or advice for the same thing, "
                                    "add one bullet that says what each of them says.\n"
                                    "- If the passages don't answer the query, say so in the first sentence and give "
                                    "what they do say.\n"
                                    "- Never add facts that are not in the passages.";
    return text;
}

std::string prompt(std::string_view query, const std::vector<Passage>& passages)
{
    std::string count = passages.size() == 1 ? "1 web page" : std::to_string(passages.size()) + " web pages";
    std::string result = "Search query: " + std::string(query) + "\n\nPassages from " + count + ":\n\n";
    for (std::size_t i = 0; i < passages.size(); ++i) {
        const auto& passage = passages[i];
        std::string_view title = passage.title;
        std::string_view rest = droppingGraphemes(title, titleLimit);
        // `rest` is what follows the first 100 graphemes, so cutting its byte length off the end
        // leaves those 100. A shorter title has an empty rest and stays whole.
        title = title.substr(0, title.size() - rest.size());
        if (i > 0)
            result += "\n\n";
        result += "Source name: " + passage.source + "\nPage title: " + std::string(title) + "\nPassage:\n" + passage.text;
    }
    result += "\n\nAnswer the search query \"" + std::string(query) + "\" from these passages.";
    return result;
}

std::optional<std::string> unavailableReason(Availability availability)
{
    // There is no default case, so a compiler can warn when a new value is left out. The last
    // return also serves values outside the enumeration.
    switch (availability) {
    case Availability::available:
        return std::nullopt;
    case Availability::notEligible:
        return "Deep Search needs a language model running on this computer.";
    case Availability::turnedOff:
        return "Turn on the local language model in Settings to use Deep Search.";
    case Availability::notReady:
        return "The local language model is still getting ready. Try again shortly.";
    case Availability::unavailable:
        break;
    }
    return "Deep Search isn't available right now.";
}

std::optional<std::string> cleanLine(std::string_view line, const std::set<std::string>& names)
{
    const Patterns& p = patterns();
    icu::UnicodeString t = trimming(icu::UnicodeString::fromUTF8(std::string(line)), isBlank);
    if (t.isEmpty())
        return std::string();
    if (t.startsWith(icu::UnicodeString(u"#")))
        return std::nullopt;
    if (matchesWhole(p.boldLabel.get(), t))
        return std::nullopt;
    // Labels go before the bullet test, so that "Answer: - text" is still seen as a bullet. A line
    // that was only "Answer:" ends up empty and counts as blank.
    t = replacingAll(p.answerLabel.get(), t, u"");
    t = replacingAll(p.sourceCredit.get(), t, u"(");
    t = replacingAll(p.question.get(), t, u"");

    bool bullet = false;
    if (auto m = matcher(p.bulletMark.get(), t)) {
        UErrorCode status = U_ZERO_ERROR;
        // `lookingAt` matches from the start without needing the whole line. The matcher refers to
        // `t` itself, so the end offset is read before `t` is replaced.
        if (m->lookingAt(status) && U_SUCCESS(status)) {
            int32_t end = m->end(status);
            if (U_SUCCESS(status)) {
                t = icu::UnicodeString(u"\u2022 ") + icu::UnicodeString(t, end);
                bullet = true;
            }
        }
    }

    // `body` and `core` serve only the decisions below; the returned text keeps its credit and
    // bold marks.
    icu::UnicodeString body = replacingAll(p.bulletStart.get(), t, u"");
    body = replacingAll(p.closingCredit.get(), body, u"");
    body = replacingAll(p.asterisk.get(), body, u"");
    // Tested before the trimming, which would strip the dots, and after the credit is gone, so "It
    // opened... (Site)" is recognised as cut short.
    if (bullet && (body.endsWith(icu::UnicodeString(u"\u2026")) || body.endsWith(icu::UnicodeString(u"..."))))
        return std::nullopt;

    std::string core = toUTF8(trimming(body, isSpaceOrPunctuation));
    // Must be the same lower-casing that `cleanAnswer` applies to the names, or a line holding
    // only a source name would slip through.
    core = lowercasedText(core);
    std::string text = toUTF8(t);
    if (names.contains(core) || core == "source" || core == "sources" || text.find("Example Site") != std::string::npos)
        return std::nullopt;

    if (!bullet) {
        // Drops short lead-ins such as "Here are the facts:" and source lists. From 80 graphemes
        // on, the line is taken to say something and stays.
        if (text.ends_with(":") || core.starts_with("sources:"))
            return graphemeCount(text) > 79 ? std::optional(text) : std::nullopt;
        return text;
    }
    // Counts runs between blanks, without the bullet sign and credit. "May 1937 (Site)" has two
    // words and is dropped; "Opened in 1937 (Site)" has three and stays.
    std::size_t words = 0;
    bool inWord = false;
    for (char c : core) {
        if (c == ' ') {
            inWord = false;
        } else if (!inWord) {
            inWord = true;
            ++words;
        }
    }
    return words > 2 ? std::optional(text) : std::nullopt;
}

std::string cleanAnswer(std::string_view text, const std::vector<std::string>& sourceNames, bool final)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    // Text without a line feed gives one line, and text ending in one gives an empty last line.
    while (true) {
        std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    std::optional<std::string_view> heldBack;
    if (!final && !lines.empty()) {
        // An unfinished line could be misjudged: "1937" may be the start of a full sentence.
        heldBack = lines.back();
        lines.pop_back();
    }
    std::set<std::string> names;
    for (const auto& name : sourceNames)
        names.insert(lowercasedText(name));

    std::vector<std::string> output;
    for (auto line : lines) {
        auto cleaned = cleanLine(line, names);
        if (!cleaned)
            continue;
        // Skips blank lines at the top and repeated ones. When a heading between two blank lines
        // is dropped, only one blank line remains.
        if (cleaned->empty() && (output.empty() || output.back().empty()))
            continue;
        output.push_back(std::move(*cleaned));
    }
    if (heldBack)
        output.emplace_back(*heldBack);
    // Also removes an empty held-back line, so streamed text never ends in a line feed.
    while (!output.empty() && output.back().empty())
        output.pop_back();

    std::string result;
    for (std::size_t i = 0; i < output.size(); ++i) {
        if (i > 0)
            result += '\n';
        result += output[i];
    }
    return result;
}

} // namespace tavro::SummaryEngine
