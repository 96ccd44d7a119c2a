/*
 * Moves whole files between memory and disk through GLib, turning its C error and buffer
 * conventions into a bool with a message and an optional string.
 */
#include "platform/FileContents.h"

#include <glib.h>

namespace tavro {

bool replaceFileContents(const std::filesystem::path& file, std::string_view contents, int mode, std::string* error)
{
    GError* failure = nullptr;
    bool written = g_file_set_contents_full(file.c_str(), contents.data(), gssize(contents.size()),
        GFileSetContentsFlags(G_FILE_SET_CONTENTS_CONSISTENT | G_FILE_SET_CONTENTS_DURABLE), mode, &failure);
    if (!written) {
        if (error)
            *error = failure ? failure->message : "unknown error";
        g_clear_error(&failure);
    }
    return written;
}

std::optional<std::string> readFileContents(const std::filesystem::path& file)
{
    gchar* contents = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(file.c_str(), &contents, &length, nullptr))
        return std::nullopt;
    // Built with the length, so zero bytes inside survive, and an empty file gives an empty string
    // rather than nullopt.
    std::string text(contents, length);
    g_free(contents);
    return text;
}

} // namespace tavro
