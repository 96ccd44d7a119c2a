#include "platform/NumberText.h"

#include "platform/Task.h"

#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/unistr.h>

#include <memory>
#include <utility>

namespace tavro {

std::string formattedInteger(int64_t value)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createInstance(icu::Locale::getDefault(), status));
    if (U_FAILURE(status) || !format)
        return std::to_string(value);
    icu::UnicodeString text;
    format->format(static_cast<int64_t>(value), text);
    std::string result;
    text.toUTF8String(result);
    return result;
}

void prepareNumberTextAhead()
{
    static bool prepared = false;
    if (std::exchange(prepared, true))
        return;
    // ICU keeps what it loads for the process; a formatter made later on the
    // main thread finds it there.
    detail::runInWorkerPool([] { formattedInteger(0); });
}

} // namespace tavro
