// What the download store needs of a running download to stop it; the web
// engine's adapter implements it over the engine's download object, tests
// with a double.
#pragma once

#include <functional>

namespace tavro {

class DownloadHandle {
public:
    virtual ~DownloadHandle() = default;
    // Asks the engine to stop the download, then runs `completion` on the
    // main thread once the engine has let go of the staged file.
    virtual void cancel(std::function<void()> completion) = 0;
};

} // namespace tavro
