// Numbers as a person reads them in the interface.
#pragma once

#include <cstdint>
#include <string>

namespace tavro {

// The integer as the current locale writes counts: its digits and its
// grouping ("1,234" in English, "1.234" in German). ICU's default locale
// follows the process's locale settings.
std::string formattedInteger(int64_t value);

// Loads on a worker thread, once, the locale data the first count would load
// on the calling thread (a tenth of a second), so that the first count shown
// (a download's size, the Library's badge) holds nothing up.
void prepareNumberTextAhead();

} // namespace tavro
