#include "platform/Resources.h"

#include <gio/gio.h>

#include <algorithm>

// Generated at build time by glib-compile-resources from
// resources/tavro.gresource.xml.
extern "C" void tavro_shipped_register_resource(void);

namespace tavro {

namespace {

constexpr std::string_view root = "/com/tavro/browser/";

// Registered on first use: a static library's registration at load time
// would be dropped by the linker, for nothing refers to it.
void registerOnce()
{
    static const bool registered = [] {
        tavro_shipped_register_resource();
        return true;
    }();
    (void)registered;
}

} // namespace

std::string shippedResourcePath(std::string_view folder)
{
    registerOnce();
    return std::string(root) + std::string(folder);
}

std::optional<std::string> shippedText(std::string_view name)
{
    auto path = shippedResourcePath(name);
    GBytes* bytes = g_resources_lookup_data(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    if (!bytes)
        return std::nullopt;
    gsize size = 0;
    auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    std::optional<std::string> text;
    if (g_utf8_validate_len(data, size, nullptr))
        text.emplace(data, size);
    g_bytes_unref(bytes);
    return text;
}

std::vector<std::string> shippedFileNames(std::string_view folder)
{
    auto path = shippedResourcePath(folder) + "/";
    std::vector<std::string> names;
    char** children = g_resources_enumerate_children(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    if (!children)
        return names;
    for (char** child = children; *child; ++child) {
        std::string_view name = *child;
        // Sub-folders end in "/"; only files are asked for.
        if (!name.ends_with('/'))
            names.emplace_back(name);
    }
    g_strfreev(children);
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace tavro
