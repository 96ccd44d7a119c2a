// The frame of a pop-up shown inside its opener's window: the header, a
// hairline, and the pop-up's page filling the rest, in a rounded card with a
// hairline edge and a floating shadow.
#pragma once

#include "platform/Url.h"

#include <gtkmm/box.h>

#include <functional>
#include <optional>

namespace tavro {

class PopupHeader;

class PopupCard : public Gtk::Box {
public:
    static constexpr double cornerRadius = 10;

    // `page` is adopted as the card's last child.
    PopupCard(const std::optional<Url>&, std::function<void()> onMove, std::function<void()> onClose, Gtk::Widget& page);
    ~PopupCard() override;

    void setURL(const std::optional<Url>&);
    PopupHeader& header() const { return *header_; }

private:
    PopupHeader* header_ = nullptr; // owned by GTK as our child
};

} // namespace tavro
