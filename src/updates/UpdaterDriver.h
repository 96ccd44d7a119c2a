// What our updater tells the one who drives it: the delegate's news (found,
// none, aborted, staged for install on quit, cycle over) and the questions a
// user driver answers (install this update? acknowledge this error). Replies
// and acknowledgements are closures the driver may call later; each is
// called at most once.
#pragma once

#include "updates/UpdateDriverLogic.h"
#include "updates/UpdateItem.h"

#include <functional>
#include <string>

namespace tavro {

class UpdaterDriver {
public:
    virtual ~UpdaterDriver() = default;

    using Reply = std::function<void(UpdateDriverChoice)>;
    using Closure = std::function<void()>;

    // Delegate.
    virtual void foundValidUpdate(const UpdateItem&) = 0;
    virtual void didNotFindUpdate() = 0;
    virtual void didAbort(const std::string& domain, int code) = 0;
    virtual void willInstallOnQuit(const UpdateItem&, Closure immediateInstall) = 0;
    virtual void didFinishUpdateCycle() = 0;

    // User driver.
    virtual void showUpdateFound(const UpdateItem&, UpdateDriverStage, Reply) = 0;
    virtual void showUpdaterError(const std::string& domain, int code, Closure acknowledgement) = 0;
};

} // namespace tavro
