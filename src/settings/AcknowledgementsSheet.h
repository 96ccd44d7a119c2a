// The sheet that lists the work by others that Tavro uses: each entry's
// name, use, author and licence, with the full licence text unfolded on
// demand. Entries unfold by name, so two of one name unfold together. Done,
// Return and Escape close it.
#pragma once

#include "store/Acknowledgement.h"

#include <gtkmm/window.h>

#include <set>
#include <string>
#include <vector>

namespace Gtk {
class Box;
class Button;
}

namespace tavro {

class AcknowledgementsSheet : public Gtk::Window {
public:
    static constexpr int width = 420;
    static constexpr int maximumListHeight = 360;

    // Presents a sheet over `parent`; it owns itself and goes when closed.
    static AcknowledgementsSheet* open(Gtk::Window* parent, std::vector<Acknowledgement>);

    const std::set<std::string>& openNotices() const { return openNotices_; }
    void toggleNotice(const std::string& name);

private:
    explicit AcknowledgementsSheet(std::vector<Acknowledgement>);
    Gtk::Box* entryBlock(const Acknowledgement&);
    void showNotices();

    std::vector<Acknowledgement> acknowledgements_;
    std::set<std::string> openNotices_;
    // Each entry's toggle and notice, to show the unfolded set.
    struct NoticeViews {
        std::string name;
        Gtk::Button* toggle;
        Gtk::Widget* text;
    };
    std::vector<NoticeViews> notices_;
};

} // namespace tavro
