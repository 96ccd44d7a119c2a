/*
 * Answers each question about a page command (its text, its key, whether it is enabled, what it
 * does) with one switch over the command. The switches have no default case, so a compiler that
 * warns about unhandled enumerators points at each place to extend when a command is added.
 * perform does not consult isEnabled, so a caller that wants the gate kept asks it first.
 */
#include "app/PageCommandGate.h"

#include "engine/PageSession.h"

namespace tavro::PageCommandGate {

std::string_view title(Command command)
{
    switch (command) {
    case Command::reload:
        return "Reload";
    case Command::stop:
        return "Stop";
    case Command::back:
        return "Back";
    case Command::forward:
        return "Forward";
    }
    return "";
}

std::string_view accelerator(Command command)
{
    switch (command) {
    case Command::reload:
        return "<Control>r";
    case Command::stop:
        return "<Control>period";
    case Command::back:
        return "<Control>bracketleft";
    case Command::forward:
        return "<Control>bracketright";
    }
    return "";
}

bool isEnabled(Command command, const PageSession& session)
{
    switch (command) {
    case Command::reload:
        // Reload needs only an address, so it stays enabled while the page is loading.
        return session.url.get().has_value();
    case Command::stop: {
        // While the engine's fraud warning is up, or its loading cannot be
        // trusted yet, the page does not count as loading.
        auto& warning = session.fraudWarning.get();
        // With isUp false and the other two true, Stop is enabled; changing any one of the three
        // disables it.
        return !warning.isUp && warning.loadingIsTrusted && session.loadingAsRead.get();
    }
    case Command::back:
        return session.canGoBack.get();
    case Command::forward:
        return session.canGoForward.get();
    }
    return false;
}

void perform(Command command, PageSession& session)
{
    switch (command) {
    case Command::reload:
        session.reload();
        return;
    case Command::stop:
        session.stopLoading();
        return;
    case Command::back:
        session.goBack();
        return;
    case Command::forward:
        session.goForward();
        return;
    }
}

} // namespace tavro::PageCommandGate
