#include "platform/LoginItemSetting.h"

#include "platform/Logger.h"

namespace tavro {

LoginItemSetting::LoginItemSetting(std::shared_ptr<LoginItemService> service)
    : service_(std::move(service))
{
    refresh();
}

void LoginItemSetting::refresh()
{
    bool needsApproval = service_->status() == LoginItemService::Status::requiresApproval;
    // Read again: the item may have changed between the two questions, and
    // the switch shows what the second answer says.
    bool isOn = service_->status() == LoginItemService::Status::enabled || needsApproval;
    if (needsApproval == needsApproval_ && isOn == isOn_)
        return;
    needsApproval_ = needsApproval;
    isOn_ = isOn;
    changed.emit();
}

void LoginItemSetting::turn(bool on)
{
    std::string error;
    bool done = on ? service_->registerItem(&error) : service_->unregisterItem(&error);
    if (!done)
        chromeLog().error("Open at login could not be turned {}: {}", on ? "on" : "off", error);
    refresh();
}

} // namespace tavro
