/*
 * Keeps the open-at-login state in one desktop entry file and nowhere else: registering writes it,
 * unregistering deletes it, and the status is read from disk at each call, so changes made by
 * other programs show. Registering first builds the whole text, with the program's path quoted for
 * the Exec line, and touches the disk only when that path is acceptable.
 */
#include "platform/LoginItem.h"

#include "platform/ApplicationID.h"
#include "platform/FileContents.h"
#include "platform/GMemory.h"

#include <glib.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace tavro {

namespace {

constexpr const char* group = G_KEY_FILE_DESKTOP_GROUP;

// When the link cannot be read the result is the bare name, which is not absolute: entryText then
// refuses it, and registering fails with a message instead of writing an entry.
std::filesystem::path runningProgram()
{
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path("tavro") : path;
}

// Characters that make an Exec argument need quotes, and the ones that
// take a backslash inside them (the desktop entry format's own lists).
constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";
constexpr std::string_view escapedInQuotes = "\"`$\\";

} // namespace

MainAppLoginItem::MainAppLoginItem(std::optional<std::filesystem::path> autostartFolder,
    std::optional<std::filesystem::path> program)
    : entryFile_(autostartFolder.value_or(std::filesystem::path(g_get_user_config_dir()) / "autostart")
          / (std::string(applicationID) + ".desktop"))
    , program_(program.value_or(runningProgram()))
{
}

// Quoting and percent doubling are independent: /opt/50% becomes /opt/50%% without quotes, while
// /opt/a$b becomes "/opt/a\$b". An empty argument becomes a pair of quotes, since it would
// otherwise vanish from the line.
std::string MainAppLoginItem::execArgument(const std::string& argument)
{
    bool needsQuotes = argument.empty() || argument.find_first_of(reserved) != std::string::npos;
    std::string quoted;
    if (needsQuotes)
        quoted += '"';
    for (char c : argument) {
        if (needsQuotes && escapedInQuotes.find(c) != std::string_view::npos)
            quoted += '\\';
        quoted += c;
        if (c == '%')
            quoted += '%';
    }
    if (needsQuotes)
        quoted += '"';
    return quoted;
}

std::optional<std::string> MainAppLoginItem::entryText(const std::filesystem::path& program)
{
    const std::string& path = program.native();
    if (!program.is_absolute())
        return std::nullopt;
    // The bytes are read as unsigned: where char is signed, the bytes of a non-ASCII letter would
    // be negative, fall below 0x20 and get a valid path refused.
    for (unsigned char c : path) {
        if (c < 0x20 || c == 0x7f)
            return std::nullopt;
    }
    // A Linux path may hold any bytes, but key file strings must be UTF-8.
    if (!g_utf8_validate(path.data(), path.size(), nullptr))
        return std::nullopt;
    auto keyFile = std::unique_ptr<GKeyFile, decltype(&g_key_file_unref)>(g_key_file_new(), g_key_file_unref);
    g_key_file_set_string(keyFile.get(), group, G_KEY_FILE_DESKTOP_KEY_TYPE, G_KEY_FILE_DESKTOP_TYPE_APPLICATION);
    g_key_file_set_string(keyFile.get(), group, G_KEY_FILE_DESKTOP_KEY_NAME, "Tavro");
    g_key_file_set_string(keyFile.get(), group, G_KEY_FILE_DESKTOP_KEY_COMMENT, "Opens Tavro when you log in");
    // The value escapes of the key file (a backslash doubled) are applied
    // over the Exec quoting, as the format asks.
    auto exec = execArgument(path) + " --launched-at-login";
    g_key_file_set_string(keyFile.get(), group, G_KEY_FILE_DESKTOP_KEY_EXEC, exec.c_str());
    g_key_file_set_string(keyFile.get(), group, G_KEY_FILE_DESKTOP_KEY_ICON, applicationID);
    g_key_file_set_boolean(keyFile.get(), group, G_KEY_FILE_DESKTOP_KEY_TERMINAL, false);
    g_key_file_set_boolean(keyFile.get(), group, G_KEY_FILE_DESKTOP_KEY_NO_DISPLAY, true);
    g_key_file_set_boolean(keyFile.get(), group, "X-GNOME-Autostart-enabled", true);
    return takenString(g_key_file_to_data(keyFile.get(), nullptr, nullptr));
}

// A file that is missing, unreadable or not a key file counts as not registered, with no error
// told.
LoginItemService::Status MainAppLoginItem::status() const
{
    auto keyFile = std::unique_ptr<GKeyFile, decltype(&g_key_file_unref)>(g_key_file_new(), g_key_file_unref);
    if (!g_key_file_load_from_file(keyFile.get(), entryFile_.c_str(), G_KEY_FILE_NONE, nullptr))
        return Status::notRegistered;
    if (!g_key_file_has_group(keyFile.get(), group))
        return Status::notRegistered;
    // Absent keys read as false here: not hidden, and not disabled.
    auto isTrue = [&](const char* key) {
        GError* error = nullptr;
        bool value = g_key_file_get_boolean(keyFile.get(), group, key, &error);
        g_clear_error(&error);
        return value;
    };
    // Only a value that parses as false disables the entry. An absent key, or one such as "maybe"
    // that GLib cannot read as a boolean, leaves it enabled; GLib returns false for those too,
    // hence the separate checks.
    auto isFalse = [&](const char* key) {
        if (!g_key_file_has_key(keyFile.get(), group, key, nullptr))
            return false;
        GError* error = nullptr;
        bool value = g_key_file_get_boolean(keyFile.get(), group, key, &error);
        bool unreadable = error != nullptr;
        g_clear_error(&error);
        return !unreadable && !value;
    };
    if (isTrue(G_KEY_FILE_DESKTOP_KEY_HIDDEN) || isFalse("X-GNOME-Autostart-enabled"))
        return Status::notRegistered;
    return Status::enabled;
}

bool MainAppLoginItem::registerItem(std::string* error)
{
    auto text = entryText(program_);
    if (!text) {
        if (error)
            *error = "The program's path cannot be started from an autostart entry: " + program_.native();
        return false;
    }
    auto folder = entryFile_.parent_path();
    // A folder that already exists is a success and keeps its mode; 0700 is for the ones made
    // here.
    if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) {
        if (error)
            *error = std::string("Could not make the autostart folder: ") + std::strerror(errno);
        return false;
    }
    return replaceFileContents(entryFile_, *text, 0644, error);
}

bool MainAppLoginItem::unregisterItem(std::string* error)
{
    std::error_code failure;
    // Removing a file that does not exist sets no error, so turning the item off twice succeeds.
    // An entry that is present but hidden or disabled is deleted as well.
    std::filesystem::remove(entryFile_, failure);
    if (failure) {
        if (error)
            *error = failure.message();
        return false;
    }
    return true;
}

} // namespace tavro
