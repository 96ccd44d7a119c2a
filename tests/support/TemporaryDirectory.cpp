/*
 * Makes a uniquely named folder from a GLib template and deletes it with its contents on
 * destruction, ignoring errors in the removal.
 */
#include "support/TemporaryDirectory.h"

#include <glib.h>

namespace tavro::testing {

TemporaryDirectory::TemporaryDirectory()
{
    char* made = g_dir_make_tmp("tavro-test-XXXXXX", nullptr);
    path_ = made ? made : std::filesystem::temp_directory_path();
    g_free(made);
}

TemporaryDirectory::~TemporaryDirectory()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

} // namespace tavro::testing
