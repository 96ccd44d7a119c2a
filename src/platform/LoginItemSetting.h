// The open-at-login switch as the General settings show it: on while the
// login item is enabled or waits for approval, and whether it waits. Turning
// it never fails to its caller: a failure is logged and the switch shows the
// real state again. Views observe `changed`.
#pragma once

#include "platform/LoginItemService.h"

#include <sigc++/signal.h>

#include <memory>

namespace tavro {

class LoginItemSetting {
public:
    // Reads the status at once.
    explicit LoginItemSetting(std::shared_ptr<LoginItemService>);

    bool isOn() const { return isOn_; }
    bool needsApproval() const { return needsApproval_; }

    void refresh();
    void turn(bool on);

    // Either flag changed.
    sigc::signal<void()> changed;

private:
    std::shared_ptr<LoginItemService> service_;
    bool isOn_ = false;
    bool needsApproval_ = false;
};

} // namespace tavro
