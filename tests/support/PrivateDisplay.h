// Which window has the keyboard focus, and where the pointer is, belong to the
// display, which other tests (and a person's desktop) share. A test that
// depends on them first calls onPrivateDisplay(): on the shared display it
// runs the same test again in a child process on an X server of its own,
// takes over the child's verdict and answers `elsewhere`; in that child it
// answers `here`.
#pragma once

namespace tavro::testing {

enum class PrivateDisplay { here, elsewhere, unavailable };

PrivateDisplay onPrivateDisplay();

} // namespace tavro::testing
