// The Library button, the leading item of the sidebar's bottom row: a click
// opens the window's Library (on Downloads while downloads run or finished
// ones are unseen) or closes it when it is open. It also reports the
// program's downloads: a ring around its icon while they run, a pulse at each
// finish, and a dot while finished ones have not been seen in the Library.
// It observes the window's Library section and the download store that the
// window's browser store holds; everything but its hover is read afresh.
#pragma once

#include "design/QuietControl.h"
#include "design/SpringValue.h"
#include "platform/Connection.h"
#include "sidebar/LibraryButtonFacts.h"

#include <memory>
#include <string>
#include <vector>

namespace tavro {

class DownloadStore;
class LibraryButtonFace;
class PointerHover;
class WindowState;

class LibraryButton : public QuietControl {
public:
    static constexpr double cornerRadius = 6;
    static constexpr double dotDiameter = 6;

    explicit LibraryButton(std::shared_ptr<WindowState>);
    ~LibraryButton() override;

    // Given by the row: whether the space symbols come close enough for the
    // divider at the button's trailing edge.
    void setSpacesReachIt(bool);
    bool spacesReachIt() const { return spacesReachIt_; }

    LibraryButtonFacts facts() const;
    // The section a click opens while the Library is closed.
    LibrarySection openingSection() const;
    // The click: opens the Library, or closes it when it is open.
    void toggleLibrary();
    std::string helpText() const { return libraryHelpText(facts()); }
    std::string accessibilityValueText() const { return libraryAccessibilityValueText(facts()); }

    LibraryButtonFace& face() { return *face_; }
    // Whether the unseen dot shows (or is on its way in), and how much of it
    // shows now.
    bool showsUnseenDot() const { return dotOpacity_.target() > 0; }
    double unseenDotOpacity() const { return dotOpacity_.value(); }
    double dividerOpacity() const { return dividerOpacity_.value(); }
    double dividerOpacityTarget() const { return dividerOpacity_.target(); }

private:
    class Dot;
    class Divider;

    void refresh(bool animated);
    void onHoverChanged();
    void onFinishedCountChanged();
    bool reducesMotion() const;

    std::shared_ptr<WindowState> window_;
    std::shared_ptr<DownloadStore> downloads_; // none: the button shows no downloads
    bool spacesReachIt_ = false;
    LibraryButtonFace* face_ = nullptr; // managed, in the content overlay
    Dot* dot_ = nullptr; // managed
    Divider* divider_ = nullptr; // managed
    SpringValue dotOpacity_;
    SpringValue dividerOpacity_;
    std::unique_ptr<PointerHover> hover_;
    std::vector<Connection> connections_;
};

} // namespace tavro
