// The strip at the top of the pop-up card: whether the pop-up's page is
// encrypted, its host and the rest of its address (never its scheme or any
// user name in it), and the buttons that move the pop-up into a tab or
// close it. It follows the address the card gives it.
#pragma once

#include "design/SpringValue.h"
#include "platform/Url.h"

#include <gtkmm/box.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <functional>
#include <optional>
#include <string>

namespace tavro {

class IconButton;

class PopupHeader : public Gtk::Box {
public:
    static constexpr int height = 36;
    // A longer host is cut to one character less and "…".
    static constexpr std::size_t longestHost = 60;

    // What the header shows for an address.
    struct Look {
        // The security symbol; none keeps its space empty.
        std::optional<std::string> symbol;
        std::string symbolHelp;
        std::string host;
        std::string rest;
        std::string help; // the whole address
        std::string accessibleLabel;
        bool operator==(const Look&) const = default;
    };
    static Look look(const std::optional<Url>&);

    PopupHeader(const std::optional<Url>&, std::function<void()> onMove, std::function<void()> onClose);
    ~PopupHeader() override;

    void setURL(const std::optional<Url>&);
    const Look& shown() const { return look_; }
    // The host's and the rest's opacity: a changed text fades in.
    double hostOpacity() const { return hostOpacity_.value(); }
    double restOpacity() const { return restOpacity_.value(); }
    IconButton& moveButton() const { return *move_; }
    IconButton& closeButton() const { return *close_; }

private:
    void refresh();

    Look look_;
    // Owned by GTK as our descendants.
    Gtk::Box* address_ = nullptr;
    Gtk::Image* symbol_ = nullptr;
    Gtk::Label* host_ = nullptr;
    Gtk::Label* rest_ = nullptr;
    IconButton* move_ = nullptr;
    IconButton* close_ = nullptr;
    SpringValue symbolOpacity_;
    SpringValue hostOpacity_;
    SpringValue restOpacity_;
};

} // namespace tavro
