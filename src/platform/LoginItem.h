// The program's login item on a freedesktop desktop: an autostart entry
// named by the application id in the user's autostart folder, whose Exec line
// starts this program with "--launched-at-login" (such a launch opens no
// window). The entry exists exactly while opening at login is on; it counts
// only when it reads as a desktop entry that is neither hidden nor disabled,
// the way session managers read it. Desktops never ask for approval here.
#pragma once

#include "platform/LoginItemService.h"

#include <filesystem>
#include <optional>
#include <string>

namespace tavro {

class MainAppLoginItem final : public LoginItemService {
public:
    // `autostartFolder` defaults to "$XDG_CONFIG_HOME/autostart" and
    // `program` to the running executable's own path.
    explicit MainAppLoginItem(std::optional<std::filesystem::path> autostartFolder = std::nullopt,
        std::optional<std::filesystem::path> program = std::nullopt);

    const std::filesystem::path& entryFile() const { return entryFile_; }

    Status status() const override;
    bool registerItem(std::string* error) override;
    bool unregisterItem(std::string* error) override;

    // The entry's text for a program at that path; none when the path cannot
    // stand in an Exec line (not absolute, or holding a control character).
    static std::optional<std::string> entryText(const std::filesystem::path& program);
    // One argument of an Exec line, quoted when it holds a reserved
    // character, with "%" doubled as field codes require.
    static std::string execArgument(const std::string&);

private:
    std::filesystem::path entryFile_;
    std::filesystem::path program_;
};

} // namespace tavro
