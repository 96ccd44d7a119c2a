/*
 * Lower-cases, matches, measures and trims UTF-8 text. The case and grapheme functions settle pure
 * ASCII with byte loops and send other text through ICU. Matching folds both sides with
 * foldedForMatching and then searches bytes, so neither side may skip the fold. The grapheme
 * functions reach ICU through withBreaks, which points one iterator per thread at the text; that
 * iterator is the state the calls share. Functions returning a string_view borrow from their
 * argument, whose storage must outlive the result.
 */
#include "platform/Text.h"

#include <glib.h>
#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <memory>

namespace tavro {

// ---------------------------------------------------------------------------
// Case

bool isASCII(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

void lowercaseASCII(std::string& text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
}

std::string asciiLowercased(std::string_view text)
{
    std::string lower(text);
    lowercaseASCII(lower);
    return lower;
}

std::string lowercasedText(std::string_view text)
{
    // Validation keeps malformed text away from fromUTF8, which would turn a stray byte into the
    // three-byte U+FFFD. GLib also rejects a NUL byte here, so non-ASCII text holding one gets the
    // ASCII treatment too.
    if (isASCII(text) || !g_utf8_validate_len(text.data(), text.size(), nullptr))
        return asciiLowercased(text);
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
    unicode.toLower(icu::Locale::getRoot());
    std::string lower;
    unicode.toUTF8String(lower);
    return lower;
}

bool equalIgnoringCase(std::string_view a, std::string_view b)
{
    // Both sides must be ASCII for the byte comparison. The Kelvin sign U+212A takes three bytes
    // yet lower-cases to the one-byte "k", so a mixed pair can be equal despite different sizes
    // and has to take the slower path.
    if (isASCII(a) && isASCII(b)) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        return a.size() == b.size()
            && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
    }
    return lowercasedText(a) == lowercasedText(b);
}

// ---------------------------------------------------------------------------
// Sites

std::string_view droppingWWW(std::string_view text)
{
    constexpr std::string_view www = "www.";
    return text.starts_with(www) ? text.substr(www.size()) : text;
}

std::string siteKey(std::string_view host)
{
    std::string key = lowercasedText(host);
    return std::string(droppingWWW(key));
}

// ---------------------------------------------------------------------------
// Matching

std::vector<std::string> searchTerms(std::string_view query)
{
    std::vector<std::string> terms;
    const auto* bytes = reinterpret_cast<const uint8_t*>(query.data());
    int32_t length = int32_t(query.size());
    int32_t start = 0;
    int32_t offset = 0;
    // Take "ab", two spaces and "c". The first space is read at 2 and closes the term from 0 to 2;
    // the second is read at 3, where start already stands, so it adds nothing. The loop ends with
    // start at 4 and "c" left for the check below.
    while (offset < length) {
        int32_t before = offset;
        UChar32 c;
        U8_NEXT(bytes, offset, length, c);
        // A malformed byte is part of a term, never a separator.
        if (c >= 0 && u_isUWhiteSpace(c)) {
            if (before > start)
                terms.emplace_back(query.substr(size_t(start), size_t(before - start)));
            start = offset;
        }
    }
    if (length > start)
        terms.emplace_back(query.substr(size_t(start)));
    return terms;
}

// "Café" folds to "café", decomposes to "cafe" plus U+0301 and loses the mark. The result stays
// decomposed, so it is meant for comparison with other folded text, not with the original.
std::string foldedForMatching(std::string_view text)
{
    icu::UnicodeString folded = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
    // Fold first: some folds (the dotted capital I) yield a base letter with
    // a combining mark, which the decomposition then lets us drop.
    folded.foldCase(U_FOLD_CASE_DEFAULT);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    // If ICU cannot supply or run the normalizer, the case-folded text is used as it is: case is
    // still ignored, but a precomposed "é" keeps its accent.
    if (U_SUCCESS(status)) {
        icu::UnicodeString decomposed = nfd->normalize(folded, status);
        if (U_SUCCESS(status))
            folded = std::move(decomposed);
    }
    icu::UnicodeString stripped;
    for (int32_t i = 0; i < folded.length();) {
        UChar32 c = folded.char32At(i);
        if (u_charType(c) != U_NON_SPACING_MARK)
            stripped.append(c);
        i += U16_LENGTH(c);
    }
    std::string result;
    stripped.toUTF8String(result);
    return result;
}

bool containsIgnoringCaseAndDiacritics(std::string_view text, std::string_view term)
{
    if (term.empty())
        return true;
    return foldedForMatching(text).find(foldedForMatching(term)) != std::string::npos;
}

bool everyTermFound(std::span<const std::string> terms, std::initializer_list<std::string_view> fields)
{
    if (terms.empty())
        return true;
    // Each field is folded once here rather than again for every term. The fields stay separate,
    // so a term cannot match across the end of one and the start of the next.
    std::vector<std::string> foldedFields;
    foldedFields.reserve(fields.size());
    for (auto field : fields)
        foldedFields.push_back(foldedForMatching(field));
    for (auto& term : terms) {
        std::string needle = foldedForMatching(term);
        bool found = std::any_of(foldedFields.begin(), foldedFields.end(),
            [&](const std::string& field) { return field.find(needle) != std::string::npos; });
        if (!found)
            return false;
    }
    return true;
}

std::string foldedText(std::string_view text)
{
    // Folding, decomposing and dropping marks change ASCII only by its case.
    if (isASCII(text))
        return asciiLowercased(text);
    return foldedForMatching(text);
}

// ---------------------------------------------------------------------------
// Units and white space

namespace {

struct TextCloser {
    void operator()(UText* text) const { utext_close(text); }
};

// One character iterator per thread, made once: opening one loads ICU's rules, which
// costs far more than the walks the command bar does at every keystroke.
icu::BreakIterator* characterBreaks()
{
    // An iterator holds a text and a position, so threads cannot share it. If creation fails, the
    // null is kept and this thread does not try again.
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status))
            made.reset();
        return made;
    }();
    return iterator.get();
}

// Runs `visit` with the iterator set on the text; false when ICU failed.
template <typename Visit>
bool withBreaks(std::string_view text, Visit visit)
{
    // The thread has one iterator, so visit must not call anything that comes back here: the inner
    // call would move it to another text.
    icu::BreakIterator* iterator = characterBreaks();
    if (!iterator)
        return false;
    UErrorCode status = U_ZERO_ERROR;
    // The UText reads the caller's bytes in place and its indexes are UTF-8 byte offsets, so the
    // boundaries found can be applied directly to the string_view.
    std::unique_ptr<UText, TextCloser> utext(utext_openUTF8(nullptr, text.data(), int64_t(text.size()), &status));
    if (U_FAILURE(status))
        return false;
    iterator->setText(utext.get(), status);
    if (U_FAILURE(status))
        return false;
    visit(*iterator);
    return true;
}

bool isWhitespace(UChar32 c)
{
    if (c < 0x80)
        return c == ' ' || (c >= 0x09 && c <= 0x0D);
    return u_isUWhiteSpace(c);
}

// Moves offset past one character whatever the answer, so a scan gets over malformed bytes too.
// The offset must be below the text's size.
bool isWhitespaceAt(std::string_view text, int32_t& offset)
{
    UChar32 c;
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), offset, int32_t(text.size()), c);
    return c >= 0 && isWhitespace(c);
}

} // namespace

std::size_t graphemeCount(std::string_view text)
{
    if (isASCII(text)) {
        std::size_t pairs = 0;
        for (std::size_t i = 1; i < text.size(); ++i)
            pairs += text[i - 1] == '\r' && text[i] == '\n';
        return text.size() - pairs;
    }
    std::size_t count = 0;
    bool done = withBreaks(text, [&](icu::BreakIterator& breaks) {
        for (int32_t end = breaks.next(); end != icu::BreakIterator::DONE; end = breaks.next())
            ++count;
    });
    return done ? count : text.size();
}

std::string_view droppingGraphemes(std::string_view text, std::size_t count)
{
    if (count == 0)
        return text;
    // Starting from the end makes the result empty when the clusters run out before count, and
    // also when ICU fails.
    std::size_t offset = text.size();
    if (isASCII(text)) {
        std::size_t i = 0;
        for (std::size_t dropped = 0; dropped < count && i < text.size(); ++dropped)
            i += (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
        return text.substr(i);
    }
    withBreaks(text, [&](icu::BreakIterator& breaks) {
        int32_t end = 0;
        for (std::size_t dropped = 0; dropped < count; ++dropped) {
            end = breaks.next();
            if (end == icu::BreakIterator::DONE)
                return;
        }
        offset = std::size_t(end);
    });
    return text.substr(std::min(offset, text.size()));
}

bool isGraphemeBoundary(std::string_view text, std::size_t offset)
{
    if (offset == 0 || offset >= text.size())
        return true;
    auto next = static_cast<unsigned char>(text[offset]);
    auto previous = static_cast<unsigned char>(text[offset - 1]);
    // Only a carriage return and its line feed join two ASCII characters.
    if (next < 0x80 && previous < 0x80)
        return !(previous == '\r' && next == '\n');
    bool boundary = true;
    withBreaks(text, [&](icu::BreakIterator& breaks) { boundary = breaks.isBoundary(int32_t(offset)); });
    return boundary;
}

std::size_t utf16Length(std::string_view text)
{
    std::size_t units = 0;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    int32_t length = int32_t(text.size());
    for (int32_t offset = 0; offset < length;) {
        UChar32 c;
        U8_NEXT(bytes, offset, length, c);
        // A character beyond U+FFFF needs a surrogate pair, while the negative value for malformed
        // input counts as one: "a" and U+1F600 give 1 + 2 = 3.
        units += (c > 0xFFFF) ? 2 : 1;
    }
    return units;
}

std::string_view trimmingWhitespace(std::string_view text)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    int32_t begin = 0;
    int32_t end = int32_t(text.size());
    while (begin < end) {
        int32_t next = begin;
        if (!isWhitespaceAt(text, next))
            break;
        begin = next;
    }
    while (end > begin) {
        int32_t previous = end;
        UChar32 c;
        U8_PREV(bytes, begin, previous, c);
        if (c < 0 || !isWhitespace(c))
            break;
        end = previous;
    }
    return text.substr(std::size_t(begin), std::size_t(end - begin));
}

bool containsWhitespace(std::string_view text)
{
    for (int32_t offset = 0; offset < int32_t(text.size());) {
        if (isWhitespaceAt(text, offset))
            return true;
    }
    return false;
}


} // namespace tavro
