/*
 * Adds a UTF-8 check to whole-file reads and turns a failed replacement into a returned reason.
 */
#include "site/TextFile.h"

#include "platform/FileContents.h"

#include <glib.h>

namespace tavro {

std::optional<std::string> readUtf8TextFile(const std::filesystem::path& path)
{
    auto text = readFileContents(path);
    // Given an explicit length, the check also rejects text containing NUL bytes; empty text
    // passes.
    if (!text || !g_utf8_validate(text->data(), static_cast<gssize>(text->size()), nullptr))
        return std::nullopt;
    return text;
}

std::optional<std::string> replaceTextFile(const std::filesystem::path& file, const std::string& text)
{
    std::string error;
    if (!replaceFileContents(file, text, 0600, &error))
        return error;
    return std::nullopt;
}

} // namespace tavro
