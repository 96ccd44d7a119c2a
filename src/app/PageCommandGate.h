// The four commands that act on the page in front of a browser window
// (Reload, Stop, Back, Forward): their titles and keys, when each is
// enabled for a session, and what each does to it. The menu binds them to
// the window's front session, as the sidebar's page buttons do.
#pragma once

#include <array>
#include <string_view>

namespace tavro {

class PageSession;

namespace PageCommandGate {

enum class Command { reload, stop, back, forward };
inline constexpr std::array<Command, 4> allCases { Command::reload, Command::stop, Command::back, Command::forward };

std::string_view title(Command);
// The accelerator, in GTK's syntax (Command is Ctrl here).
std::string_view accelerator(Command);
bool isEnabled(Command, const PageSession&);
void perform(Command, PageSession&);

} // namespace PageCommandGate

} // namespace tavro
