/*
 * Joins typed text and suffix, giving the selection in UTF-16 units, or none when the suffix is
 * empty.
 */
#include "commandbar/InlineCompletion.h"

#include "platform/Text.h"

namespace tavro {

CompletingFieldText InlineCompletion::fieldText() const
{
    CompletingFieldText shown { typed + suffix, std::nullopt };
    if (!suffix.empty())
        shown.selection = CompletingFieldText::Selection { utf16Length(typed), utf16Length(suffix) };
    return shown;
}

} // namespace tavro
