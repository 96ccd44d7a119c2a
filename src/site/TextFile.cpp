#include "site/TextFile.h"

#include <glib.h>

namespace tavro {

std::optional<std::string> readUtf8TextFile(const std::filesystem::path& path)
{
    gchar* contents = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(path.c_str(), &contents, &length, nullptr))
        return std::nullopt;
    std::string text(contents, length);
    g_free(contents);
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
        return std::nullopt;
    return text;
}

} // namespace tavro
