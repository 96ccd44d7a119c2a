// What the page session knows of the person's input in the page and of the
// page's own life: when it committed and finished, and the standing of the
// page and of the move under way. The page-move and window rules read it;
// every time in it is a reading of the session clock.
#pragma once

#include "engine/Standing.h"
#include "platform/Scheduler.h"

#include <optional>
#include <string>

namespace tavro {

struct PageActivity {
    // One trusted press or key the person made in the page.
    struct Input {
        Duration at {};
        bool inMainFrame = true;
        std::optional<std::string> frameHost; // host of the frame that got it

        bool operator==(const Input&) const = default;
    };

    std::optional<Input> lastInput;
    // The input was already used to let a window or a move through.
    bool inputSpent = false;
    std::optional<Duration> spentAt;
    std::optional<Duration> committedAt;
    std::optional<Duration> finishedAt;
    Standing pageStanding = Standing::pages; // of the move that made the page
    std::optional<Standing> inFlight; // of the main-frame move under way

    // A new input may again open one window or make one move.
    void noteInput(Duration now, bool inMainFrame, std::optional<std::string> frameHost)
    {
        lastInput = Input { now, inMainFrame, std::move(frameHost) };
        inputSpent = false;
        spentAt.reset();
    }

    bool operator==(const PageActivity&) const = default;
};

} // namespace tavro
