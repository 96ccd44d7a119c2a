// A count as the Library's footers print it: with the person's grouping
// separators ("1,204").
#pragma once

#include <glib.h>

#include <string>

namespace tavro {

inline std::string libraryCount(size_t count)
{
    gchar* text = g_strdup_printf("%'zu", count);
    std::string result = text;
    g_free(text);
    return result;
}

} // namespace tavro
