// The program's browser as the window benchmarks run it: in this process,
// on this machine's graphics, with the program's look and stylesheets and
// the first-run setup already done (it would lie over the window).
#pragma once

#include "app/Browser.h"
#include "app/Stylesheets.h"
#include "design/KitLook.h"
#include "platform/GraphicsChoice.h"
#include "store/AppearancePreferences.h"
#include "window/WindowRegistry.h"

#include <adwaita.h>

#include <memory>

namespace tavro::bench {

inline std::unique_ptr<Browser> startBrowser()
{
    GraphicsChoice::applyForThisMachine();
    adw_init();
    KitLook::install();
    loadStylesheets();
    auto browser = std::make_unique<Browser>(Browser::Mode::testHost);
    browser->registry()->appearance()->setSetupPending(false);
    return browser;
}

} // namespace tavro::bench
