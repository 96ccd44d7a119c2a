// The setup over a browser window while its window state holds a running
// flow: the shown theme as the backdrop, a card with the screen's words and a
// small picture of the window, the step dots with "Back" and the primary
// button, and "Skip Setup" in the top trailing corner. Buttons become flow
// operations; the window state ends the setup.
#pragma once

#include "platform/Connection.h"
#include "settings/SetupScreenWords.h"

#include <gtkmm/overlay.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavro {

class SpaceBackdrop;
class WindowState;

class SetupOverlay : public Gtk::Overlay {
public:
    struct Environment {
        SetupScreenWords::Blocking blocking;
        // The defaults the search engine is written to.
        std::shared_ptr<UserDefaults> general;
        // The registered Quick Search keys, as shown; none when none is.
        std::function<std::optional<std::string>()> quickSearchKeys;
    };

    SetupOverlay(std::shared_ptr<SetupFlow>, std::shared_ptr<WindowState>, Environment);
    ~SetupOverlay() override;

    // Lays a setup overlay over `content` whenever the window state holds a
    // flow, and takes it away when the flow goes. Lives as long as `content`.
    static void attach(Gtk::Overlay& content, std::shared_ptr<WindowState>, Environment);
    // The overlay shown over `content` now, if any.
    static SetupOverlay* shownOver(Gtk::Widget& content);

    const std::shared_ptr<SetupFlow>& flow() const { return flow_; }
    SetupScreenWords* words() const { return words_; }
    Gtk::Button& primaryButton() const { return *primary_; }
    Gtk::Button& backButton() const { return *back_; }
    Gtk::Button& skipButton() const { return *skip_; }

    static std::string primaryTitle(SetupFlow::Screen);

private:
    void showScreen();
    void refreshTheme();
    void refreshPicture();
    void pressPrimary();

    std::shared_ptr<SetupFlow> flow_;
    std::weak_ptr<WindowState> window_;
    Environment environment_;
    SpaceBackdrop* backdrop_ = nullptr;
    Gtk::Box* wordsSlot_ = nullptr;
    SetupScreenWords* words_ = nullptr;
    SpaceBackdrop* picture_ = nullptr;
    Gtk::Box* pictureSidebar_ = nullptr;
    Gtk::Box* pictureParts_ = nullptr;
    Gtk::Widget* picturePage_ = nullptr;
    std::vector<Gtk::Widget*> dots_;
    Gtk::Button* back_ = nullptr;
    Gtk::Button* primary_ = nullptr;
    Gtk::Button* skip_ = nullptr;
    bool isFinishing_ = false;
    std::vector<Connection> connections_;
};

} // namespace tavro
