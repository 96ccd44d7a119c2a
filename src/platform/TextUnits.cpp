/*
 * Counts, skips and tests grapheme clusters, measures UTF-16 length, and handles white space and
 * case in UTF-8 text. Pure ASCII is answered by byte loops; the cluster functions otherwise go
 * through withBreaks, which sets a per-thread ICU iterator on the text for one visit. Offsets are
 * byte offsets throughout, and the trimmed or shortened views point into the caller's text.
 */
#include "platform/TextUnits.h"

#include "platform/TextMatching.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <memory>

namespace tavro {

namespace {

bool isASCII(std::string_view text)
{
    // The cast matters where char is signed: the byte 0xC3 would be negative there and pass as
    // less than 0x80. Empty text counts as ASCII.
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

struct TextCloser {
    void operator()(UText* text) const { utext_close(text); }
};

// One character iterator per thread, made once: opening one loads ICU's rules, which
// costs far more than the walks the command bar does at every keystroke.
icu::BreakIterator* characterBreaks()
{
    // Thread-local because walking changes the iterator's position and text. A failed creation
    // leaves null for the life of the thread.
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
    icu::BreakIterator* iterator = characterBreaks();
    if (!iterator)
        return false;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UText, TextCloser> utext(utext_openUTF8(nullptr, text.data(), int64_t(text.size()), &status));
    if (U_FAILURE(status))
        return false;
    // This also puts the iterator at the start, which the first next() of a visit relies on. The
    // text set here is valid for this visit alone, since its bytes belong to the caller.
    iterator->setText(utext.get(), status);
    if (U_FAILURE(status))
        return false;
    visit(*iterator);
    return true;
}

bool isWhitespace(UChar32 c)
{
    // Negative values, which the U8 macros give for malformed input, land in this branch and yield
    // false.
    if (c < 0x80)
        return c == ' ' || (c >= 0x09 && c <= 0x0D);
    return u_isUWhiteSpace(c);
}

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
        // A carriage return and its line feed form one cluster: "a", CR, LF, "b" is four bytes
        // with one pair, so three clusters.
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
    // Without ICU the byte count stands in, which is never less than the number of clusters.
    return done ? count : text.size();
}

std::string_view droppingGraphemes(std::string_view text, std::size_t count)
{
    if (count == 0)
        return text;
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
            // DONE is negative and must not reach the cast to size_t below; offset then keeps its
            // value at the end of the text.
            if (end == icu::BreakIterator::DONE)
                return;
        }
        offset = std::size_t(end);
    });
    return text.substr(std::min(offset, text.size()));
}

bool isGraphemeBoundary(std::string_view text, std::size_t offset)
{
    // Besides giving the answer for both ends, this keeps the two byte reads below inside the
    // text.
    if (offset == 0 || offset >= text.size())
        return true;
    auto next = static_cast<unsigned char>(text[offset]);
    auto previous = static_cast<unsigned char>(text[offset - 1]);
    // Only a carriage return and its line feed join two ASCII characters.
    if (next < 0x80 && previous < 0x80)
        return !(previous == '\r' && next == '\n');
    // The answer stays true if ICU fails.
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
        // The scan moves a copy, so begin stays in front of the character that ends the trimming.
        int32_t next = begin;
        if (!isWhitespaceAt(text, next))
            break;
        begin = next;
    }
    while (end > begin) {
        int32_t previous = end;
        UChar32 c;
        // Steps back over one whole character but never past begin. Text of nothing but white
        // space has already brought begin up to end, so this loop is skipped and the result is
        // empty.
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

std::string lowercasedText(std::string_view text)
{
    if (isASCII(text)) {
        std::string lower(text);
        for (char& c : lower) {
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        }
        return lower;
    }
    // A malformed byte becomes U+FFFD here, so the result can be longer than the input. The root
    // locale below keeps the user's language out of it; Turkish rules would turn "I" into a
    // dotless i.
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
    unicode.toLower(icu::Locale::getRoot());
    std::string lower;
    unicode.toUTF8String(lower);
    return lower;
}

std::string foldedText(std::string_view text)
{
    // Folding, decomposing and dropping marks change ASCII only by its case.
    if (isASCII(text))
        return lowercasedText(text);
    return foldedForMatching(text);
}

} // namespace tavro
