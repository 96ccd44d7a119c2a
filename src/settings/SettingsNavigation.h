// Which pane the settings window shows and which confirmation is up over it.
// The program makes one at launch and keeps it for the run, so the window
// opens again on the pane last shown, and other parts ("Clear History…")
// can ask for a place before they open the window. The window observes it.
#pragma once

#include <sigc++/signal.h>

#include <array>
#include <optional>

namespace tavro {

class SettingsNavigation {
public:
    enum class Pane { general, appearance, privacy, websites, whatsNew };
    enum class Confirmation { clearData, removeAllSites };

    static constexpr std::array<Pane, 5> allPanes { Pane::general, Pane::appearance, Pane::privacy, Pane::websites,
        Pane::whatsNew };

    Pane pane() const { return pane_; }
    std::optional<Confirmation> confirmation() const { return confirmation_; }

    // Assigning the value held already tells no one.
    void setPane(Pane);
    void setConfirmation(std::optional<Confirmation>);

    // Privacy with the clear-data confirmation up. The caller opens the
    // window right after.
    void showClearData();

    sigc::signal<void()> paneChanged;
    sigc::signal<void()> confirmationChanged;

private:
    Pane pane_ = Pane::general;
    std::optional<Confirmation> confirmation_;
};

} // namespace tavro
