// What the update model talks to: the driver of our updater. The model sets
// `send` and `sendNotes`; the engine calls them for every event, in order,
// always on the main thread.
#pragma once

#include "updates/UpdatePhase.h"

#include <functional>

namespace tavro {

class UpdateEngine {
public:
    virtual ~UpdateEngine() = default;

    std::function<void(const UpdateEvent&)> send;
    std::function<void(const UpdateNotes&)> sendNotes;

    virtual void start() = 0;
    // A check on the person's behalf.
    virtual void check() = 0;
    virtual void installNow() = 0;

    // False until the updater has started.
    virtual bool hasUpdater() const = 0;
    virtual bool automaticallyChecksForUpdates() const = 0;
    // Ignored until the updater has started.
    virtual void setAutomaticallyChecksForUpdates(bool) = 0;
};

} // namespace tavro
