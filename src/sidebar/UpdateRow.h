// The sidebar's update row, between the space pages and the space switcher:
// the update model's note ("Checking…", "Tavro is up to date"…) or its
// "Update Now" button for a staged version. It shows nothing on the store
// channel, once the window's registry is gone, or while the phase has
// nothing to show. It observes the registry's update model and calls only
// its `installNow`.
#pragma once

#include "platform/Connection.h"
#include "updates/UpdateControlContent.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <memory>
#include <optional>

namespace tavro {

class UpdateModel;
class WindowRegistry;
class WindowState;

class UpdateRow : public Gtk::Box {
public:
    explicit UpdateRow(const std::shared_ptr<WindowState>&);
    ~UpdateRow() override;

    // What the row shows now; none when it is hidden.
    std::optional<UpdateControlContent> content() const;
    // The button's click: installs through the registry's model, if both are
    // still there.
    void install();

    Gtk::Button& button() { return button_; }
    Gtk::Label& noteLabel() { return noteLabel_; }

private:
    std::shared_ptr<UpdateModel> updates() const;
    void refresh();

    std::weak_ptr<WindowRegistry> registry_;
    Gtk::Button button_;
    Gtk::Box buttonFace_;
    Gtk::Image buttonIcon_;
    Gtk::Label buttonLabel_;
    Gtk::Box note_;
    Gtk::Label noteLabel_;
    Connection phaseConnection_;
};

} // namespace tavro
