// The keyboard router of one Library panel: which stop was last asked to
// take the keyboard (`target`), which stop holds it (`holder`), which stops
// are shown now, and the panel's handler for what a stop's keys ask for.
// The stops (LibraryFocusStop) and the search field watch `focusRequested`
// and take the focus when `target` names them; a stop that goes while it
// holds the keyboard hands it to the search field. It draws nothing.
#pragma once

#include "library/LibraryFocus.h"
#include "library/LibraryStopAction.h"

#include <sigc++/signal.h>

#include <array>
#include <functional>
#include <set>

namespace tavro {

class LibraryKeyboard {
public:
    LibraryFocus target() const { return target_; }
    LibraryFocus holder() const { return holder_; }

    // Asks `stop` to take the keyboard; asking again focuses it again.
    void focus(LibraryFocus stop);
    // A stop's view took the keyboard, by request, by a click or otherwise.
    void setHolder(LibraryFocus stop) { holder_ = stop; }

    // The stops Tab can reach now.
    std::set<LibraryFocus> stops() const;
    // A view showing `stop` came or went; two views may show one stop.
    void registerStop(LibraryFocus stop);
    void unregisterStop(LibraryFocus stop);

    // Each request, after `target` has changed to the stop it names.
    sigc::signal<void()> focusRequested;

    // What a stop's keys ask the panel for (a list key, a section, typed text,
    // closing); set by the panel.
    std::function<void(const LibraryStopAction&)> onAction;
    // While a bookmark's name is typed the stops leave every key alone.
    std::function<bool()> isRenaming;

private:
    LibraryFocus target_ = LibraryFocus::search;
    LibraryFocus holder_ = LibraryFocus::search;
    std::array<int, 4> present_ {};
};

} // namespace tavro
