// Trimming ICU text by code point, for Deep Search's passages and answers.
#pragma once

#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace tavro {

// Blanks and tabs: the horizontal white space.
inline bool isBlank(UChar32 c) { return u_isblank(c); }

// `text` without the code points `drop` accepts at either end.
inline icu::UnicodeString trimming(const icu::UnicodeString& text, bool (*drop)(UChar32))
{
    int32_t start = 0;
    int32_t end = text.length();
    while (start < end && drop(text.char32At(start)))
        start = text.moveIndex32(start, 1);
    while (end > start) {
        int32_t before = text.moveIndex32(end, -1);
        if (!drop(text.char32At(before)))
            break;
        end = before;
    }
    return icu::UnicodeString(text, start, end - start);
}

} // namespace tavro
