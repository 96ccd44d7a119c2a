// The setup over a browser window while its window state holds a running
// flow: the shown theme as a drifting backdrop, a card with the screen's
// words and a small picture of the window, the step dots with "Back" and the
// primary button, and "Skip Setup" in the top trailing corner. Buttons become
// flow operations; the window state ends the setup. Finishing plays the
// closing animation first: everything fades while the picture grows from its
// slot to the whole window (or fades in place under Reduce Motion).
#pragma once

#include "platform/Connection.h"
#include "platform/GObjectRef.h"
#include "settings/SetupScreenWords.h"

#include <adwaita.h>

#include <gtkmm/overlay.h>
#include <gtkmm/revealer.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavro {

class DriftingTheme;
class SetupWordsStage;
class WindowPicture;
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
    SetupWordsStage& wordsStage() const { return *wordsStage_; }
    Gtk::Button& primaryButton() const { return *primary_; }
    Gtk::Button& backButton() const { return *back_; }
    // Whether "Back" is offered (it fades in and out).
    bool offersBack() const { return backRevealer_->get_reveal_child(); }
    Gtk::Button& skipButton() const { return *skip_; }
    DriftingTheme& backdrop() const { return *backdrop_; }
    // The picture of the window, and the card's slot it sits in.
    WindowPicture& picture() const { return *picture_; }
    Gtk::Widget& pictureSlot() const { return *pictureSlot_; }
    bool isFinishing() const { return isFinishing_; }

    static std::string primaryTitle(SetupFlow::Screen);

private:
    void showScreen();
    void refreshTheme();
    void refreshPicture();
    void pressPrimary();
    void showFinishing(double progress);
    void finishingDone();
    bool placePicture(Gtk::Widget* child, Gdk::Rectangle& allocation);

    std::shared_ptr<SetupFlow> flow_;
    std::weak_ptr<WindowState> window_;
    Environment environment_;
    // Owned by GTK as our descendants.
    DriftingTheme* backdrop_ = nullptr;
    Gtk::Widget* card_ = nullptr;
    SetupWordsStage* wordsStage_ = nullptr;
    SetupScreenWords* words_ = nullptr;
    Gtk::Widget* pictureSlot_ = nullptr;
    WindowPicture* picture_ = nullptr;
    std::vector<Gtk::Widget*> dots_;
    Gtk::Button* back_ = nullptr;
    Gtk::Revealer* backRevealer_ = nullptr;
    Gtk::Button* primary_ = nullptr;
    Gtk::Button* skip_ = nullptr;
    std::string tintClass_;
    bool isFinishing_ = false;
    double finishProgress_ = 0; // 0 to 1 through the closing animation
    bool finishMoves_ = true; // false under Reduce Motion: the picture stays
    GRef<AdwAnimation> finishing_;
    std::vector<Connection> connections_;
};

} // namespace tavro
