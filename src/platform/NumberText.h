// Numbers as a person reads them in the interface.
#pragma once

#include <cstdint>
#include <string>

namespace tavro {

// The integer as the current locale writes counts: its digits and its
// grouping ("1,234" in English, "1.234" in German). ICU's default locale
// follows the process's locale settings.
std::string formattedInteger(int64_t value);

} // namespace tavro
