/*
 * Decides whether a file may go to its default application and carries the choice out
 * asynchronously. Opening first gathers facts from the name, the mode and the first bytes; a file
 * that could run takes the reveal path, which asks for the session bus, then the file manager, and
 * falls back to launching the folder. One heap-allocated Request travels through these steps: it
 * is released into a GLib callback as raw user data and taken back into a unique_ptr first thing
 * there. Launches of files and of folders both end in launchDesktopDefault, which prepares the
 * launch context's environment.
 */
#include "platform/FileOpener.h"

#include "platform/GMemory.h"
#include "platform/GObjectRef.h"
#include "platform/GraphicsChoice.h"
#include "platform/Logger.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <memory>
#include <string_view>

namespace tavro {

namespace {

// Types whose default application runs them, and their subtypes: the desktop
// registers most script types (shell, Perl, Python, Ruby) as kinds of
// executable.
constexpr std::array runnableTypes {
    "application/x-executable",
    "application/x-pie-executable",
    "application/x-sharedlib",
    "application/x-elf",
    "application/x-shellscript",
    "application/x-csh",
    "text/x-python",
    "text/x-python3",
    "application/x-perl",
    "application/x-ruby",
    "text/x-tcl",
    "application/x-desktop",
    "application/x-appimage",
    "application/vnd.appimage",
    "application/x-ms-dos-executable",
    "application/x-msdownload",
    "application/x-msi",
    "application/x-ms-shortcut",
    "application/x-bat",
    "application/vnd.microsoft.portable-executable",
    "application/x-java-archive",
    "application/x-java-jnlp-file",
    "application/x-flatpak",
    "application/vnd.flatpak.ref",
};

// Names that run whatever the type guess makes of their bytes.
constexpr std::array runnableSuffixes {
    ".desktop", ".appimage", ".sh", ".bash", ".run", ".exe", ".msi", ".bat", ".cmd", ".jar", ".flatpakref",
};

// Folds ASCII letters only, whatever the locale, so "Setup.EXE" matches ".exe". The size check
// comes first because the iterator arithmetic would otherwise start before the name's beginning.
bool endsWithFolded(const std::string& name, std::string_view suffix)
{
    if (name.size() < suffix.size())
        return false;
    return std::equal(suffix.begin(), suffix.end(), name.end() - std::ptrdiff_t(suffix.size()),
        [](char a, char b) { return g_ascii_tolower(a) == g_ascii_tolower(b); });
}

struct Request {
    std::filesystem::path file;
    FileOpener::Completion done;

    // The completion may be empty, as it is by default in open and reveal, and calling an empty
    // std::function throws.
    void finish(FileOpener::Outcome outcome)
    {
        if (done)
            done(outcome);
    }
};

// GLib refuses a relative path, for one; the refusal arrives here as an empty string, which the
// callers test for and report as failed.
std::string uriOf(const std::filesystem::path& path)
{
    return takenString(g_filename_to_uri(path.c_str(), nullptr, nullptr));
}

// Starts the default application for the address; the request hears whether
// it started.
void launchDefault(const std::string& uri, std::unique_ptr<Request> request, FileOpener::Outcome success)
{
    // A std::function must be copyable, and a lambda holding a unique_ptr is not, so the request
    // moves into shared ownership for the callback.
    std::shared_ptr<Request> held(std::move(request));
    launchDesktopDefault(uri, nullptr, [held, success](const std::optional<std::string>& error) {
        if (error) {
            tabsLog().error("No application opened {}: {}", held->file.string(), *error);
            held->finish(FileOpener::Outcome::failed);
            return;
        }
        held->finish(success);
    });
}

void openFolderOf(std::unique_ptr<Request> request)
{
    auto uri = uriOf(request->file.parent_path());
    if (uri.empty()) {
        request->finish(FileOpener::Outcome::failed);
        return;
    }
    launchDefault(uri, std::move(request), FileOpener::Outcome::folderOpened);
}

void showItems(GDBusConnection* bus, std::unique_ptr<Request> request)
{
    auto uri = uriOf(request->file);
    if (uri.empty()) {
        request->finish(FileOpener::Outcome::failed);
        return;
    }
    const char* uris[] = { uri.c_str(), nullptr };
    // "(^ass)" reads a string array ended by a null pointer, hence the second element of uris, and
    // then one string. The variant copies the strings, so the locals may go while the call is
    // pending. A timeout of -1 means GDBus's default.
    g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
        "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Request> request(static_cast<Request*>(data));
            GError* error = nullptr;
            GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
            if (!reply) {
                tabsLog().info("No file manager showed {} ({}); opening its folder", request->file.string(),
                    error ? error->message : "unknown error");
                g_clear_error(&error);
                openFolderOf(std::move(request));
                return;
            }
            g_variant_unref(reply);
            request->finish(FileOpener::Outcome::revealed);
        },
        request.release());
}

} // namespace

void launchDesktopDefault(const std::string& uri, GAppLaunchContext* context,
    std::function<void(const std::optional<std::string>& error)> done)
{
    // A caller's context gets a reference of its own and a new one is adopted, so the GRef can let
    // go at the end of either path without upsetting the caller's count. The variables set next
    // stay on a caller's context.
    GRef<GAppLaunchContext> launchContext = context ? GRef<GAppLaunchContext>::retain(context)
                                                    : GRef<GAppLaunchContext>::adopt(g_app_launch_context_new());
    GraphicsChoice::passOnPersonsEnvironment(launchContext.get());
    // A C callback carries a single pointer, so the function moves to the heap; the callback's
    // unique_ptr deletes it after the call.
    auto* pending = new std::function<void(const std::optional<std::string>&)>(std::move(done));
    g_app_info_launch_default_for_uri_async(uri.c_str(), launchContext.get(), nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::function<void(const std::optional<std::string>&)>> done(
                static_cast<std::function<void(const std::optional<std::string>&)>*>(data));
            GError* error = nullptr;
            // Stays empty on success, which is how the listener tells a start from a failure.
            std::optional<std::string> message;
            if (!g_app_info_launch_default_for_uri_finish(result, &error)) {
                message = error ? error->message : "unknown error";
                g_clear_error(&error);
            }
            if (*done)
                (*done)(message);
        },
        pending);
}

// Any one sign is enough, and the type comes last. "notes.SH" with mode 0644 and no shebang is
// runnable by its suffix alone.
bool FileOpener::isRunnable(const Facts& facts)
{
    if (facts.executableBit || facts.startsWithShebang)
        return true;
    for (auto suffix : runnableSuffixes) {
        if (endsWithFolded(facts.fileName, suffix))
            return true;
    }
    // Without a type there is nothing to compare, so the answer rests on the mode, the first bytes
    // and the name already looked at.
    if (facts.contentType.empty())
        return false;
    return std::any_of(runnableTypes.begin(), runnableTypes.end(),
        [&](const char* type) { return g_content_type_is_a(facts.contentType.c_str(), type); });
}

FileOpener::Facts FileOpener::factsOf(const std::filesystem::path& file)
{
    Facts facts;
    facts.fileName = file.filename().string();
    struct stat info {};
    // stat follows symbolic links, so a link is judged by its target's mode, while the file name
    // above remains the link's own. One x bit is enough: 0654 counts through its group bit.
    if (stat(file.c_str(), &info) == 0)
        facts.executableBit = (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
    std::array<char, 4096> head {};
    std::ifstream in(file, std::ios::binary);
    in.read(head.data(), std::streamsize(head.size()));
    // A file shorter than the buffer puts the stream in a failed state, yet gcount still tells how
    // many bytes arrived; a file that did not open gives 0. Passing this length keeps the buffer's
    // zero padding out of the type guess.
    auto length = size_t(std::max<std::streamsize>(in.gcount(), 0));
    facts.startsWithShebang = length >= 2 && head[0] == '#' && head[1] == '!';
    gboolean uncertain = false;
    facts.contentType = takenString(g_content_type_guess(facts.fileName.c_str(),
        reinterpret_cast<const guchar*>(head.data()), length, &uncertain));
    return facts;
}

void FileOpener::open(const std::filesystem::path& file, Completion done)
{
    auto facts = factsOf(file);
    if (isRunnable(facts)) {
        tabsLog().info("{} could run as a program ({}): showing it in its folder", facts.fileName, facts.contentType);
        reveal(file, std::move(done));
        return;
    }
    auto uri = uriOf(file);
    // The request keeps its own copy of the path, since the caller's reference need not outlive
    // this call.
    auto request = std::make_unique<Request>(Request { file, std::move(done) });
    // On this path the completion runs before open returns; after a launch it comes later, from
    // GLib's callback.
    if (uri.empty()) {
        request->finish(Outcome::failed);
        return;
    }
    launchDefault(uri, std::move(request), Outcome::opened);
}

void FileOpener::reveal(const std::filesystem::path& file, Completion done)
{
    auto request = std::make_unique<Request>(Request { file, std::move(done) });
    g_bus_get(G_BUS_TYPE_SESSION, nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Request> request(static_cast<Request*>(data));
            GDBusConnection* bus = g_bus_get_finish(result, nullptr);
            // Without a session bus there is no file manager to ask, so the folder is launched
            // directly.
            if (!bus) {
                openFolderOf(std::move(request));
                return;
            }
            showItems(bus, std::move(request));
            // The finish call gave us this reference; a ShowItems call still in flight holds its
            // own on the connection.
            g_object_unref(bus);
        },
        request.release());
}

} // namespace tavro
