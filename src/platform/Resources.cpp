#include "platform/Resources.h"

namespace tavro {

std::filesystem::path resourcePath(std::string_view name)
{
    // Set by the build to the source tree's resources folder; a packaged
    // build points it at the installed data folder instead.
    return std::filesystem::path(TAVRO_RESOURCE_DIR) / name;
}

} // namespace tavro
