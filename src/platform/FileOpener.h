// Hands a finished download to the desktop: opening it in the default
// application for its type, or showing it selected in its folder through the
// file manager's D-Bus interface (org.freedesktop.FileManager1), falling back
// to opening the folder when no file manager answers. A file that could run
// as a program (an executable, a script, a launcher entry, an AppImage) is
// never opened: it is shown in its folder instead, and its mode is left as it
// is (no exec bit is ever added here).
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

typedef struct _GAppLaunchContext GAppLaunchContext;

namespace tavro {

// Starts the desktop's default application for the address with the
// person's own graphics environment (see GraphicsChoice). `context` may come
// from the display, for startup notification, or be null. `done` hears the
// error, none when the application started.
void launchDesktopDefault(const std::string& uri, GAppLaunchContext* context,
    std::function<void(const std::optional<std::string>& error)> done);

class FileOpener {
public:
    // What became of a request, told once it is settled.
    enum class Outcome {
        opened, // the default application was started
        revealed, // the file manager selects the file
        folderOpened, // no file manager answered: the folder was opened
        failed,
    };
    using Completion = std::function<void(Outcome)>;

    // What the runnable rule looks at, read from the file by `factsOf`.
    struct Facts {
        std::string contentType; // as the desktop's type guess gives it
        std::string fileName;
        bool executableBit = false; // any of the mode's x bits
        bool startsWithShebang = false; // the first bytes are "#!"
    };

    // True when opening the file with its default application could run it
    // as a program.
    static bool isRunnable(const Facts&);
    static Facts factsOf(const std::filesystem::path&);

    // Opens the file in its default application, or reveals it when it is
    // runnable. `done` runs on the main loop.
    static void open(const std::filesystem::path&, Completion done = {});
    static void reveal(const std::filesystem::path&, Completion done = {});
};

} // namespace tavro
