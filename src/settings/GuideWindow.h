// The guide's one window: the list of the guide's sections beside the text
// of the chosen one, drawn read-only with the shortcut table where the text
// places it. Only web links open, in the desktop's browser.
#pragma once

#include "settings/GuideDocument.h"
#include "settings/GuideShortcuts.h"

#include <gtkmm/button.h>
#include <gtkmm/textview.h>
#include <gtkmm/window.h>

#include <functional>

#include <optional>
#include <string>
#include <vector>

typedef struct _GtkApplication GtkApplication;

namespace tavro {

class SpaceBackdrop;

class GuideWindow : public Gtk::Window {
public:
    static constexpr int defaultWidth = 820;
    static constexpr int defaultHeight = 580;

    GuideWindow(TavroGuide, std::vector<GuideShortcutGroup>, std::optional<std::string> selection = std::nullopt);

    // Raises the guide window, making it first when none is open.
    static GuideWindow& present(GtkApplication*, const std::function<GuideWindow*()>& make);
    static GuideWindow* shown();

    // The section shown: the chosen one, else the first; none without sections.
    const TavroGuide::Section* shownSection() const;
    void choose(const std::string& sectionID);
    Gtk::TextView& textView() const { return *text_; }
    const std::vector<Gtk::Button*>& sectionRows() const { return rows_; }

    // Whether a link of the guide may be opened: web addresses only.
    static bool opensLink(const std::string& address);

private:
    void render();
    void openLinkAt(double x, double y);

    TavroGuide guide_;
    std::vector<GuideShortcutGroup> shortcuts_;
    std::optional<std::string> selection_;
    std::vector<Gtk::Button*> rows_;
    Gtk::TextView* text_ = nullptr;
    std::vector<std::string> links_;
};

} // namespace tavro
