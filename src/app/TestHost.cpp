#include "app/TestHost.h"

#include <glib.h>

namespace tavro {

bool isTestHost()
{
    // g_getenv tells an empty value from an absent one, which is the whole test.
    return g_getenv("XCTestConfigurationFilePath") != nullptr;
}

} // namespace tavro
