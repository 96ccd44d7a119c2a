// Notices a person's load that the engine was given but never starts: it
// asks the web content process twice whether it still answers, 1.03 s apart,
// and gives up on the load when the second answer comes with the load still
// not started, or when an ask is not answered within 10 s.
#pragma once

#include "platform/Scheduler.h"

#include <chrono>

namespace tavro {

struct StartWatch {
    enum class Ask { first, again };

    struct State {
        enum class Type { asked, idle, clockRuns };
        Type type = Type::idle;
        Ask ask = Ask::first; // for asked

        static State asked(Ask ask) { return { Type::asked, ask }; }
        static State idle() { return { Type::idle, Ask::first }; }
        static State clockRuns() { return { Type::clockRuns, Ask::first }; }

        bool operator==(const State& other) const
        {
            return type == other.type && (type != Type::asked || ask == other.ask);
        }
    };

    // What the page session does for one step of the watch.
    struct Step {
        enum class Type {
            nothing,
            runClock, // call `clockRan` after `clockDelay`
            ask, // ask the web content process; `answered` on its answer, `askTimedOut` after `askLimit`
            ranOut, // the load did not start (already carried out on the load)
        };
        Type type = Type::nothing;
        Ask ask = Ask::first; // for ask

        bool operator==(const Step&) const = default;
    };

    static constexpr Duration clockDelay = std::chrono::milliseconds(1030);
    static constexpr Duration askLimit = std::chrono::seconds(10);

    State state = State::idle();

    bool operator==(const StartWatch&) const = default;
};

} // namespace tavro
