/*
 * Tracks the keyboard's target and holder, and counts the views of each stop to tell which can be
 * reached.
 */
#include "library/LibraryKeyboard.h"

namespace tavro {

void LibraryKeyboard::focus(LibraryFocus stop)
{
    target_ = stop;
    holder_ = stop;
    focusRequested.emit();
}

std::set<LibraryFocus> LibraryKeyboard::stops() const
{
    std::set<LibraryFocus> shown { LibraryFocus::sections, LibraryFocus::search };
    for (auto stop : { LibraryFocus::list, LibraryFocus::footer }) {
        if (present_[size_t(stop)] > 0)
            shown.insert(stop);
    }
    return shown;
}

void LibraryKeyboard::registerStop(LibraryFocus stop)
{
    ++present_[size_t(stop)];
}

void LibraryKeyboard::unregisterStop(LibraryFocus stop)
{
    auto& count = present_[size_t(stop)];
    if (count > 0)
        --count;
    // With two views of one stop, the first to go leaves a count of 1 and the holder stays.
    if (count == 0 && holder_ == stop)
        focus(LibraryFocus::search);
}

} // namespace tavro
