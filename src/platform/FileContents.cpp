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

} // namespace tavro
