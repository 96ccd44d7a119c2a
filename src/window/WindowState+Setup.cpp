// The hand-off between a window and the setup flow shown over it: which
// space the flow themes, what it closes first, how its tried themes reach the
// window, and what the window does when the flow ends.
#include "window/WindowState.h"

#include "store/BrowserStore.h"

namespace tavro {

void WindowState::beginSetup(SetupMode mode)
{
    // A running flow is never replaced.
    if (isClosed_ || setup.get() || !environment_.makeSetupFlow)
        return;
    std::shared_ptr<Space> themed;
    if (mode == SetupMode::again)
        themed = currentSpace();
    else if (!store_->spaces().empty())
        themed = store_->spaces().front();
    if (!themed)
        return;
    setCommandBar(std::nullopt);
    setLibrary(std::nullopt);
    closePopovers();
    auto flow = environment_.makeSetupFlow(
        SetupRequest { store_, appearance(), mode, themed->id(), setupPreviewCallback() });
    setSetup(std::move(flow));
}

void WindowState::endSetup(SetupEnding ending)
{
    auto flow = setup.get();
    if (!flow)
        return;
    if (environment_.endSetupFlow)
        environment_.endSetupFlow(flow, ending);
    setSetup(nullptr);
    if (ending == SetupEnding::interrupted)
        return;
    if (!selectedEntryID.get() && !isClosed_)
        setCommandBar(CommandBarMode::newTab);
}

} // namespace tavro
